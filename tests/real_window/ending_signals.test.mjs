// The ends of a run that do not come from the window: the built launcher,
// from a portable folder under a virtual display, is driven with the pointer
// to install a Modrinth modpack whose one mod download the fake holds back;
// once the install's folder is made (marked as unfinished), the launcher gets
// SIGTERM, SIGINT or SIGHUP. It exits with status 0 within 2 s, as closing
// its window does, and the half-made folder is gone with it, while the
// player's own folder beside it stays and no record was stored.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { modrinthHit, modrinthPack, modrinthVersion } from '../page/support/fake_modrinth.mjs';
import { FakeService } from '../page/support/fake_services.mjs';
import { closeChromium, startLauncher } from '../page/support/launcher.mjs';
import { findWindow, until } from './support/display.mjs';
import { testFolders } from './support/folders.mjs';
import { followWalk } from './support/looks.mjs';
import { readPicture } from './support/pictures.mjs';
import { startPortableLauncher } from './support/portable_launcher.mjs';
import { walkReference } from './support/route.mjs';

const INSTALL = '#browse-modpack-grid .card-btn[data-install="PACK1"]';
const MARK = '.velmora-unfinished';

const STEPS = [
  { name: 'home', ready: (page) => page.locator('#view-home').waitFor(), look: '#content' },
  { name: 'mods', actions: [{ click: '#mods-nav-btn' }], ready: (page) => page.locator('#installed-modpack-grid #curseforge-import-btn').waitFor(), look: '#content' },
  {
    name: 'modrinth',
    actions: [{ click: '.subnav-btn[data-modstab="modrinth"]' }],
    ready: (page) => page.locator('#mods-tab-modrinth:not(.hidden) .modpack-search-bar').waitFor(),
    look: '#mods-subnav',
  },
  {
    name: 'results',
    actions: [{ click: '#modpack-search-btn' }],
    ready: (page) => page.locator(INSTALL).waitFor(),
    look: '#mods-tab-modrinth',
    measure: [INSTALL],
  },
];

let modrinth;
let held;
let folders;
let walked;
let pictures;
let launcher;

function serveModpack(service) {
  const mod = Buffer.from('contenu du mod');
  const pack = modrinthPack(service, mod);
  service.on('GET', '/search', () => ({
    body: JSON.stringify({ hits: [modrinthHit({ project_id: 'PACK1', title: 'Pack du test', icon_url: null })], offset: 0, limit: 20, total_hits: 1 }),
  }));
  service.json('/project/PACK1/version', [modrinthVersion(service, 'pack.mrpack', pack, { project_id: 'PACK1' })]);
  service.bytes('/files/pack.mrpack', pack);
  return service.hold('GET', '/files/inclus.jar', () => ({ type: 'application/octet-stream', body: mod }));
}

// The folders below "modpacks", each with whether it holds the unfinished mark.
function modpackFolders(data) {
  const root = join(data, 'modpacks');
  if (!existsSync(root)) return [];
  return readdirSync(root, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => ({ name: entry.name, marked: existsSync(join(root, entry.name, MARK)) }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

before(async () => {
  modrinth = await new FakeService().start();
  held = serveModpack(modrinth);
  folders = testFolders('velmora-real-window-signals-');
  const reference = await startLauncher({ services: { modrinth_api: modrinth.url } });
  try {
    walked = await walkReference(reference.page, STEPS, folders.work);
  } finally {
    await reference.close();
  }
  pictures = await Promise.all(walked.map((entry) => readPicture(entry.picture)));
  launcher = await startPortableLauncher({ services: { modrinth_api: modrinth.url }, files: { 'data/modpacks/mine/world.dat': 'le monde du joueur' } });
});

after(async () => {
  held?.release();
  await launcher?.stop();
  await closeChromium();
  await modrinth?.stop();
  folders?.remove();
});

let run = null;

for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  test(`${signal} during an install ends the launcher within 2 s and removes the half-made folder`, async (t) => {
    run = run === null ? launcher : launcher.startAgain();
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    await followWalk(t, window, walked, pictures, folders);
    const box = walked.at(-1).boxes[INSTALL];
    const mods = modrinth.count('GET', '/files/inclus.jar');
    await window.click({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
    await until('the held mod download', () => modrinth.count('GET', '/files/inclus.jar') > mods, { timeoutMs: 60_000 });
    const made = modpackFolders(launcher.data);
    assert.equal(made.filter((folder) => folder.marked).length, 1, JSON.stringify(made));

    const sent = Date.now();
    run.signal(signal);
    const status = await Promise.race([run.exited, new Promise((resolve) => setTimeout(() => resolve('still running'), 5_000))]);
    const took = Date.now() - sent;
    assert.deepEqual(status, { code: 0, signal: null });
    assert.ok(took < 2_000, `the launcher took ${took} ms to end`);
    assert.deepEqual(modpackFolders(launcher.data), [{ name: 'mine', marked: false }]);
    assert.equal(readFileSync(join(launcher.data, 'modpacks', 'mine', 'world.dat'), 'utf8'), 'le monde du joueur');
    const store = join(launcher.config, 'modpacks.json');
    assert.deepEqual(existsSync(store) ? JSON.parse(readFileSync(store, 'utf8')).modpacks : [], []);
  });
}
