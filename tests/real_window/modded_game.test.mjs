// A modpack made and played from the real window: the built launcher, from a
// portable folder under a virtual display with no modpack at all, is driven
// with the pointer and the keyboard: the offline profile "Steve" is created;
// in the Mods view a Fabric modpack is created with a game version, the
// loader and one of its versions chosen from the fake lists, and a mod from
// the fake Modrinth is added to it through its detail overlay; then Modded
// mode and the modpack are chosen on Home and played. The game starts in the
// modpack's folder, beside the added mod, with the Fabric loader's main
// class, and the play button comes back. Screenshots land in the build's
// "artifacts" folder.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { buildFakeGameJar, fabricLoaderList, serveFabric, serveGame } from '../page/support/fake_game.mjs';
import { modrinthHit, modrinthVersion } from '../page/support/fake_modrinth.mjs';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from '../page/support/fake_services.mjs';
import { gameSettingsFile } from '../page/support/game_settings.mjs';
import { closeChromium, startLauncher } from '../page/support/launcher.mjs';
import { findWindow, until } from './support/display.mjs';
import { fileHolding, testFolders } from './support/folders.mjs';
import { awaitLook, followWalk } from './support/looks.mjs';
import { readPicture } from './support/pictures.mjs';
import { withPortableLauncher } from './support/portable_launcher.mjs';
import { attached, holdsText, visible, walkReference } from './support/route.mjs';

const enabled = (id) => (page) => page.waitForFunction((i) => !document.getElementById(i).disabled, id);

const STEPS = [
  // The create form offers the versions Home fetched.
  { name: 'start', ready: attached('#version-list .version-row'), look: '#view-home' },
  { name: 'profiles', actions: [{ click: '#active-profile-chip' }], ready: visible('#view-profiles'), look: '#view-profiles' },
  {
    name: 'created',
    actions: [{ click: '#offline-username' }, { type: 'Steve' }, { click: '#offline-create-btn' }],
    ready: holdsText('#profile-grid .profile-card .p-name', 'Steve'),
    look: '#view-profiles',
  },
  { name: 'mods', actions: [{ click: '#mods-nav-btn' }], ready: visible('#installed-modpack-grid #curseforge-import-btn'), look: '#content' },
  {
    name: 'form',
    actions: [{ click: '#installed-modpack-grid .add-modpack-card:not(#curseforge-import-btn)' }],
    ready: visible('#create-modpack-form'),
    look: '#mods-tab-installed',
  },
  // The selects are worked from the keyboard, as both engines let a closed select be.
  {
    name: 'form-version',
    actions: [{ click: '#new-modpack-title' }, { type: 'Tisserand' }, { key: 'Tab' }, { type: '1.20.1' }],
    ready: enabled('new-modpack-loader'),
    look: '#create-modpack-form',
  },
  {
    name: 'form-loader',
    actions: [{ key: 'Tab' }, { type: 'Fabric' }],
    ready: enabled('new-modpack-loader-version'),
    look: '#create-modpack-form',
  },
  {
    name: 'mods-created',
    // The second version of the list, not the one chosen first; the change is
    // too small to be told apart in a picture, the stored record shows it.
    actions: [{ key: 'Tab' }, { type: '0.15.0' }, { click: '#new-modpack-create-btn' }],
    ready: holdsText('#installed-modpack-grid .installed-modpack-card', 'Tisserand'),
    look: '#mods-tab-installed',
  },
  {
    name: 'detail',
    actions: [{ click: '#installed-modpack-grid .installed-modpack-card' }],
    ready: visible('#modpack-detail-grid .modpack-detail-empty'),
    look: '#modpack-detail-panel',
  },
  {
    name: 'add-content',
    actions: [{ click: '#modpack-detail-add-btn' }],
    ready: (page) => page.waitForFunction(() => document.getElementById('add-to-select').value !== '' && !document.getElementById('modpack-search-btn').disabled),
    look: '#content',
  },
  {
    name: 'search',
    actions: [{ click: '#modpack-search-input' }, { type: 'sodium' }, { key: 'Enter' }],
    ready: visible('#browse-modpack-grid [data-add="SODIUM"]'),
    look: '#mods-tab-modrinth',
  },
  {
    name: 'added',
    actions: [{ click: '#browse-modpack-grid [data-add="SODIUM"]' }],
    ready: holdsText('#browse-modpack-grid [data-add="SODIUM"]', 'Ajouté ✓'),
    look: '#browse-modpack-grid .modpack-card-footer',
  },
  {
    name: 'mods-filled',
    actions: [{ click: '.subnav-btn[data-modstab="installed"]' }],
    ready: holdsText('#installed-modpack-grid .installed-modpack-card .modpack-card-count', '1 élément(s)'),
    look: '#mods-tab-installed',
  },
  { name: 'modded', actions: [{ click: '.mode-icon-btn[data-mode="modded"]' }], ready: holdsText('#hero-tag', 'MODDÉ'), look: '#view-home' },
  {
    name: 'modpacks',
    actions: [{ click: '#version-dropdown-btn' }],
    ready: holdsText('#version-list .version-row', 'Tisserand'),
    look: '#version-popover',
  },
  {
    name: 'modpack-chosen',
    actions: [{ click: '#version-list .version-row' }],
    ready: holdsText('#play-btn', 'Jouer sur Tisserand'),
    look: '#center-frame',
    measure: ['#play-btn'],
  },
];

