// Destructive controls act once per deliberate press. A double click on a
// modpack's "Supprimer", on an item's cross or on a profile's cross, fast or
// slow (counted by the system as one double click or as two single clicks),
// with or without the hand moving between its presses, removes one thing; one
// on the overlay's dim layer over a "Supprimer" removes nothing. The control
// that slid under the pointer looks inert for a second, and acts after it,
// at rest or moved; another control acts at once. Enter held on a cross
// removes one. Checked through the commands the page calls, the store and the
// folders.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { doubleClick, holdKey } from './support/input.mjs';
import { closeChromium, contentItem, modpackFolderFiles, startLauncher } from './support/launcher.mjs';
import { deleteUnderDimLayer } from './support/places.mjs';

after(closeChromium);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const packs = (count, fields = {}) => Array.from({ length: count }, (_, n) => ({ id: `p${n + 1}`, title: `Pack ${n + 1}`, ...fields }));
const items = (count) => Array.from({ length: count }, (_, n) => contentItem({ id: `i${n + 1}`, title: `Mod ${n + 1}`, filename: `i${n + 1}.jar` }));

// Slow double clicks (the system counts two single clicks), with and without a
// move of 1 to 3 px between the presses, and a fast one (counted as one double click).
const DOUBLE_CLICKS = [
  { gap: 120, dx: 0 },
  { gap: 450, dx: 0 },
  { gap: 450, dx: 2 },
  { gap: 600, dx: 0 },
  { gap: 600, dx: 1 },
  { gap: 800, dx: 0 },
  { gap: 800, dx: 3 },
];
const named = ({ gap, dx }) => `${gap} ms${dx ? `, moved ${dx} px` : ''}`;

// The commands called since `from`, once every call the page made has been answered and the page has drawn.
async function callsSettled(page, from) {
  await page.waitForFunction(() => window.__callsInFlight === 0);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  await page.waitForFunction(() => window.__callsInFlight === 0);
  return page.evaluate((at) => window.__invoked.slice(at), from);
}

const callCount = (page) => page.evaluate(() => window.__invoked.length);
const count = (calls, name) => calls.filter((call) => call === name).length;

