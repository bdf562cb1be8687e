// One real game from the real window: the built launcher program, run from a
// portable folder under a virtual display and driven with the pointer and the
// keyboard only, creates the offline profile "Steve", picks a version and
// plays it; the fake game starts with the profile's name and the play button
// comes back. Screenshots of Home, Profiles and Settings land in the build's
// "artifacts" folder, beside the Chromium rendering of the same states.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { buildFakeGameJar, serveGame } from '../page/support/fake_game.mjs';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from '../page/support/fake_services.mjs';
import { GAME_RAM_MB, gameSettingsFile } from '../page/support/game_settings.mjs';
import { closeChromium, startLauncher } from '../page/support/launcher.mjs';
import { findWindow, until } from './support/display.mjs';
import { fileHolding, testFolders } from './support/folders.mjs';
import { awaitLook as awaitLookIn } from './support/looks.mjs';
import { SAME_LOOK, compareLook, difference, readPicture } from './support/pictures.mjs';
import { withPortableLauncher } from './support/portable_launcher.mjs';
import { attached, holdsText, replayActions, visible, walkReference } from './support/route.mjs';

const STEPS = [
  { name: 'start', ready: attached('#version-list .version-row'), look: '#view-home' },
  { name: 'profiles-empty', actions: [{ click: '#active-profile-chip' }], ready: visible('#view-profiles'), look: '#view-profiles' },
  {
    name: 'profiles',
    actions: [{ click: '#offline-username' }, { type: 'Steve' }, { click: '#offline-create-btn' }],
    ready: holdsText('#profile-grid .profile-card .p-name', 'Steve'),
    look: '#view-profiles',
    shot: 'profiles',
  },
  {
    name: 'settings',
    actions: [{ click: '.nav-btn[data-view="settings"]' }],
    // The stored setting, not the page's own default.
    ready: holdsText('#ram-value', `${GAME_RAM_MB} Mo`),
    look: '#view-settings',
    // The folder differs between the two runs; the slider is a native control each engine draws its own way.
    ignore: ['#game-dir-input', '#ram-slider'],
    shot: 'settings',
  },
  { name: 'home', actions: [{ click: '.mode-icon-btn[data-mode="vanilla"]' }], ready: visible('#view-home'), look: '#view-home' },
  { name: 'versions', actions: [{ click: '#version-dropdown-btn' }], ready: visible('#version-popover'), look: '#version-popover' },
  {
    name: 'search',
    actions: [{ click: '#version-search' }, { type: '1.20.1' }],
    ready: (page) => page.waitForFunction(() => document.querySelectorAll('#version-list .version-row').length === 1),
    look: '#version-popover',
  },
  {
    name: 'chosen',
    actions: [{ click: '#version-list .version-row' }],
    ready: holdsText('#play-btn', 'Jouer en 1.20.1'),
    look: '#center-frame',
    measure: ['#play-btn'],
    shot: 'home',
  },
];

let mirror;
let clientJar;
let folders;

before(async () => {
  clientJar = buildFakeGameJar();
  mirror = await new FakeService().start();
  mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
  serveGame(mirror, '1.20.1', clientJar);
  folders = testFolders('velmora-real-window-shots-');
});

after(async () => {
  await closeChromium();
  await mirror?.stop();
  folders?.remove();
});

// Every service the core may reach goes to the loopback mirror; what it does
// not serve is a 404.
function services() {
  const keys = ['game_meta', 'game_libraries', 'game_assets', 'fabric_meta', 'quilt_meta', 'forge_maven', 'neoforge_maven',
    'modrinth_api', 'curseforge_api', 'github_api', 'github_uploads', 'github_web', 'microsoft_login', 'xbox_user_auth',
    'xbox_xsts', 'minecraft_services', 'updater_host'];
  return {
    ...Object.fromEntries(keys.map((key) => [key, mirror.url])),
    maven_central: `${mirror.url}/maven2/`,
    updater_public_key: '',
    java_roots: ['/usr/lib/jvm'],
  };
}

async function referenceWalk() {
  const reference = await startLauncher({ services: services(), files: (home) => gameSettingsFile(home.data) });
  try {
    assert.equal(reference.page.viewportSize().width, 900);
    return await walkReference(reference.page, STEPS, folders.work);
  } finally {
    await reference.close();
  }
}

const awaitLook = (t, window, name, look) => awaitLookIn(t, window, name, look, folders);

test('a player creates "Steve", picks 1.20.1 and plays it in the real window', async (t) => {
  const walked = await referenceWalk();
  const pictures = await Promise.all(walked.map((entry) => readPicture(entry.picture)));
  const looks = walked.map(({ region, ignored }, i) => ({ picture: pictures[i], previous: pictures[i - 1], region, ignored }));
  // Each step changes what its region shows, or awaiting its look would prove nothing.
  for (let i = 1; i < walked.length; i++) {
    const change = difference(pictures[i], pictures[i - 1], looks[i].region, looks[i].ignored);
    if (change <= SAME_LOOK) {
      for (const j of [i - 1, i]) copyFileSync(walked[j].picture, join(folders.artifacts, `real-window-reference-${walked[j].step.name}.png`));
    }
    assert.ok(change > SAME_LOOK, `${walked[i].step.name} changes its region only by ${change.toFixed(1)}`);
  }

  await withPortableLauncher({ services: services(), files: (folder) => gameSettingsFile(join(folder, 'data')) }, async (launcher) => {
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    // The page asked the core for the versions: its script runs behind the window.
    await until('the version list request', () => mirror.count('GET', MANIFEST_PATH) > 0, { timeoutMs: 60_000 });

    for (const [i, entry] of walked.entries()) {
      const { step, picture } = entry;
      await replayActions(window, entry);
      if (step.name === 'profiles') await fileHolding(join(launcher.config, 'profiles.json'), '"Steve"');
      const shot = await awaitLook(t, window, step.name, looks[i]);
      if (step.shot) {
        copyFileSync(shot, join(folders.artifacts, `real-window-${step.shot}.png`));
        copyFileSync(picture, join(folders.artifacts, `real-window-reference-${step.shot}.png`));
      }
    }

    // Play, with the launch held at its version list request: the button shows
    // its busy look meanwhile, then the game starts and the button comes back.
    const button = walked.at(-1).boxes['#play-btn'];
    const chosen = { picture: pictures.at(-1), region: button };
    const held = mirror.hold('GET', MANIFEST_PATH, () => ({ body: JSON.stringify(versionManifest(mirror, VERSION_ENTRIES)) }));
    let busy;
    try {
      await window.click({ x: button.x + button.width / 2, y: button.y + button.height / 2 });
      await window.movePointerAway();
      await held.reached;
      const path = join(folders.work, 'real-busy.png');
      busy = await until('the play button to look busy', async () => {
        const real = await readPicture(await window.capture(path));
        return compareLook(real, chosen).near > 2 * SAME_LOOK ? real : undefined;
      });
    } finally {
      held.release();
    }
    const log = await fileHolding(join(launcher.data, 'game', 'java-stdout.log'), 'fake game started');
    assert.match(log, /--username Steve\b/);
    await awaitLook(t, window, 'play-back', { ...chosen, previous: busy });
    assert.equal(launcher.ended(), null, 'the launcher keeps running after the game');
    // A portable copy keeps its files beside itself, none in the user's folders.
    assert.equal(existsSync(join(launcher.user, 'config', 'velmora-launcher')), false);
    assert.equal(existsSync(join(launcher.user, 'data', 'velmora-launcher')), false);
  });
});
