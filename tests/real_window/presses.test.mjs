// Deliberate presses in the real window: the built launcher, under a virtual
// display, with eleven installed modpacks and ten profiles. A double click at
// 600 ms on the overlay's dim layer over a "Supprimer" closes the overlay and
// deletes nothing. A double click on the first card's "Supprimer", its clicks
// 0, 120, 250 and 300 ms apart, or 300 ms apart with a 2 px move between
// them, deletes one modpack each time (the record and the folder), though the
// next card's "Supprimer" slides under the pointer; a click with the pointer
// at rest 1.5 s after a deletion deletes the next one. The overlay opened
// with the pointer draws the focus ring once Tab moves the focus, and Enter
// held on an item's cross removes that one item and its file. Enter held on a
// modpack's card opens its overlay once (the core looks the sides of its
// CurseForge mod up once). Double clicks on the first item's cross of another
// modpack, then on the first profile's cross, their clicks 150, 450, 600 and
// 800 ms apart, at rest or with a 2 px move between them, remove one item
// (the record and its file) or one profile each, though the next one's cross
// slides under the pointer. Screenshots land in the build's "artifacts"
// folder.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { FakeService } from '../page/support/fake_services.mjs';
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
// The double clicks on crosses: slow ones (two single clicks for the system) and a fast one, at rest or moved 2 px.
const CROSS_PRESSES = [150, 450, 600, 800].flatMap((gap) => [0, 2].map((move) => ({ gap, move })));
const pressName = ({ gap, move }) => `${gap}${move ? '-moved' : ''}`;
// Every other item with a description and from another source, every other
// profile with a long name and of another kind: each removal changes what
// the first card shows.
const CROSS_ITEMS = Array.from({ length: CROSS_PRESSES.length + 2 }, (_, n) =>
  contentItem({
    id: `c${n + 1}`,
    title: `Extension ${n + 1}`,
    description: n % 2 === 0 ? 'Ajoute des machines, des minerais et une dimension entière à explorer.' : null,
    source: n % 2 === 0 ? 'modrinth' : 'curseforge',
    filename: `c${n + 1}.jar`,
  }),
);
const PROFILES = Array.from({ length: CROSS_PRESSES.length + 2 }, (_, n) => ({
  id: `profile-${n + 1}`,
  username: n % 2 === 0 ? `Zoé${n + 1}` : `Alexandrine_Beaumont_${n + 1}`,
  uuid: `00000000-0000-3000-8000-${String(n + 1).padStart(12, '0')}`,
  kind: n % 2 === 0 ? 'Offline' : 'Microsoft',
  access_token: null,
}));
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
  { id: 'c', title: 'Beaucoup de contenu', items: CROSS_ITEMS },
  // A CurseForge mod without sides: each opening of the overlay has the core look them up on Modrinth.
  { id: 'k', title: 'Clavier', items: [contentItem({ id: 'k1', title: 'Sans côtés', source: 'curseforge', filename: 'k1.jar' })] },
];
const from = (id) => PACKS.slice(PACKS.findIndex((pack) => pack.id === id)).map((pack) => pack.id);
// The stores: the modpacks with their folders, and the profiles.
const storeFiles = (data) => ({
  ...modpackFolderFiles(data, PACKS),
  'config/profiles.json': JSON.stringify({ profiles: PROFILES, active_id: null }, null, 2),
});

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
const FIRST_CROSS = '#modpack-detail-grid .content-item-card [data-remove-item]';
const FIRST_PROFILE_CROSS = '#profile-grid .profile-card:first-child .delete-btn';
// The destructive control `gone` has left the page, `next` is on it, and no control looks inert any more.
const settledCross = (attribute, gone, next) => (page) =>
  page.waitForFunction(
    ([a, g, n]) => !document.querySelector(`[${a}="${g}"]`) && document.querySelector(`[${a}="${n}"]`) && !document.querySelector('[data-settling]'),
    [attribute, gone, next],
  );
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
  { name: 'overlay-closed', actions: [{ key: 'Escape' }], ready: closedAndSettled, look: '#content' },
  // Opened with the pointer, closed with Escape: the focus is on the card, where Enter is held.
  {
    name: 'held-first',
    actions: [{ click: '#installed-modpack-grid [data-modpack="k"] .modpack-card-title' }],
    ready: focusOn('#modpack-detail-close'),
    look: '#modpack-detail-panel',
    lookups: 1,
  },
  { name: 'held-closed', actions: [{ key: 'Escape' }], ready: closedAndSettled, look: '#content' },
  { name: 'held-open', actions: [{ hold: 'Enter', ms: 1500 }], ready: focusOn('#modpack-detail-close'), look: '#modpack-detail-panel', lookups: 2 },
  { name: 'held-shut', actions: [{ key: 'Escape' }], ready: closedAndSettled, look: '#content' },
  {
    name: 'overlay-crosses',
    actions: [{ click: '#installed-modpack-grid [data-modpack="c"] .modpack-card-title' }],
    ready: focusOn('#modpack-detail-close'),
    look: '#modpack-detail-panel',
  },
  // The cross that slid under the pointer takes no click for a second: each double click starts past it.
  ...CROSS_PRESSES.map((press, n) => ({
    name: `item-${pressName(press)}`,
    actions: [SETTLED, { doubleClick: FIRST_CROSS, ...press }],
    ready: settledCross('data-remove-item', CROSS_ITEMS[n].id, CROSS_ITEMS[n + 1].id),
    region: (page) => page.locator('#modpack-detail-grid .content-item-card').first().boundingBox(),
    items: CROSS_ITEMS.slice(n + 1).map((item) => item.id),
  })),
  { name: 'crosses-closed', actions: [{ key: 'Escape' }], ready: closedAndSettled, look: '#content' },
  { name: 'profiles', actions: [{ click: '#active-profile-chip' }], ready: visible(FIRST_PROFILE_CROSS), look: '#content' },
  ...CROSS_PRESSES.map((press, n) => ({
    name: `profile-${pressName(press)}`,
    actions: [SETTLED, { doubleClick: FIRST_PROFILE_CROSS, ...press }],
    ready: settledCross('data-delete', PROFILES[n].id, PROFILES[n + 1].id),
    region: (page) => page.locator('#profile-grid .profile-card').first().boundingBox(),
    profiles: PROFILES.slice(n + 1).map((profile) => profile.id),
  })),
];

