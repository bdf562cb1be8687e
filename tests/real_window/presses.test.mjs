// Deliberate presses in the real window: the built launcher, under a virtual
// display, with nine installed modpacks. A double click at 600 ms on the
// overlay's dim layer over a "Supprimer" closes the overlay and deletes
// nothing. A double click on the first card's "Supprimer", its clicks 0, 120,
// 250 and 300 ms apart, or 300 ms apart with a 2 px move between them,
// deletes one modpack each time (the record and the folder), though the next
// card's "Supprimer" slides under the pointer; a click with the pointer at
// rest 1.5 s after a deletion deletes the next one. The overlay opened with
// the pointer draws the focus ring once Tab moves the focus, and Enter held
// on an item's cross removes that one item and its file. Screenshots land in
// the build's "artifacts" folder.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { closeChromium, contentItem, modpackFolderFiles, startLauncher } from '../page/support/launcher.mjs';
import { deleteUnderDimLayer } from '../page/support/places.mjs';
import { findWindow } from './support/display.mjs';
import { testFolders } from './support/folders.mjs';
import { followWalk } from './support/looks.mjs';
import { SAME_LOOK, difference } from './support/pictures.mjs';
import { withPortableLauncher } from './support/portable_launcher.mjs';
import { attached, visible, walkAndRead } from './support/route.mjs';

const GAPS = [0, 120, 250, 300];
const ITEMS = ['i1', 'i2', 'i3'].map((id) => contentItem({ id, title: `Mod ${id}`, filename: `${id}.jar` }));
// Cards told apart at a glance: titles and loader lines of different lengths.
const PACKS = [
  { id: 'p1', title: 'Le tout premier modpack', loader: 'fabric', loader_version: '0.15.0' },
  { id: 'p2', title: 'Deux', loader: 'forge', loader_version: '47.2.0' },
  { id: 'p3', title: 'Troisième, au titre bien plus long', loader: 'quilt' },
  { id: 'p4', title: 'Quatre', loader: 'neoforge', loader_version: '20.4.80-beta' },
  { id: 'p5', title: 'Cinquième modpack', loader: 'fabric' },
  { id: 'p6', title: 'Six', loader: 'forge' },
  { id: 'p7', title: 'Sept, presque le dernier', loader: 'quilt', loader_version: '0.26.0' },
  { id: 'p8', title: 'Huitième', loader: 'neoforge' },
  { id: 'm', title: 'Contenu', items: ITEMS },
];
const from = (id) => PACKS.slice(PACKS.findIndex((pack) => pack.id === id)).map((pack) => pack.id);

const FIRST_CARD = '#installed-modpack-grid .installed-modpack-card';
const FIRST_DELETE = `${FIRST_CARD} [data-delete]`;
// The modpack `gone` has left the grid, `next` is in it, and no control looks inert any more.
const settledGrid = (gone, next) => (page) =>
  page.waitForFunction(
    ([g, n]) =>
      !document.querySelector(`[data-delete="${g}"]`) &&
      document.querySelector(`#installed-modpack-grid [data-delete="${n}"]`) &&
      !document.querySelector('[data-settling]'),
    [gone, next],
  );
// A strip over the element's top edge, where its focus ring is drawn.
const topEdge = (selector) => async (page) => {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x - 6, y: box.y - 6, width: box.width + 12, height: 12 };
};
const focusOn = (selector) => (page) => page.waitForFunction((s) => document.activeElement?.matches(s), selector);
const closedAndSettled = (page) =>
  page.waitForFunction(() => document.getElementById('modpack-detail-overlay').classList.contains('hidden') && !document.querySelector('[data-settling]'));

// The centre of a "Supprimer" that the overlay's panel leaves under its dim layer.
async function underDimLayer(page) {
  const spot = await deleteUnderDimLayer(page);
  assert.ok(spot, 'a "Supprimer" lies under the dim layer');
  return spot;
}

// The "Supprimer" that slid under the pointer takes no click for a second: each deletion starts past it.
const SETTLED = { pause: 1100 };

