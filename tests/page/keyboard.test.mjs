// The page by keyboard: the modpack overlay holds the focus while it shows,
// lists redrawn after a keyboard action keep the focus where the player is,
// the version popover is walked with the arrow keys, and the Microsoft code
// box opens in view.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { FakeService, VERSION_ENTRIES } from './support/fake_services.mjs';
import { closeChromium, contentItem, modpackFolderFiles, modpacksFile, startLauncher, startLauncherWithVersions } from './support/launcher.mjs';

after(closeChromium);

// What has the focus: its id, its class and the keys of the entries around it.
const focused = (page) =>
  page.evaluate(() => {
    const node = document.activeElement;
    return {
      id: node?.id ?? '',
      className: node?.className ?? '',
      profile: node?.closest('.profile-card')?.querySelector('.p-name').textContent ?? null,
      modpack: node?.closest('.modpack-card')?.dataset.modpack ?? null,
      item: node?.closest('.content-item-card')?.querySelector('[data-remove-item]').dataset.removeItem ?? null,
      inOverlay: Boolean(node?.closest('#modpack-detail-overlay')),
    };
  });

// Waits until the focus is on an element matching `selector`.
const focusOn = (page, selector) => page.waitForFunction((s) => document.activeElement?.matches(s), selector);

describe('the modpack overlay and the Mods grids by keyboard', () => {
  let launcher;
  let page;
  const ITEMS = ['i1', 'i2', 'i3'].map((id) => contentItem({ id, title: `Mod ${id}`, filename: `${id}.jar` }));
  const PACKS = [
    { id: 'a', title: 'Premier', items: ITEMS },
    { id: 'b', title: 'Deuxième' },
    { id: 'c', title: 'Troisième' },
  ];
  const folder = (id) => join(launcher.home.data, 'modpacks', id);

  before(async () => {
    launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, PACKS) });
    page = launcher.page;
    await page.click('#mods-nav-btn');
    await page.locator('#installed-modpack-grid .installed-modpack-card').nth(2).waitFor();
  });
  after(async () => launcher?.close());

  test('the overlay holds the focus: Tab and Shift+Tab stay inside, the page behind is inert, Escape gives the focus back', async () => {
    await page.click('#installed-modpack-grid [data-modpack="a"] .modpack-card-title');
    await page.locator('#modpack-detail-overlay').waitFor({ state: 'visible' });
    assert.equal((await focused(page)).id, 'modpack-detail-close', 'the first control has the focus');
    // Inert once the overlay has been drawn.
    await page.waitForFunction(() => document.querySelector('.app').inert);
    const seen = new Set();
    for (const key of [...Array(9).fill('Tab'), ...Array(9).fill('Shift+Tab')]) {
      await page.keyboard.press(key);
      const now = await focused(page);
      assert.equal(now.inOverlay, true, `${key} left the overlay for ${JSON.stringify(now)}`);
      seen.add(now.id || now.item);
    }
    // Round and round through the close button, the add button and the three removes.
    assert.deepEqual([...seen].sort(), ['i1', 'i2', 'i3', 'modpack-detail-add-btn', 'modpack-detail-close']);
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
    assert.deepEqual([(await focused(page)).modpack, (await focused(page)).className], ['a', 'modpack-card-header modpack-card-open']);
    assert.equal(await page.$eval('.app', (app) => app.inert), false);

    // Enter on the card opens it again; Enter on the close button closes it, the modpack untouched.
    await page.keyboard.press('Enter');
    await focusOn(page, '#modpack-detail-close');
    await page.keyboard.press('Enter');
    assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
    assert.equal((await focused(page)).modpack, 'a');
    assert.equal(existsSync(folder('a')), true);
    assert.equal((await launcher.invoke('list_installed_modpacks')).length, 3);
  });

  test('a removed item hands the focus to the next one, then the previous, then to "+ Ajouter du contenu"', async () => {
    await page.click('#installed-modpack-grid [data-modpack="a"] .modpack-card-title');
    await page.locator('#modpack-detail-overlay').waitFor({ state: 'visible' });
    const STEPS = [
      { remove: 'i2', next: 'i3' },
      { remove: 'i3', next: 'i1' },
      { remove: 'i1', next: null },
    ];
    for (const { remove, next } of STEPS) {
      await page.focus(`[data-remove-item="${remove}"]`);
      await page.keyboard.press('Enter');
      await page.waitForFunction((id) => !document.querySelector(`[data-remove-item="${id}"]`), remove);
      const now = await focused(page);
      if (next) assert.deepEqual([now.item, now.className], [next, 'remove-item-btn content-item-remove'], remove);
      else assert.equal(now.id, 'modpack-detail-add-btn', remove);
    }
    // The card behind was redrawn with each removal: Escape finds the new one.
    await page.locator('#installed-modpack-grid [data-modpack="a"] .modpack-card-count', { hasText: '0 élément(s)' }).waitFor();
    await page.keyboard.press('Escape');
    assert.equal((await focused(page)).modpack, 'a');
  });

  test('a modpack deleted from its card hands the focus to the next card, else to the one before', async () => {
    const STEPS = [
      { remove: 'b', next: { modpack: 'c' } },
      { remove: 'c', next: { modpack: 'a' } },
      { remove: 'a', next: { id: 'curseforge-import-btn' } },
    ];
    for (const { remove, next } of STEPS) {
      await page.focus(`#installed-modpack-grid [data-delete="${remove}"]`);
      await page.keyboard.press('Enter');
      await page.waitForFunction((id) => !document.querySelector(`[data-delete="${id}"]`), remove);
      await page.locator('#installed-modpack-grid #curseforge-import-btn').waitFor({ state: 'attached' });
      const now = await focused(page);
      if (next.modpack) assert.deepEqual([now.modpack, now.className], [next.modpack, 'modpack-card-header modpack-card-open'], remove);
      else assert.equal(now.id, next.id, remove);
      assert.equal(existsSync(folder(remove)), false);
    }
    assert.deepEqual([page.alerts, page.errors], [[], []]);
  });
});