let folders;
// Modrinth's search, where the core looks up the sides of a CurseForge mod.
let modrinth;

before(async () => {
  folders = testFolders('velmora-real-window-presses-');
  modrinth = await new FakeService().start();
  modrinth.on('GET', '/search', () => ({ body: JSON.stringify({ hits: [], offset: 0, limit: 20, total_hits: 0 }) }));
});

after(async () => {
  await closeChromium();
  await modrinth?.stop();
  folders?.remove();
});

test('a slow double click on the dim layer deletes nothing, double clicks on "Supprimer" delete one modpack each, a click at rest after a second deletes the next, Tab draws the ring, Enter held on a cross removes one item, double clicks on crosses remove one item or profile each', async (t) => {
  const reference = await startLauncher({ services: { modrinth_api: modrinth.url }, files: (home) => storeFiles(home.data) });
  const { walked, pictures } = await walkAndRead(reference, STEPS, folders.work);
  // In the reference the ring shows over the button's edge.
  const ring = walked.findIndex((entry) => entry.step.name === 'ring');
  const change = difference(pictures[ring], pictures[ring - 1], walked[ring].region);
  assert.ok(change > SAME_LOOK, `the ring changes the button's edge only by ${change.toFixed(1)}`);

  await withPortableLauncher({ services: { modrinth_api: modrinth.url }, files: (folder) => storeFiles(join(folder, 'data')) }, async (launcher) => {
    const lookupsBefore = modrinth.count('GET', '/search');
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    const stored = () => JSON.parse(readFileSync(join(launcher.config, 'modpacks.json'), 'utf8')).modpacks;
    const folderOf = (id) => existsSync(join(launcher.data, 'modpacks', id));
    const storedProfiles = () => JSON.parse(readFileSync(join(launcher.config, 'profiles.json'), 'utf8')).profiles;

    // The store and the folders once each step shows: the modpacks left after each press, one item fewer for the held Enter.
    const checkStep = (step) => {
      if (step.left) {
        assert.deepEqual(stored().map((m) => m.id), step.left, step.name);
        assert.deepEqual(PACKS.map((pack) => folderOf(pack.id)), PACKS.map((pack) => step.left.includes(pack.id)), step.name);
      } else if (step.name === 'item-removed') {
        assert.deepEqual(stored().find((m) => m.id === 'm').items.map((item) => item.id), ['i2', 'i3']);
        assert.deepEqual(ITEMS.map((item) => existsSync(join(launcher.data, 'modpacks', 'm', 'mods', item.filename))), [false, true, true]);
      } else if (step.items) {
        assert.deepEqual(stored().find((m) => m.id === 'c').items.map((item) => item.id), step.items, step.name);
        const files = CROSS_ITEMS.map((item) => existsSync(join(launcher.data, 'modpacks', 'c', 'mods', item.filename)));
        assert.deepEqual(files, CROSS_ITEMS.map((item) => step.items.includes(item.id)), step.name);
      } else if (step.lookups) {
        assert.equal(modrinth.count('GET', '/search') - lookupsBefore, step.lookups, step.name);
      } else if (step.profiles) {
        assert.deepEqual(storedProfiles().map((profile) => profile.id), step.profiles, step.name);
      }
    };
    const shots = new Set(['ring', 'item-removed']);
    await followWalk(t, window, walked, pictures, folders, (step) => (shots.has(step.name) ? `presses-${step.name}` : null), checkStep);
    assert.equal(launcher.ended(), null);
  });
});
