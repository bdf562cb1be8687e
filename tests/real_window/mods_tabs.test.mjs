// The Mods view's four tabs in the real window: the built launcher, under a
// virtual display, with two installed modpacks, is driven with the pointer
// through "Mes Modpacks", "Modrinth", "CurseForge" and "Velmora"; each tab
// shows in the window as in the Chromium reference. The screenshots of each
// tab land in the build's "artifacts" folder.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { closeChromium, modpacksFile, startLauncher } from '../page/support/launcher.mjs';
import { findWindow } from './support/display.mjs';
import { testFolders } from './support/folders.mjs';
import { followWalk } from './support/looks.mjs';
import { SAME_LOOK, difference, readPicture } from './support/pictures.mjs';
import { withPortableLauncher } from './support/portable_launcher.mjs';
import { walkReference } from './support/route.mjs';

const tab = (name, ready) => ({
  name: `mods-${name}`,
  actions: [{ click: `.subnav-btn[data-modstab="${name}"]` }],
  ready: (page) => page.locator(`#mods-tab-${name}:not(.hidden) ${ready}`).first().waitFor({ state: 'visible' }),
  // Two browse tabs look alike but for their marked button: the tab bar tells them apart.
  look: '#mods-subnav',
});

const STEPS = [
  { name: 'home', ready: (page) => page.locator('#view-home').waitFor(), look: '#content' },
  {
    name: 'mods-installed',
    actions: [{ click: '#mods-nav-btn' }],
    ready: (page) => page.locator('#installed-modpack-grid .installed-modpack-card').nth(1).waitFor(),
    look: '#content',
  },
  tab('modrinth', '.modpack-search-bar'),
  tab('curseforge', '.modpack-search-bar'),
  tab('velmora', '.velmora-publish-row'),
];

let folders;

before(() => {
  folders = testFolders('velmora-real-window-mods-');
});

after(async () => {
  await closeChromium();
  folders?.remove();
});

const PACKS = [
  { id: 'a', title: 'Tisserand', loader: 'fabric', loader_version: '0.15.0' },
  { id: 'b', title: 'Forgeron', loader: 'forge', loader_version: '47.2.0', game_version: '1.20.1' },
];

test('the four Mods tabs show in the real window as in the reference', async (t) => {
  const files = modpacksFile(PACKS);
  const reference = await startLauncher({ files });
  let walked;
  try {
    walked = await walkReference(reference.page, STEPS, folders.work);
  } finally {
    await reference.close();
  }
  const pictures = await Promise.all(walked.map((entry) => readPicture(entry.picture)));
  for (let i = 1; i < walked.length; i++) {
    const change = difference(pictures[i], pictures[i - 1], walked[i].region);
    assert.ok(change > SAME_LOOK, `${walked[i].step.name} changes its region only by ${change.toFixed(1)}`);
  }

  await withPortableLauncher({ services: {}, files }, async (launcher) => {
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    await followWalk(t, window, walked, pictures, folders, (step) => (step.name.startsWith('mods-') ? step.name : null));
    assert.equal(launcher.ended(), null);
  });
});