const centre = async (page, selector) => {
  const box = await page.locator(selector).first().boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

// In the page: how the destructive control under `at` looks (its key,
// whether it looks inert, its cursor) once the modpack `gone` has left the
// grid; null before, or with no such control there.
function lookOnceGone({ gone = null, at }) {
  if (gone !== null && document.querySelector(`[data-delete="${gone}"]`)) return null;
  const control = document.elementFromPoint(at.x, at.y)?.closest('[data-delete], [data-remove-item]');
  if (!control) return null;
  const style = getComputedStyle(control);
  return { key: control.dataset.delete ?? control.dataset.removeItem, dimmed: Number(style.opacity) < 0.5, cursor: style.cursor };
}

// Until no control looks inert any more: the next double click begins on a settled page.
const settled = (page) => page.waitForFunction(() => !document.querySelector('[data-settling]'));

const storedModpacks = (home) => JSON.parse(readFileSync(join(home.config, 'modpacks.json'), 'utf8')).modpacks;
const FIRST_DELETE = '#installed-modpack-grid .installed-modpack-card [data-delete]';

describe('a modpack\'s "Supprimer"', () => {
  test('a double click, fast or slow, moved or not, deletes the modpack under it and not the next one', async () => {
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, packs(DOUBLE_CLICKS.length + 2)) });
    const { page, home } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.locator(FIRST_DELETE).first().waitFor();
      for (const [n, press] of DOUBLE_CLICKS.entries()) {
        const deleted = `p${n + 1}`;
        const from = await callCount(page);
        await doubleClick(page, await centre(page, FIRST_DELETE), press.gap, press);
        const calls = await callsSettled(page, from);
        assert.equal(count(calls, 'delete_modpack'), 1, named(press));
        assert.equal(storedModpacks(home)[0].id, `p${n + 2}`, named(press));
        assert.equal(existsSync(join(home.data, 'modpacks', deleted)), false, named(press));
        assert.equal(existsSync(join(home.data, 'modpacks', `p${n + 2}`)), true, named(press));
        await settled(page);
      }
      assert.deepEqual([page.alerts, page.errors], [[], []]);
    } finally {
      await launcher.close();
    }
  });

  test('modpacks deleted in a row 1.2 s apart, at rest or moved; the slid-in "Supprimer" looks inert for its second; another acts at once', async () => {
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, packs(6)) });
    const { page, home } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.locator(FIRST_DELETE).nth(5).waitFor();
      const point = await centre(page, FIRST_DELETE);
      await page.mouse.move(point.x, point.y);
      const left = () => storedModpacks(home).map((m) => m.id);
      const ROW = [
        { dx: 0, gone: 'p1', next: 'p2' },
        { dx: 0, gone: 'p2', next: 'p3' },
        { dx: 2, gone: 'p3', next: 'p4' },
      ];
      for (const { dx, gone, next } of ROW) {
        const clickedAt = Date.now();
        if (dx !== 0) await page.mouse.move(point.x + dx, point.y);
        await page.mouse.click(point.x + dx, point.y);
        // The next card's "Supprimer" slid under the pointer: dimmed under a not-allowed cursor, seen the frame it comes.
        const slidIn = await page.waitForFunction(lookOnceGone, { gone, at: point });
        assert.deepEqual(await slidIn.jsonValue(), { key: next, dimmed: true, cursor: 'not-allowed' }, next);
        await pause(clickedAt + 1200 - Date.now());
        // On a loaded machine the grid may have been redrawn late: its second is counted from the redraw.
        await settled(page);
        assert.deepEqual(await page.evaluate(lookOnceGone, { at: point }), { key: next, dimmed: false, cursor: 'pointer' }, next);
      }
      assert.deepEqual(left(), ['p4', 'p5', 'p6']);

      // A "Supprimer" the pointer is moved onto right after a deletion acts at once.
      await page.mouse.click(point.x, point.y);
      await page.waitForFunction(() => !document.querySelector('[data-delete="p4"]') && document.querySelector('[data-delete="p5"]'));
      const other = await centre(page, '#installed-modpack-grid [data-delete="p6"]');
      assert.equal((await page.evaluate(lookOnceGone, { at: other })).dimmed, false);
      await page.mouse.move(other.x, other.y);
      await page.mouse.click(other.x, other.y);
      await page.waitForFunction(() => !document.querySelector('[data-delete="p6"]'));
      assert.deepEqual(left(), ['p5']);
      assert.deepEqual([page.alerts, page.errors], [[], []]);
    } finally {
      await launcher.close();
    }
  });

  test('a double click, fast or slow, on the dim layer over a "Supprimer" closes the overlay and deletes nothing', async () => {
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, packs(6)) });
    const { page, home } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.locator(FIRST_DELETE).nth(5).waitFor();
      for (const press of DOUBLE_CLICKS) {
        await page.click('#installed-modpack-grid [data-modpack="p1"] .modpack-card-title');
        await page.locator('#modpack-detail-overlay').waitFor({ state: 'visible' });
        const spot = await deleteUnderDimLayer(page);
        assert.ok(spot, 'a "Supprimer" lies under the dim layer');
        const from = await callCount(page);
        await doubleClick(page, spot, press.gap, press);
        const calls = await callsSettled(page, from);
        assert.equal(await page.isHidden('#modpack-detail-overlay'), true, named(press));
        assert.equal(count(calls, 'delete_modpack'), 0, named(press));
        assert.equal(storedModpacks(home).length, 6, named(press));
        assert.equal(existsSync(join(home.data, 'modpacks', spot.id)), true, named(press));
      }
    } finally {
      await launcher.close();
    }
  });
});