// `left`: the modpacks stored once the step shows.
const STEPS = [
  { name: 'home', ready: attached('#view-home'), look: '#content' },
  { name: 'mods', actions: [{ click: '#mods-nav-btn' }], ready: visible(FIRST_DELETE), look: '#content' },
  {
    name: 'overlay-first',
    actions: [{ click: '#installed-modpack-grid [data-modpack="p1"] .modpack-card-title' }],
    ready: focusOn('#modpack-detail-close'),
    look: '#modpack-detail-panel',
  },
  // Two single clicks for the system: the first closes the overlay, the second falls on the "Supprimer" uncovered.
  { name: 'dim-600', actions: [{ doubleClick: underDimLayer, gap: 600 }], ready: closedAndSettled, look: '#content', left: from('p1') },
  // Each double click away from the one before, so that the system counts its clicks afresh.
  ...GAPS.map((gap, n) => ({
    name: `deleted-${gap}`,
    actions: [SETTLED, { doubleClick: FIRST_DELETE, gap, dx: n % 2 === 0 ? -12 : 12 }],
    ready: settledGrid(PACKS[n].id, PACKS[n + 1].id),
    // The first card, now the next modpack's; a second deletion would show the one after.
    region: (page) => page.locator(FIRST_CARD).first().boundingBox(),
    left: from(PACKS[n + 1].id),
  })),
  {
    name: 'deleted-moved',
    actions: [SETTLED, { doubleClick: FIRST_DELETE, gap: 300, move: 2 }],
    ready: settledGrid('p5', 'p6'),
    region: (page) => page.locator(FIRST_CARD).first().boundingBox(),
    left: from('p6'),
  },
  // One click, then another with the pointer at rest 1.5 s after the next "Supprimer" slid under it.
  {
    name: 'deleted-first',
    actions: [SETTLED, { click: FIRST_DELETE }],
    ready: settledGrid('p6', 'p7'),
    region: (page) => page.locator(FIRST_CARD).first().boundingBox(),
    left: from('p7'),
    keepPointer: true,
  },
  {
    name: 'deleted-at-rest',
    actions: [{ again: 1500 }],
    ready: settledGrid('p7', 'p8'),
    region: (page) => page.locator(FIRST_CARD).first().boundingBox(),
    left: from('p8'),
  },
  {
    name: 'overlay',
    actions: [{ click: '#installed-modpack-grid [data-modpack="m"] .modpack-card-title' }],
    ready: focusOn('#modpack-detail-close'),
    look: '#modpack-detail-panel',
  },
  // Opened with the pointer, one Tab: the ring around "+ Ajouter du contenu", compared along the button's top edge.
  { name: 'ring', actions: [{ key: 'Tab' }], ready: focusOn('#modpack-detail-add-btn'), region: topEdge('#modpack-detail-add-btn') },
  {
    name: 'item-removed',
    actions: [{ key: 'Tab' }, { hold: 'Enter', ms: 1000 }],
    ready: (page) => page.waitForFunction(() => !document.querySelector('[data-remove-item="i1"]') && document.activeElement?.dataset.removeItem === 'i2'),
    look: '#modpack-detail-grid',
  },
];

let folders;

before(() => {
  folders = testFolders('velmora-real-window-presses-');
});

after(async () => {
  await closeChromium();
  folders?.remove();
});

test('a slow double click on the dim layer deletes nothing, double clicks on "Supprimer" delete one modpack each, a click at rest after a second deletes the next, Tab draws the ring, Enter held on a cross removes one item', async (t) => {
  const reference = await startLauncher({ files: (home) => modpackFolderFiles(home.data, PACKS) });
  const { walked, pictures } = await walkAndRead(reference, STEPS, folders.work);
  // In the reference the ring shows over the button's edge.
  const ring = walked.findIndex((entry) => entry.step.name === 'ring');
  const change = difference(pictures[ring], pictures[ring - 1], walked[ring].region);
  assert.ok(change > SAME_LOOK, `the ring changes the button's edge only by ${change.toFixed(1)}`);

  await withPortableLauncher({ services: {}, files: (folder) => modpackFolderFiles(join(folder, 'data'), PACKS) }, async (launcher) => {
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    const stored = () => JSON.parse(readFileSync(join(launcher.config, 'modpacks.json'), 'utf8')).modpacks;
    const folderOf = (id) => existsSync(join(launcher.data, 'modpacks', id));

    // The store and the folders once each step shows: the modpacks left after each press, one item fewer for the held Enter.
    const checkStep = (step) => {
      if (step.left) {
        assert.deepEqual(stored().map((m) => m.id), step.left, step.name);
        assert.deepEqual(PACKS.map((pack) => folderOf(pack.id)), PACKS.map((pack) => step.left.includes(pack.id)), step.name);
      } else if (step.name === 'item-removed') {
        assert.deepEqual(stored().find((m) => m.id === 'm').items.map((item) => item.id), ['i2', 'i3']);
        assert.deepEqual(ITEMS.map((item) => existsSync(join(launcher.data, 'modpacks', 'm', 'mods', item.filename))), [false, true, true]);
      }
    };
    const shots = new Set(['ring', 'item-removed']);
    await followWalk(t, window, walked, pictures, folders, (step) => (shots.has(step.name) ? `presses-${step.name}` : null), checkStep);
    assert.equal(launcher.ended(), null);
  });
});