describe('a modpack of many items in the overlay', () => {
  test('every card comes in order, Shift+Tab reaches the last, a removal far down hands the focus to the next', async () => {
    const ids = Array.from({ length: 60 }, (_, n) => `m${n + 1}`);
    const items = ids.map((id) => contentItem({ id, title: `Mod ${id}`, filename: `${id}.jar` }));
    const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, [{ id: 'big', title: 'Grand', items }]) });
    const { page } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.click('#installed-modpack-grid [data-modpack="big"] .modpack-card-title');
      await focusOn(page, '#modpack-detail-close');
      // The side refresh answered: its redraw, which fills the grid anew, is not still to come.
      await page.waitForFunction(() => window.__callsInFlight === 0);
      await page.waitForFunction(() => document.querySelectorAll('#modpack-detail-grid .content-item-card').length === 60);
      const shown = () => page.$$eval('#modpack-detail-grid [data-remove-item]', (nodes) => nodes.map((node) => node.dataset.removeItem));
      assert.deepEqual(await shown(), ids);

      await page.keyboard.press('Shift+Tab');
      assert.equal((await focused(page)).item, 'm60');

      await page.focus('[data-remove-item="m50"]');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.querySelector('[data-remove-item="m50"]'));
      assert.equal((await focused(page)).item, 'm51');
      await page.waitForFunction(() => document.querySelectorAll('#modpack-detail-grid .content-item-card').length === 59);
      assert.deepEqual(
        await shown(),
        ids.filter((id) => id !== 'm50'),
      );
      assert.deepEqual([page.alerts, page.errors], [[], []]);
    } finally {
      await launcher.close();
    }
  });
});