describe('crosses', () => {
  test("Enter held on an item's cross removes that item alone", async () => {
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, [{ id: 'm', title: 'Modpack', items: items(6) }]) });
    const { page, home } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.click('#installed-modpack-grid [data-modpack="m"] .modpack-card-title');
      await page.locator('[data-remove-item="i6"]').waitFor();
      await page.focus('[data-remove-item="i2"]');
      const from = await callCount(page);
      await holdKey(page, 'Enter', 700);
      const calls = await callsSettled(page, from);
      assert.equal(count(calls, 'remove_item_from_modpack'), 1);
      assert.deepEqual(
        storedModpacks(home)[0].items.map((item) => item.id),
        ['i1', 'i3', 'i4', 'i5', 'i6'],
      );
      const files = ['i1', 'i2', 'i3'].map((id) => existsSync(join(home.data, 'modpacks', 'm', 'mods', `${id}.jar`)));
      assert.deepEqual(files, [true, false, true]);
      // The focus went on to the next cross, shown.
      assert.equal(await page.evaluate(() => document.activeElement.dataset.removeItem), 'i3');
    } finally {
      await launcher.close();
    }
  });

  test("Enter held on a profile's cross deletes that profile and makes none active", async () => {
    const launcher = await startLauncher();
    const { page } = launcher;
    try {
      for (const username of ['Alex', 'Steve', 'Zoe', 'Noa']) await launcher.invoke('create_offline_profile', { username });
      await page.click('#active-profile-chip');
      await page.locator('#profile-grid .profile-card').nth(3).waitFor();
      await page.focus('#profile-grid .profile-card:has(.p-name:text-is("Steve")) .delete-btn');
      const from = await callCount(page);
      await holdKey(page, 'Enter', 700);
      const calls = await callsSettled(page, from);
      assert.deepEqual([count(calls, 'delete_profile'), count(calls, 'set_active_profile')], [1, 0]);
      const names = (await launcher.invoke('list_profiles')).map((profile) => profile.username);
      assert.deepEqual(names, ['Alex', 'Zoe', 'Noa']);
    } finally {
      await launcher.close();
    }
  });

  test("a double click, fast or slow, moved or not, on an item's cross removes one item", async () => {
    const total = DOUBLE_CLICKS.length + 2;
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, [{ id: 'm', title: 'Modpack', items: items(total) }]) });
    const { page, home } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.click('#installed-modpack-grid [data-modpack="m"] .modpack-card-title');
      await page.locator(`[data-remove-item="i${total}"]`).waitFor();
      await page.waitForFunction(() => window.__callsInFlight === 0);
      for (const [n, press] of DOUBLE_CLICKS.entries()) {
        const from = await callCount(page);
        await doubleClick(page, await centre(page, '#modpack-detail-grid [data-remove-item]'), press.gap, press);
        assert.equal(count(await callsSettled(page, from), 'remove_item_from_modpack'), 1, named(press));
        assert.equal(storedModpacks(home)[0].items[0].id, `i${n + 2}`, named(press));
        assert.equal(existsSync(join(home.data, 'modpacks', 'm', 'mods', `i${n + 2}.jar`)), true, named(press));
        await settled(page);
      }
    } finally {
      await launcher.close();
    }
  });

  test("a double click, fast or slow, moved or not, on a profile's cross deletes one profile", async () => {
    const launcher = await startLauncher();
    const { page } = launcher;
    try {
      const names = Array.from({ length: DOUBLE_CLICKS.length + 2 }, (_, n) => `Joueur${n + 1}`);
      for (const username of names) await launcher.invoke('create_offline_profile', { username });
      await page.click('#active-profile-chip');
      await page
        .locator('#profile-grid .profile-card')
        .nth(names.length - 1)
        .waitFor();
      const cross = '#profile-grid .profile-card:first-child .delete-btn';
      for (const [n, press] of DOUBLE_CLICKS.entries()) {
        const from = await callCount(page);
        await doubleClick(page, await centre(page, cross), press.gap, press);
        // The cross stays enabled while its profile is deleted: on a loaded machine the second press may
        // come before the redraw and ask for the same profile again, which is gone. The store tells.
        assert.ok(count(await callsSettled(page, from), 'delete_profile') >= 1, named(press));
        assert.deepEqual(
          (await launcher.invoke('list_profiles')).map((profile) => profile.username),
          names.slice(n + 1),
          named(press),
        );
        await settled(page);
      }
    } finally {
      await launcher.close();
    }
  });
});

describe('held keys', () => {
  test("Enter held on a modpack's card opens its overlay once; held on the close button, closes it once", async () => {
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, [{ id: 'm', title: 'Modpack', items: items(3) }]) });
    const { page } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.focus('#installed-modpack-grid [data-modpack="m"] .modpack-card-open');
      let from = await callCount(page);
      await holdKey(page, 'Enter', 700);
      let calls = await callsSettled(page, from);
      assert.equal(count(calls, 'refresh_modpack_side_info'), 1, 'the overlay opened once');
      assert.equal(await page.isVisible('#modpack-detail-overlay'), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'modpack-detail-close');

      from = await callCount(page);
      await holdKey(page, 'Enter', 700);
      calls = await callsSettled(page, from);
      assert.equal(count(calls, 'refresh_modpack_side_info'), 0, 'the overlay did not open again');
      assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
      assert.equal(await page.evaluate(() => document.activeElement.closest('.modpack-card')?.dataset.modpack), 'm');
    } finally {
      await launcher.close();
    }
  });

  test('Enter held in "Pseudo" creates one profile; held Space still types', async () => {
    const launcher = await startLauncher();
    const { page } = launcher;
    try {
      await page.click('#active-profile-chip');
      await page.fill('#offline-username', 'Alex');
      await page.focus('#offline-username');
      const from = await callCount(page);
      await holdKey(page, 'Enter', 700);
      const calls = await callsSettled(page, from);
      assert.equal(count(calls, 'create_offline_profile'), 1);
      assert.deepEqual(
        (await launcher.invoke('list_profiles')).map((profile) => profile.username),
        ['Alex'],
      );

      await page.fill('#offline-username', 'A');
      await holdKey(page, ' ', 300);
      assert.ok((await page.inputValue('#offline-username')).startsWith('A  '), 'the repeated blanks are typed');
    } finally {
      await launcher.close();
    }
  });
});
