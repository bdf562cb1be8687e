// A modpack played from the real window: the built launcher, from a portable
// folder under a virtual display, with a Fabric modpack installed, is driven
// with the pointer and the keyboard: the offline profile "Steve" is created,
// Modded mode and the modpack are chosen on Home and played. The game starts
// in the modpack's folder with the Fabric loader's main class, and the play
// button comes back. Screenshots land in the build's "artifacts" folder.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { buildFakeGameJar, serveFabric, serveGame } from '../page/support/fake_game.mjs';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from '../page/support/fake_services.mjs';
import { closeChromium, modpacksFile, startLauncher } from '../page/support/launcher.mjs';
import { findWindow, until } from './support/display.mjs';
import { fileHolding, testFolders } from './support/folders.mjs';
import { awaitLook, followWalk } from './support/looks.mjs';
import { readPicture } from './support/pictures.mjs';
import { withPortableLauncher } from './support/portable_launcher.mjs';
import { holdsText, visible, walkReference } from './support/route.mjs';

const STEPS = [
  { name: 'start', ready: visible('#view-home'), look: '#view-home' },
  { name: 'profiles', actions: [{ click: '#active-profile-chip' }], ready: visible('#view-profiles'), look: '#view-profiles' },
  {
    name: 'created',
    actions: [{ click: '#offline-username' }, { type: 'Steve' }, { click: '#offline-create-btn' }],
    ready: holdsText('#profile-grid .profile-card .p-name', 'Steve'),
    look: '#view-profiles',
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

let mirror;
let main;
let folders;

before(async () => {
  mirror = await new FakeService().start();
  mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
  serveGame(mirror, '1.20.1', buildFakeGameJar());
  main = serveFabric(mirror, '1.20.1', '0.15.0');
  folders = testFolders('velmora-real-window-modded-');
});

after(async () => {
  await closeChromium();
  await mirror?.stop();
  folders?.remove();
});

const services = () => ({
  game_meta: mirror.url,
  game_assets: mirror.url,
  game_libraries: mirror.url,
  fabric_meta: mirror.url,
  maven_central: `${mirror.url}/maven2/`,
  java_roots: ['/usr/lib/jvm'],
});

// The Fabric modpack, with its folder inside the data folder `data`.
const modpackFiles = (data) => ({
  ...modpacksFile([{ id: 'fab', title: 'Tisserand', loader: 'fabric', loader_version: '0.15.0', game_version: '1.20.1', mods_dir: join(data, 'modpacks', 'fab') }]),
  [join('data', 'modpacks', 'fab', 'mods', '.keep')]: '',
});

test('a Fabric modpack chosen on Home plays from the real window with the loader’s main class', async (t) => {
  const reference = await startLauncher({ services: services(), files: (home) => modpackFiles(home.data) });
  let walked;
  try {
    walked = await walkReference(reference.page, STEPS, folders.work);
  } finally {
    await reference.close();
  }
  const pictures = await Promise.all(walked.map((entry) => readPicture(entry.picture)));

  await withPortableLauncher({ services: services(), files: (folder) => modpackFiles(join(folder, 'data')) }, async (launcher) => {
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    // The page asked the core for the versions: its script runs behind the window.
    await until('the version list request', () => mirror.count('GET', MANIFEST_PATH) > 0, { timeoutMs: 60_000 });
    await followWalk(t, window, walked, pictures, folders, (step) => (step.name === 'modpack-chosen' ? step.name : null));

    const button = walked.at(-1).boxes['#play-btn'];
    await window.click({ x: button.x + button.width / 2, y: button.y + button.height / 2 });
    await window.movePointerAway();
    // The game runs in the modpack's own folder, where its output is kept.
    const log = await fileHolding(join(launcher.data, 'modpacks', 'fab', 'java-stdout.log'), 'started with');
    assert.match(log, new RegExp(`^main class ${main.replaceAll('.', '\\.')} started with: .*--username Steve\\b`, 'm'));
    await awaitLook(t, window, 'modpack-play-back', { picture: pictures.at(-1), region: button }, folders);
    assert.equal(launcher.ended(), null, 'the launcher keeps running after the game');
  });
});
