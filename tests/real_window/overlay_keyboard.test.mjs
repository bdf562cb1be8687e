// The modpack overlay holds the keyboard in the real window: the built
// launcher, under a virtual display, with one installed modpack, opens the
// modpack's overlay with the pointer; then Tab and Shift+Tab, any number of
// times, followed by Enter, reach only the overlay's own controls (its close
// button, which closes it, or "+ Ajouter du contenu", which leads to the
// Modrinth tab), never the card's "Supprimer" behind it: the modpack's record
// and folder stay. Escape closes the overlay and the focus is back on the
// card, where Enter opens it again. Screenshots land in the build's
// "artifacts" folder.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { closeChromium, modpacksFile, startLauncher } from '../page/support/launcher.mjs';
import { findWindow } from './support/display.mjs';
import { testFolders } from './support/folders.mjs';
import { awaitLook, followWalk } from './support/looks.mjs';
import { readPicture } from './support/pictures.mjs';
import { withPortableLauncher } from './support/portable_launcher.mjs';
import { attached, visible, walkReference } from './support/route.mjs';

const CARD = '#installed-modpack-grid .installed-modpack-card .modpack-card-title';
const hidden = (selector) => (page) => page.locator(selector).waitFor({ state: 'hidden' });
const addingReady = (page) =>
  page.waitForFunction(() => document.getElementById('add-to-select').value !== '' && !document.getElementById('modpack-search-btn').disabled);

const STEPS = [
  { name: 'home', ready: attached('#view-home'), look: '#content' },
  { name: 'mods', actions: [{ click: '#mods-nav-btn' }], ready: visible(CARD), look: '#content' },
  { name: 'overlay', actions: [{ click: CARD }], ready: visible('#modpack-detail-overlay'), look: '#modpack-detail-panel' },
  // The close button has the focus on opening: Enter closes.
  { name: 'closed', actions: [{ key: 'Enter' }], ready: hidden('#modpack-detail-overlay'), look: '#content' },
  { name: 'overlay-again', actions: [{ click: CARD }], ready: visible('#modpack-detail-overlay'), look: '#modpack-detail-panel' },
  // One Tab on: "+ Ajouter du contenu".
  { name: 'adding', actions: [{ key: 'Tab' }, { key: 'Enter' }], ready: addingReady, look: '#content' },
  { name: 'mods-back', actions: [{ click: '.subnav-btn[data-modstab="installed"]' }], ready: visible(CARD), look: '#content' },
];

// Keys pressed in the open overlay before Enter, and where Enter then leads:
// the overlay has two controls, so an even number of steps ends on the close button.
const CASES = [
  { keys: [], leads: 'closed' },
  { keys: ['Tab'], leads: 'adding' },
  { keys: ['Tab', 'Tab'], leads: 'closed' },
  { keys: Array(7).fill('Tab'), leads: 'adding' },
  { keys: ['shift+Tab'], leads: 'adding' },
  { keys: Array(4).fill('shift+Tab'), leads: 'closed' },
  { keys: [...Array(5).fill('Tab'), ...Array(2).fill('shift+Tab')], leads: 'adding' },
];

let folders;

before(() => {
  folders = testFolders('velmora-real-window-overlay-');
});

after(async () => {
  await closeChromium();
  folders?.remove();
});

// One installed modpack, its folder in the data folder `data`.
const packFiles = (data) => ({
  ...modpacksFile([{ id: 'keep', title: 'Précieux', loader: 'fabric', loader_version: '0.15.0', mods_dir: join(data, 'modpacks', 'keep') }]),
  'data/modpacks/keep/mods/garde.jar': 'à garder',
});

test('Tab, Shift+Tab and Enter in the open overlay never delete the modpack behind it; Escape gives the focus back to its card', async (t) => {
  const reference = await startLauncher({ files: (home) => packFiles(home.data) });
  let walked;
  try {
    walked = await walkReference(reference.page, STEPS, folders.work);
  } finally {
    await reference.close();
  }
  const pictures = await Promise.all(walked.map((entry) => readPicture(entry.picture)));
  const at = Object.fromEntries(walked.map((entry, i) => [entry.step.name, { ...entry, picture: pictures[i], path: entry.picture }]));
  const look = (name, previous) => ({ picture: at[name].picture, previous: at[previous].picture, region: at[name].region });

  await withPortableLauncher({ services: {}, files: (folder) => packFiles(join(folder, 'data')) }, async (launcher) => {
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    const kept = () => {
      const records = JSON.parse(readFileSync(join(launcher.config, 'modpacks.json'), 'utf8')).modpacks;
      return { records: records.map((m) => m.id), folder: existsSync(join(launcher.data, 'modpacks', 'keep', 'mods', 'garde.jar')) };
    };
    await followWalk(t, window, walked.slice(0, 3), pictures.slice(0, 3), folders);
    copyFileSync(await window.capture(join(folders.work, 'overlay.png')), join(folders.artifacts, 'real-window-overlay-open.png'));
    copyFileSync(at.overlay.path, join(folders.artifacts, 'real-window-reference-overlay-open.png'));
    const openWithPointer = async (from) => {
      await window.click(at.overlay.points[0]);
      await window.movePointerAway();
      await awaitLook(t, window, 'overlay', look('overlay', from), folders);
    };

    let from = 'mods';
    for (const [i, { keys, leads }] of CASES.entries()) {
      if (i > 0) await openWithPointer(from);
      for (const key of [...keys, 'Enter']) await window.key(key);
      await awaitLook(t, window, `${leads}-${i}`, look(leads, 'overlay'), folders);
      // Let the page finish what Enter started before the store is read.
      if (leads === 'adding') {
        await window.click(at['mods-back'].points[0]);
        await window.movePointerAway();
        await awaitLook(t, window, `mods-back-${i}`, look('mods-back', 'adding'), folders);
      }
      assert.deepEqual(kept(), { records: ['keep'], folder: true }, `after ${keys.length} keys`);
      from = leads === 'adding' ? 'mods-back' : 'closed';
    }

    // Escape closes; the focus is back on the card, so Enter opens it again.
    await openWithPointer(from);
    for (const key of ['Tab', 'Tab', 'Tab', 'Escape']) await window.key(key);
    await awaitLook(t, window, 'escaped', look('closed', 'overlay'), folders);
    await window.key('Enter');
    const reopened = await awaitLook(t, window, 'reopened-by-keyboard', look('overlay', 'closed'), folders);
    copyFileSync(reopened, join(folders.artifacts, 'real-window-overlay-reopened.png'));
    await window.key('Escape');
    await awaitLook(t, window, 'escaped-again', look('closed', 'overlay'), folders);
    assert.deepEqual(kept(), { records: ['keep'], folder: true });
    assert.equal(launcher.ended(), null);
  });
});
