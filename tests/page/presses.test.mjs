// Destructive controls act once per deliberate press: a double click on a
// modpack's "Supprimer", on an item's cross or on a profile's cross, a second
// click on a control a redraw slid under a pointer at rest, a double click on
// the overlay's dim layer, and Enter held on a cross each remove one thing at
// most. Checked through the commands the page calls, the store and the folders.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { doubleClick, holdKey } from './support/input.mjs';
import { closeChromium, contentItem, modpackFolderFiles, startLauncher } from './support/launcher.mjs';

after(closeChromium);

const packs = (count, fields = {}) => Array.from({ length: count }, (_, n) => ({ id: `p${n + 1}`, title: `Pack ${n + 1}`, ...fields }));
const items = (count) => Array.from({ length: count }, (_, n) => contentItem({ id: `i${n + 1}`, title: `Mod ${n + 1}`, filename: `i${n + 1}.jar` }));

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

const storedModpacks = (home) => JSON.parse(readFileSync(join(home.config, 'modpacks.json'), 'utf8')).modpacks;
const FIRST_DELETE = '#installed-modpack-grid .installed-modpack-card [data-delete]';

describe('a modpack\'s "Supprimer"', () => {
  test('a double click deletes one modpack, at 0, 120 and 250 ms between its clicks; a click after the redraw, the pointer at rest, deletes none', async () => {
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, packs(6)) });
    const { page, home } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.locator(FIRST_DELETE).first().waitFor();
      const CASES = [
        { gap: 0, deleted: 'p1' },
        { gap: 120, deleted: 'p2' },
        { gap: 250, deleted: 'p3' },
      ];
      for (const { gap, deleted } of CASES) {
        const from = await callCount(page);
        await doubleClick(page, await centre(page, FIRST_DELETE), gap);
        const calls = await callsSettled(page, from);
        assert.equal(count(calls, 'delete_modpack'), 1, `${gap} ms`);
        assert.equal(storedModpacks(home).some((m) => m.id === deleted), false, `${gap} ms`);
        assert.equal(existsSync(join(home.data, 'modpacks', deleted)), false, `${gap} ms`);
      }
      assert.deepEqual(storedModpacks(home).map((m) => m.id), ['p4', 'p5', 'p6']);

      // One click deletes; once the grid is redrawn the next card's "Supprimer" lies under the pointer, which has not moved.
      const from = await callCount(page);
      const point = await centre(page, FIRST_DELETE);
      await page.mouse.click(point.x, point.y);
      await page.waitForFunction(() => !document.querySelector('[data-delete="p4"]') && document.querySelector('[data-delete="p5"]'));
      const under = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-delete]')?.dataset.delete, point);
      assert.equal(under, 'p5', 'the next card took its place');
      await page.mouse.down();
      await page.mouse.up();
      assert.equal(count(await callsSettled(page, from), 'delete_modpack'), 1);
      assert.deepEqual(storedModpacks(home).map((m) => m.id), ['p5', 'p6']);
      // Moved onto it, the pointer deletes it.
      await page.mouse.move(point.x + 3, point.y);
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForFunction(() => !document.querySelector('[data-delete="p5"]'));
      assert.deepEqual(storedModpacks(home).map((m) => m.id), ['p6']);
      assert.deepEqual([page.alerts, page.errors], [[], []]);
    } finally {
      await launcher.close();
    }
  });

  test('a double click on the dim layer over a "Supprimer" closes the overlay and deletes nothing', async () => {
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, packs(6)) });
    const { page, home } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.locator(FIRST_DELETE).nth(5).waitFor();
      await page.click('#installed-modpack-grid [data-modpack="p1"] .modpack-card-title');
      await page.locator('#modpack-detail-overlay').waitFor({ state: 'visible' });
      // A "Supprimer" whose centre the short panel leaves under the dim layer.
      const spot = await page.evaluate(() => {
        const panel = document.getElementById('modpack-detail-panel').getBoundingClientRect();
        for (const button of document.querySelectorAll('#installed-modpack-grid [data-delete]')) {
          const box = button.getBoundingClientRect();
          const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
          const onPanel = point.x >= panel.left && point.x <= panel.right && point.y >= panel.top && point.y <= panel.bottom;
          if (!onPanel && point.y < window.innerHeight) return { ...point, id: button.dataset.delete };
        }
        return null;
      });
      assert.ok(spot, 'a "Supprimer" lies under the dim layer');
      const from = await callCount(page);
      await doubleClick(page, spot, 120);
      const calls = await callsSettled(page, from);
      assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
      assert.equal(count(calls, 'delete_modpack'), 0);
      assert.equal(storedModpacks(home).length, 6);
      assert.equal(existsSync(join(home.data, 'modpacks', spot.id)), true);
    } finally {
      await launcher.close();
    }
  });
});

describe('crosses', () => {
  test('Enter held on an item\'s cross removes that item alone', async () => {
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
      assert.deepEqual(storedModpacks(home)[0].items.map((item) => item.id), ['i1', 'i3', 'i4', 'i5', 'i6']);
      const files = ['i1', 'i2', 'i3'].map((id) => existsSync(join(home.data, 'modpacks', 'm', 'mods', `${id}.jar`)));
      assert.deepEqual(files, [true, false, true]);
      // The focus went on to the next cross, shown.
      assert.equal(await page.evaluate(() => document.activeElement.dataset.removeItem), 'i3');
    } finally {
      await launcher.close();
    }
  });

  test('Enter held on a profile\'s cross deletes that profile and makes none active', async () => {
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

  test('a double click on an item\'s cross or on a profile\'s cross removes one', async () => {
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, [{ id: 'm', title: 'Modpack', items: items(4) }]) });
    const { page, home } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.click('#installed-modpack-grid [data-modpack="m"] .modpack-card-title');
      await page.locator('[data-remove-item="i4"]').waitFor();
      let from = await callCount(page);
      await doubleClick(page, await centre(page, '[data-remove-item="i1"]'), 250);
      assert.equal(count(await callsSettled(page, from), 'remove_item_from_modpack'), 1);
      assert.deepEqual(storedModpacks(home)[0].items.map((item) => item.id), ['i2', 'i3', 'i4']);
      await page.keyboard.press('Escape');

      for (const username of ['Alex', 'Steve', 'Zoe']) await launcher.invoke('create_offline_profile', { username });
      await page.click('#active-profile-chip');
      await page.locator('#profile-grid .profile-card').nth(2).waitFor();
      const cross = '#profile-grid .profile-card:first-child .delete-btn';
      await page.hover('#profile-grid .profile-card:first-child');
      from = await callCount(page);
      await doubleClick(page, await centre(page, cross), 250);
      assert.equal(count(await callsSettled(page, from), 'delete_profile'), 1);
      assert.deepEqual((await launcher.invoke('list_profiles')).map((profile) => profile.username), ['Steve', 'Zoe']);
    } finally {
      await launcher.close();
    }
  });
});
