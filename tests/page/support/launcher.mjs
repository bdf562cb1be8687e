// One launcher for one test: a fresh portable home, the real core behind the
// loopback bridge, and the page open in Chromium.
import { join } from 'node:path';
import { startBridge, makeHome } from './bridge.mjs';
import { closeChromium, openBrowser, openLauncher } from './browser.mjs';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from './fake_services.mjs';

export { closeChromium };

export async function startLauncher({ services = {}, files = {} } = {}) {
  const home = makeHome({ services, files });
  const bridge = await startBridge(home);
  const browser = await openBrowser();
  const page = await openLauncher(browser, bridge);
  return {
    home,
    bridge,
    page,
    // A command called the way the page calls it; resolves with its value or rejects with its text.
    invoke: (name, args) => page.evaluate(([n, a]) => window.velmora.invoke(n, a), [name, args ?? {}]),
    async close() {
      await browser.close();
      await bridge.stop();
      home.remove();
    },
  };
}

// A launcher whose core fetches the small version list from a fake mirror
// (`launcher.mirror`), once the page has it; closing it stops the mirror too.
export async function startLauncherWithVersions(options = {}) {
  const mirror = await new FakeService().start();
  mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
  const launcher = await startLauncher({ ...options, services: { game_meta: mirror.url, ...options.services } });
  await launcher.page.locator('#version-list .version-row').first().waitFor({ state: 'attached' });
  const close = launcher.close;
  return {
    ...launcher,
    mirror,
    async close() {
      await close();
      await mirror.stop();
    },
  };
}

// An installed modpack as "modpacks.json" stores it, every field written.
export function modpackRecord(fields) {
  return {
    id: 'pack',
    modrinth_project_id: '',
    title: 'Pack',
    icon_url: null,
    version_number: '1.0.0',
    game_version: '1.20.1',
    loader: 'fabric',
    loader_version: null,
    mods_dir: '/nonexistent/pack',
    source: 'custom',
    items: [],
    velmora_repo: null,
    velmora_release_tag: null,
    velmora_is_publisher: null,
    ...fields,
  };
}

// A content item of a modpack as "modpacks.json" stores it, every field written.
export function contentItem(fields) {
  return {
    id: 'item',
    title: 'Item',
    description: null,
    icon_url: null,
    project_type: 'mod',
    filename: 'item.jar',
    version_number: null,
    source: 'modrinth',
    client_side: null,
    server_side: null,
    ...fields,
  };
}

export function modpacksFile(records) {
  return { 'config/modpacks.json': JSON.stringify({ modpacks: records.map(modpackRecord) }, null, 2) };
}

// The store file of `packs` with each modpack's folder under `data` (the
// "data" folder beside "config"), holding its items' files, so that a
// deletion shows on disk.
export function modpackFolderFiles(data, packs) {
  const files = modpacksFile(packs.map((pack) => ({ ...pack, mods_dir: join(data, 'modpacks', pack.id) })));
  for (const pack of packs) {
    files[`data/modpacks/${pack.id}/.keep`] = '';
    for (const item of pack.items ?? []) files[`data/modpacks/${pack.id}/mods/${item.filename}`] = 'contenu';
  }
  return files;
}

// The page's visible state of a few elements, read in one round trip.
export function readText(page, ids) {
  return page.evaluate((list) => Object.fromEntries(list.map((id) => [id, document.getElementById(id).textContent])), ids);
}