describe('profile cards by keyboard', () => {
  test('Enter or Space keeps the focus on the card redrawn; a cross hands it to the next card, the previous, then "Pseudo"', async () => {
    const launcher = await startLauncher();
    const { page } = launcher;
    try {
      for (const username of ['Alex', 'Steve', 'Zoe']) await launcher.invoke('create_offline_profile', { username });
      await page.click('#active-profile-chip');
      await page.locator('#profile-grid .profile-card').nth(2).waitFor();
      const card = (name) => `#profile-grid .profile-card:has(.p-name:text-is("${name}"))`;
      const activeIs = (name) => page.waitForFunction((n) => document.querySelector('#profile-grid .profile-card.active .p-name')?.textContent === n, name);
      for (const [name, key] of [
        ['Steve', 'Enter'],
        ['Zoe', ' '],
      ]) {
        await page.focus(`${card(name)} .profile-select`);
        await page.keyboard.press(key);
        await activeIs(name);
        assert.deepEqual([(await focused(page)).profile, (await focused(page)).className], [name, 'profile-select'], name);
        assert.equal(await page.$eval(card(name), (node) => node.classList.contains('active')), true, name);
      }
      const STEPS = [
        { remove: 'Steve', next: 'Zoe' },
        { remove: 'Zoe', next: 'Alex' },
        { remove: 'Alex', next: null },
      ];
      for (const { remove, next } of STEPS) {
        const count = await page.locator('#profile-grid .profile-card').count();
        await page.focus(`${card(remove)} .delete-btn`);
        await page.keyboard.press('Enter');
        await page.waitForFunction((n) => document.querySelectorAll('#profile-grid .profile-card').length === n, count - 1);
        const now = await focused(page);
        if (next) assert.equal(now.profile, next, remove);
        else assert.equal(now.id, 'offline-username', remove);
      }
    } finally {
      await launcher.close();
    }
  });

  test('the Microsoft code box opens in view under sixteen profiles', async () => {
    const identity = await new FakeService().start();
    const device = { device_code: 'device', user_code: 'CODE-16', verification_uri: `${identity.url}/link`, interval: 0, expires_in: 900 };
    identity.on('POST', '/consumers/oauth2/v2.0/devicecode', () => ({ body: JSON.stringify({ ...device, verification_uri: `${identity.url}/link` }) }));
    const token = identity.hold('POST', '/consumers/oauth2/v2.0/token', () => ({ status: 400, body: JSON.stringify({ error: 'expired_token' }) }));
    const launcher = await startLauncher({ services: { microsoft_login: identity.url, microsoft_client_id: 'test-client' } });
    const { page } = launcher;
    try {
      for (let i = 1; i <= 16; i++) await launcher.invoke('create_offline_profile', { username: `Joueur${i}` });
      await page.click('#active-profile-chip');
      await page.locator('#profile-grid .profile-card').nth(15).waitFor();
      // The player scrolls until the button shows at the bottom of the window.
      await page.$eval('#ms-login-btn', (button) => button.scrollIntoView({ block: 'end' }));
      await page.$eval('#ms-login-btn', (button) => button.click());
      await token.reached;
      await page.locator('#ms-code-box').waitFor({ state: 'visible' });
      // Scrolled into the content column's view at once, the whole box.
      const box = await page.$eval('#ms-code-box', (node) => {
        const rect = node.getBoundingClientRect();
        return { top: rect.top, bottom: rect.bottom };
      });
      assert.ok(box.top >= 0 && box.bottom <= 600, JSON.stringify(box));
      await screenshot(page, 'page-profiles-ms-code.png');
      // The sign-in ends in its alert before the page is closed.
      const alerted = page.waitForEvent('dialog');
      token.release();
      await alerted;
    } finally {
      token.release();
      await launcher.close();
      await identity.stop();
    }
  });
});

describe('the version popover by keyboard', () => {
  let launcher;
  let page;
  before(async () => {
    launcher = await startLauncherWithVersions();
    page = launcher.page;
  });
  after(async () => launcher?.close());

  const focusedRow = (page) =>
    page.evaluate(() => document.activeElement?.closest('.version-row')?.querySelector('.version-row-name').textContent ?? document.activeElement?.id);

  test('ArrowDown and ArrowUp walk the rows from the search field; Enter chooses and gives the focus to the button', async () => {
    await page.focus('#version-dropdown-btn');
    await page.keyboard.press('Enter');
    await page.locator('#version-popover').waitFor({ state: 'visible' });
    assert.equal(await focusedRow(page), 'version-search', 'the popover opens on its search field');
    const WALK = [
      ['ArrowDown', VERSION_ENTRIES[0][0]],
      ['ArrowDown', VERSION_ENTRIES[1][0]],
      ['ArrowDown', VERSION_ENTRIES[2][0]],
      ['ArrowUp', VERSION_ENTRIES[1][0]],
      ['ArrowUp', VERSION_ENTRIES[0][0]],
      ['ArrowUp', 'version-search'],
      ['ArrowDown', VERSION_ENTRIES[0][0]],
      ['ArrowDown', VERSION_ENTRIES[1][0]],
    ];
    for (const [key, expected] of WALK) {
      await page.keyboard.press(key);
      assert.equal(await focusedRow(page), expected, key);
    }
    await page.keyboard.press('Enter');
    assert.equal(await page.isHidden('#version-popover'), true);
    assert.equal(await page.textContent('#play-btn'), `Jouer en ${VERSION_ENTRIES[1][0]}`);
    assert.equal(await focusedRow(page), 'version-dropdown-btn');

    // Typing filters, ArrowDown goes to the first match.
    await page.keyboard.press('Enter');
    await page.keyboard.type('1.19');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedRow(page), '1.19.4');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedRow(page), 'version-search');
    await page.fill('#version-search', '');
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#version-popover'), true);
  });

  test('Tab out of the popover closes it; Tab between its chips and its field keeps it', async () => {
    await page.focus('#version-dropdown-btn');
    await page.keyboard.press('Enter');
    await page.locator('#version-popover').waitFor({ state: 'visible' });
    // From the search field back through the three chips: still open.
    for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.filter), 'release');
    assert.equal(await page.isVisible('#version-popover'), true);
    // One more leaves the popover for the dropdown button: closed.
    await page.keyboard.press('Shift+Tab');
    await page.waitForFunction(() => document.getElementById('version-popover').classList.contains('hidden'));
    assert.equal(await focusedRow(page), 'version-dropdown-btn');

    // Tab from the field skips the rows and leaves the popover: closed.
    await page.keyboard.press('Enter');
    await page.locator('#version-popover').waitFor({ state: 'visible' });
    await page.keyboard.press('Tab');
    await page.waitForFunction(() => document.getElementById('version-popover').classList.contains('hidden'));
    assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('#version-popover'))), false);
  });
});

