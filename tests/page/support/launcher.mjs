// One launcher for one test: a fresh portable home, the real core behind the
// loopback bridge, and the page open in Chromium.
import { startBridge, makeHome } from './bridge.mjs';
import { closeChromium, openBrowser, openLauncher } from './browser.mjs';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from './fake_services.mjs';

export { closeChromium };
export { contentItem, modpackFolderFiles, modpackRecord, modpacksFile } from './records.mjs';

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

// The page's visible state of a few elements, read in one round trip.
export function readText(page, ids) {
  return page.evaluate((list) => Object.fromEntries(list.map((id) => [id, document.getElementById(id).textContent])), ids);
}