// The steps whose screenshots are kept.
const SHOTS = new Set(['form-loader', 'mods-created', 'detail', 'added', 'mods-filled', 'modpack-chosen']);

const MOD = Buffer.from('le mod Sodium du test');

let mirror;
let main;
let folders;

before(async () => {
  mirror = await new FakeService().start();
  mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
  serveGame(mirror, '1.20.1', buildFakeGameJar());
  mirror.json('/v2/versions/loader/1.20.1', fabricLoaderList(['0.15.1', '0.15.0']));
  main = serveFabric(mirror, '1.20.1', '0.15.0');
  mirror.on('GET', '/search', () => ({
    body: JSON.stringify({ hits: [modrinthHit({ project_id: 'SODIUM', title: 'Sodium', project_type: 'mod', description: 'Rendu plus rapide', client_side: 'required', server_side: 'unsupported' })], offset: 0, limit: 20, total_hits: 1 }),
  }));
  mirror.json('/project/SODIUM/version', [modrinthVersion(mirror, 'sodium.jar', MOD, { project_id: 'SODIUM' })]);
  mirror.bytes('/files/sodium.jar', MOD);
  folders = testFolders('velmora-real-window-modded-');
});

after(async () => {
  await closeChromium();
  await mirror?.stop();
  folders?.remove();
});

// Every service the core reaches goes to the loopback mirror; what it does
// not serve (the other loaders' lists) is a 404.
const services = () => ({
  game_meta: mirror.url,
  game_assets: mirror.url,
  game_libraries: mirror.url,
  fabric_meta: mirror.url,
  quilt_meta: mirror.url,
  forge_maven: mirror.url,
  neoforge_maven: mirror.url,
  modrinth_api: mirror.url,
  maven_central: `${mirror.url}/maven2/`,
  java_roots: ['/usr/lib/jvm'],
});

test('a Fabric modpack created and filled in the Mods view plays from Home in the real window with the loader’s main class', async (t) => {
  const reference = await startLauncher({ services: services(), files: (home) => gameSettingsFile(home.data) });
  let walked;
  try {
    walked = await walkReference(reference.page, STEPS, folders.work);
  } finally {
    await reference.close();
  }
  const pictures = await Promise.all(walked.map((entry) => readPicture(entry.picture)));

  await withPortableLauncher({ services: services(), files: (folder) => gameSettingsFile(join(folder, 'data')) }, async (launcher) => {
    const store = join(launcher.config, 'modpacks.json');
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual(existsSync(store) ? JSON.parse(readFileSync(store, 'utf8')).modpacks : [], [], 'no modpack before the page makes one');
    assert.deepEqual([window.width, window.height], [900, 600]);
    // The page asked the core for the versions: its script runs behind the window.
    await until('the version list request', () => mirror.count('GET', MANIFEST_PATH) > 0, { timeoutMs: 60_000 });
    await followWalk(t, window, walked, pictures, folders, (step) => (SHOTS.has(step.name) ? `modded-${step.name}` : null));

    // The record the page made: the choices of the form and the added mod.
    const [pack] = JSON.parse(readFileSync(store, 'utf8')).modpacks;
    assert.deepEqual(
      { title: pack.title, game_version: pack.game_version, loader: pack.loader, loader_version: pack.loader_version, source: pack.source },
      { title: 'Tisserand', game_version: '1.20.1', loader: 'fabric', loader_version: '0.15.0', source: 'custom' },
    );
    assert.deepEqual(pack.items.map((i) => [i.title, i.source, i.client_side, i.server_side]), [['Sodium', 'modrinth', 'required', 'unsupported']]);
    assert.deepEqual(readFileSync(join(pack.mods_dir, 'mods', 'sodium.jar')), MOD);

    const button = walked.at(-1).boxes['#play-btn'];
    await window.click({ x: button.x + button.width / 2, y: button.y + button.height / 2 });
    await window.movePointerAway();
    // The game runs in the modpack's own folder, where its output is kept.
    const log = await fileHolding(join(pack.mods_dir, 'java-stdout.log'), 'started with');
    assert.match(log, new RegExp(`^main class ${main.replaceAll('.', '\\.')} started with: .*--username Steve\\b`, 'm'));
    await awaitLook(t, window, 'modpack-play-back', { picture: pictures.at(-1), region: button }, folders);
    assert.equal(launcher.ended(), null, 'the launcher keeps running after the game');
  });
});