describe('the focus after work and after "+ Ajouter du contenu"', () => {
  // The focused element's id, whether it is shown and enabled.
  const focusedControl = (page) =>
    page.evaluate(() => {
      const node = document.activeElement;
      return { id: node?.id ?? '', shown: Boolean(node?.checkVisibility()), enabled: !node?.disabled };
    });

  test('"+ Ajouter du contenu" by keyboard leads to the Modrinth search field, enabled, the grid without the gating line', async () => {
    const launcher = await startLauncher({
      files: modpacksFile([
        { id: 'a', title: 'Premier' },
        { id: 'b', title: 'Deuxième' },
      ]),
    });
    const { page } = launcher;
    try {
      // From the panel as it opens (type "Modpacks"), then from "Mods" showing the gating line, the search disabled.
      const BEFORE = [
        { type: null, grid: 'Recherche un modpack pour commencer.' },
        { type: 'mod', grid: 'Choisis d\'abord un modpack dans "Ajouter à" pour rechercher du contenu compatible avec lui.' },
      ];
      for (const [i, { type, grid }] of BEFORE.entries()) {
        await page.click('#mods-nav-btn');
        if (type) {
          await page.click('.subnav-btn[data-modstab="modrinth"]');
          await page.selectOption('#content-type-select', type);
          await page.locator('#browse-modpack-grid', { hasText: 'Choisis' }).waitFor();
          await page.click('.subnav-btn[data-modstab="installed"]');
        }
        assert.equal((await page.textContent('#browse-modpack-grid')).trim(), grid);
        const pack = ['a', 'b'][i];
        await page.locator(`#installed-modpack-grid [data-modpack="${pack}"]`).waitFor();
        await page.focus(`#installed-modpack-grid [data-modpack="${pack}"] .modpack-card-open`);
        await page.keyboard.press('Enter');
        await focusOn(page, '#modpack-detail-close');
        await page.keyboard.press('Tab');
        assert.equal((await focused(page)).id, 'modpack-detail-add-btn');
        await page.keyboard.press('Enter');
        await focusOn(page, '#modpack-search-input');
        assert.deepEqual(await focusedControl(page), { id: 'modpack-search-input', shown: true, enabled: true });
        assert.equal(await page.$eval('#add-to-select', (select) => select.value), pack);
        assert.equal((await page.textContent('#browse-modpack-grid')).trim(), 'Recherche pour commencer.');
      }
      assert.deepEqual([page.alerts, page.errors], [[], []]);
    } finally {
      await launcher.close();
    }
  });

  test('"Nouveau modpack" takes the focus to the title field, by keyboard or pointer; "Annuler" or a second press gives it back to the card', async () => {
    const launcher = await startLauncher({ files: modpacksFile([{ id: 'a', title: 'Premier' }]) });
    const { page } = launcher;
    try {
      const ADD = '#installed-modpack-grid .add-modpack-card:not(#curseforge-import-btn)';
      const formShown = () => page.isVisible('#create-modpack-form');
      const pressOn = async (selector, key) => {
        await page.focus(selector);
        await page.keyboard.press(key);
      };
      await page.click('#mods-nav-btn');
      await page.locator(ADD).waitFor();
      const STEPS = [
        { name: 'Enter on the card', act: () => pressOn(ADD, 'Enter'), shown: true, focus: '#new-modpack-title' },
        { name: '"Annuler" by Enter', act: () => pressOn('#new-modpack-cancel-btn', 'Enter'), shown: false, focus: ADD },
        { name: 'a click on the card', act: () => page.click(ADD), shown: true, focus: '#new-modpack-title' },
        { name: 'a second click on the card', act: () => page.click(ADD), shown: false, focus: ADD },
        { name: 'Space on the card', act: () => page.keyboard.press(' '), shown: true, focus: '#new-modpack-title' },
        { name: 'a click on "Annuler"', act: () => page.click('#new-modpack-cancel-btn'), shown: false, focus: ADD },
      ];
      for (const step of STEPS) {
        await step.act();
        await focusOn(page, step.focus);
        assert.equal(await formShown(), step.shown, step.name);
      }
      // Typed at once into the field that has the focus.
      await page.keyboard.press('Enter');
      await focusOn(page, '#new-modpack-title');
      await page.keyboard.type('Tout neuf');
      assert.equal(await page.inputValue('#new-modpack-title'), 'Tout neuf');
    } finally {
      await launcher.close();
    }
  });

  test('after "Créer" by keyboard the focus is on the new modpack\'s card', async () => {
    const launcher = await startLauncherWithVersions({ files: modpacksFile([{ id: 'a', title: 'Premier' }]) });
    const { page } = launcher;
    try {
      // The loaders as a loader service would list them; the modpack itself is made by the core.
      await page.evaluate(() => {
        window.__scriptedAnswers.set('get_loaders_for_version', [{ ok: true, value: ['fabric'] }]);
        window.__scriptedAnswers.set('get_loader_versions', [{ ok: true, value: ['0.15.0'] }]);
      });
      await page.click('#mods-nav-btn');
      await page.click('#installed-modpack-grid .add-modpack-card:not(#curseforge-import-btn)');
      await page.selectOption('#new-modpack-version', '1.20.1');
      await page.waitForFunction(() => !document.getElementById('new-modpack-loader').disabled);
      await page.selectOption('#new-modpack-loader', 'fabric');
      await page.waitForFunction(() => !document.getElementById('new-modpack-loader-version').disabled);
      await page.fill('#new-modpack-title', 'Tout neuf');
      await page.focus('#new-modpack-create-btn');
      await page.keyboard.press('Enter');
      await page.locator('#installed-modpack-grid .modpack-card-title', { hasText: 'Tout neuf' }).waitFor();
      await page.waitForFunction(() => document.activeElement?.closest('.modpack-card')?.querySelector('.modpack-card-title')?.textContent === 'Tout neuf');
      assert.equal(await page.isHidden('#create-modpack-form'), true);
      assert.equal(await page.evaluate(() => document.activeElement.checkVisibility()), true);
    } finally {
      await launcher.close();
    }
  });

  test('a button disabled while it works has the focus again when it is enabled', async () => {
    const launcher = await startLauncherWithVersions({ files: modpacksFile([{ id: 'a', title: 'Premier' }]) });
    const { page } = launcher;
    try {
      await launcher.invoke('create_offline_profile', { username: 'Alex' });
      const CASES = [
        {
          button: '#play-btn',
          command: 'launch_game',
          open: async () => {
            await page.click('#version-dropdown-btn');
            await page.click('#version-list .version-row >> nth=0');
          },
        },
        {
          button: '#velmora-publish-btn',
          command: 'publish_velmora_modpack',
          open: async () => {
            await page.click('#mods-nav-btn');
            await page.click('.subnav-btn[data-modstab="velmora"]');
            await page.waitForFunction(() => document.getElementById('velmora-publish-select').options.length === 2);
            await page.selectOption('#velmora-publish-select', 'a');
          },
        },
      ];
      for (const { button, command, open } of CASES) {
        await open();
        await page.evaluate((name) => window.__scriptedAnswers.set(name, [{ hold: name }]), command);
        await page.focus(button);
        await page.keyboard.press('Enter');
        await page.waitForFunction((name) => window.__heldCalls[name], command);
        assert.equal(await page.isDisabled(button), true, button);
        await page.evaluate((name) => window.__heldCalls[name]({ ok: false, error: 'échec voulu' }), command);
        await page.waitForFunction((selector) => !document.querySelector(selector).disabled, button);
        await page.waitForFunction((selector) => document.activeElement === document.querySelector(selector), button);
        assert.deepEqual(await focusedControl(page), { id: button.slice(1), shown: true, enabled: true }, button);
      }
    } finally {
      await launcher.close();
    }
  });
});
