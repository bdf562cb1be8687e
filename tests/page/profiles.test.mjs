// The Profiles view: offline creation, activation and deletion with the
// sidebar chip following, and the Microsoft sign-in card with its code.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { FakeService } from './support/fake_services.mjs';
import { closeChromium, startLauncher } from './support/launcher.mjs';

after(closeChromium);

const cards = (page) =>
  page.$$eval('#profile-grid .profile-card', (list) =>
    list.map((card) => ({
      initials: card.querySelector('.avatar-slot').textContent,
      name: card.querySelector('.p-name').textContent,
      badge: card.querySelector('.badge').textContent,
      active: card.classList.contains('active'),
    })),
  );

const chip = (page) =>
  page.evaluate(() => ({
    avatar: document.getElementById('active-profile-avatar').textContent,
    online: document.getElementById('active-profile-status').classList.contains('online'),
    title: document.getElementById('active-profile-chip').title,
    home: [
      document.getElementById('home-avatar-slot').textContent,
      document.getElementById('home-profile-name').textContent,
      document.getElementById('home-profile-kind').textContent,
    ],
  }));

async function createOffline(page, typed) {
  const before = await page.locator('#profile-grid .profile-card').count();
  await page.fill('#offline-username', typed);
  await page.click('#offline-create-btn');
  await page.waitForFunction((n) => document.querySelectorAll('#profile-grid .profile-card').length === n, before + 1);
  await page.waitForFunction(() => document.getElementById('offline-username').value === '');
}

// Waits until the chip shows `avatar` (it is refreshed after each change).
const chipShows = (page, avatar) => page.waitForFunction((a) => document.getElementById('active-profile-avatar').textContent === a, avatar);

// The chip and the grid are refreshed side by side: wait for the grid too.
const gridHolds = (page, n) => page.waitForFunction((count) => document.querySelectorAll('#profile-grid .profile-card').length === count, n);

// Waits until the grid marks only the card named `name` as active.
const activeCardIs = (page, name) =>
  page.waitForFunction((n) => [...document.querySelectorAll('#profile-grid .profile-card.active .p-name')].map((p) => p.textContent).join('|') === n, name);

const focusedElement = (page) =>
  page.evaluate(() => {
    const focused = document.activeElement;
    const card = focused?.closest('.profile-card');
    return { className: focused?.className ?? '', card: card?.querySelector('.p-name').textContent ?? null };
  });

// Tabs from the view's title to the card named `name`.
async function tabToCard(page, name) {
  await page.click('#view-profiles .page-title');
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press('Tab');
    const focused = await focusedElement(page);
    if (focused.card === name && focused.className === 'profile-select') return;
  }
  assert.fail(`Tab never reached the card "${name}"`);
}

const crossOpacity = (page, name) =>
  page.$eval(`#profile-grid .profile-card:has(.p-name:text-is("${name}")) .delete-btn`, (cross) => getComputedStyle(cross).opacity);

describe('Profiles view', () => {
  test('keyboard: Enter in "Pseudo" creates; cards take focus and Enter or Space selects; the focused cross shows', async () => {
    const launcher = await startLauncher();
    const { page } = launcher;
    try {
      await page.click('#active-profile-chip');
      for (const name of ['Alex', 'Steve', 'Zoe']) {
        const before = await page.locator('#profile-grid .profile-card').count();
        await page.fill('#offline-username', name);
        await page.press('#offline-username', 'Enter');
        await gridHolds(page, before + 1);
        await page.waitForFunction(() => document.getElementById('offline-username').value === '');
      }
      await activeCardIs(page, 'Alex');

      // From the view's title, Tab reaches the first card before its cross.
      await tabToCard(page, 'Alex');
      assert.deepEqual(await focusedElement(page), { className: 'profile-select', card: 'Alex' });
      // The card under keyboard focus shows its cross, as under the pointer.
      await page.waitForFunction(() => getComputedStyle(document.querySelector('#profile-grid .profile-card .delete-btn')).opacity === '1');

      const KEYS = [
        { tabs: 2, key: 'Enter', active: 'Steve' },
        { tabs: 2, key: ' ', active: 'Zoe' },
        { tabs: -4, key: 'Enter', active: 'Alex' },
      ];
      for (const { tabs, key, active } of KEYS) {
        for (let i = 0; i < Math.abs(tabs); i++) await page.keyboard.press(tabs > 0 ? 'Tab' : 'Shift+Tab');
        assert.equal((await focusedElement(page)).card, active);
        assert.equal((await focusedElement(page)).className, 'profile-select');
        await page.keyboard.press(key);
        await activeCardIs(page, active);
        await chipShows(page, active.slice(0, 2).toUpperCase());
        // The redrawn grid lost the focus: take the card again by keyboard from the title.
        await tabToCard(page, active);
      }

      // The cross reached by keyboard is shown before Enter deletes with it.
      await page.keyboard.press('Tab');
      assert.deepEqual(await focusedElement(page), { className: 'delete-btn', card: 'Alex' });
      await page.mouse.move(0, 0);
      await page.waitForFunction(() => getComputedStyle(document.activeElement).opacity === '1');
      assert.equal(await crossOpacity(page, 'Steve'), '0', 'crosses of other cards stay hidden');
      await page.keyboard.press('Enter');
      await gridHolds(page, 2);
      assert.deepEqual(
        (await cards(page)).map((c) => c.name),
        ['Steve', 'Zoe'],
      );
      assert.deepEqual(page.errors, []);
    } finally {
      await launcher.close();
    }
  });

  test('offline profiles: creation, activation and deletion, with the chip following', async () => {
    const launcher = await startLauncher();
    const { page } = launcher;
    try {
      await page.click('#active-profile-chip');
      await createOffline(page, '  Steve  ');
      await chipShows(page, 'ST');
      await createOffline(page, 'a');
      assert.deepEqual(await cards(page), [
        { initials: 'ST', name: 'Steve', badge: 'Hors ligne', active: true },
        { initials: 'A', name: 'a', badge: 'Hors ligne', active: false },
      ]);
      assert.deepEqual(await chip(page), { avatar: 'ST', online: true, title: 'Steve (Hors ligne)', home: ['ST', 'Steve', 'Hors ligne'] });

      // Blanks only: nothing is sent, nothing is added.
      const calls = [];
      page.on('request', (request) => calls.push(request.url()));
      await page.fill('#offline-username', '   ');
      await page.click('#offline-create-btn');
      assert.equal((await launcher.invoke('list_profiles')).length, 2);
      assert.ok(!calls.some((url) => url.includes('create_offline_profile')), calls.join(' '));

      await page.click('#profile-grid .profile-card:has(.p-name:text-is("a"))');
      await chipShows(page, 'A');
      // The grid is redrawn after the chip: wait for the card's mark itself.
      await activeCardIs(page, 'a');
      assert.deepEqual(
        (await cards(page)).map((c) => c.active),
        [false, true],
      );
      await screenshot(page, 'page-profiles.png');

      // The cross of the active card deletes it; the store makes the first remaining one active.
      await page.hover('#profile-grid .profile-card:has(.p-name:text-is("a"))');
      await page.click('#profile-grid .profile-card:has(.p-name:text-is("a")) .delete-btn');
      await chipShows(page, 'ST');
      await gridHolds(page, 1);
      assert.deepEqual(await cards(page), [{ initials: 'ST', name: 'Steve', badge: 'Hors ligne', active: true }]);

      await page.hover('#profile-grid .profile-card');
      await page.click('#profile-grid .profile-card .delete-btn');
      await chipShows(page, '?');
      await gridHolds(page, 0);
      assert.deepEqual(await cards(page), []);
      assert.deepEqual(await chip(page), {
        avatar: '?',
        online: false,
        title: 'Aucun profil actif — clique pour en créer un',
        home: ['?', 'Aucun profil', 'Crée-en un dans Profils'],
      });
    } finally {
      await launcher.close();
    }
  });

  describe('Microsoft sign-in', () => {
    let identity;
    let launcher;
    let page;
    const attempts = new Map(); // device code → { release(reply) }

    before(async () => {
      identity = await new FakeService().start();
      let issued = 0;
      identity.on('POST', '/consumers/oauth2/v2.0/devicecode', () => {
        issued += 1;
        return {
          body: JSON.stringify({
            device_code: `device-${issued}`,
            user_code: `CODE-${issued}`,
            verification_uri: `${identity.url}/link`,
            interval: 0,
            expires_in: 900,
          }),
        };
      });
      // Each device code's token request waits until the test decides its end.
      identity.on('POST', '/consumers/oauth2/v2.0/token', (request) => {
        const device = new URLSearchParams(request.body).get('device_code');
        return new Promise((resolve) => attempts.get(device).resolve(resolve));
      });
      identity.on('POST', '/user/authenticate', () => ({ body: JSON.stringify({ Token: 'xbl-token', DisplayClaims: { xui: [{ uhs: 'hash' }] } }) }));
      identity.on('POST', '/xsts/authorize', () => ({ body: JSON.stringify({ Token: 'xsts-token', DisplayClaims: { xui: [{ uhs: 'hash' }] } }) }));
      identity.on('POST', '/authentication/login_with_xbox', () => ({ body: JSON.stringify({ access_token: 'game-token' }) }));
      identity.on('GET', '/minecraft/profile', () => ({ body: JSON.stringify({ id: '0123456789abcdef0123456789abcdef', name: 'Notch_MS' }) }));
      launcher = await startLauncher({
        services: {
          microsoft_login: identity.url,
          xbox_user_auth: identity.url,
          xbox_xsts: identity.url,
          minecraft_services: identity.url,
          microsoft_client_id: 'test-client',
        },
      });
      page = launcher.page;
      await page.click('#active-profile-chip');
    });

    after(async () => {
      await launcher?.close();
      await identity?.stop();
    });

    // The token request for `device` once it arrives: answer it with `reply`.
    function tokenRequest(device) {
      let answer;
      const arrived = new Promise((resolve) => {
        answer = resolve;
      });
      attempts.set(device, { resolve: answer });
      return arrived;
    }

    const codeBox = () =>
      page.evaluate(() => ({
        hidden: document.getElementById('ms-code-box').classList.contains('hidden'),
        url: document.getElementById('ms-verif-url').textContent,
        code: document.getElementById('ms-user-code').textContent,
      }));

    test('the code is shown while the sign-in runs; success adds a "Microsoft" card', async () => {
      assert.equal((await codeBox()).hidden, true);
      const token = tokenRequest('device-1');
      await page.click('#ms-login-btn');
      const answer = await token;
      assert.deepEqual(await codeBox(), { hidden: false, url: `${identity.url}/link`, code: 'CODE-1' });
      answer({ body: JSON.stringify({ access_token: 'ms-token' }) });
      await page.locator('#profile-grid .profile-card .p-name', { hasText: 'Notch_MS' }).waitFor();
      await page.waitForFunction(() => document.getElementById('ms-code-box').classList.contains('hidden'));
      assert.deepEqual(await cards(page), [{ initials: 'NO', name: 'Notch_MS', badge: 'Microsoft', active: true }]);
      await chipShows(page, 'NO');
      assert.equal((await chip(page)).title, 'Notch_MS (Microsoft)');
    });

    test('an older attempt that fails does not hide the newer code', async () => {
      const first = tokenRequest('device-2');
      await page.click('#ms-login-btn');
      const answerFirst = await first;
      const second = tokenRequest('device-3');
      await page.click('#ms-login-btn');
      const answerSecond = await second;
      assert.equal((await codeBox()).code, 'CODE-3');

      const alerted = page.waitForEvent('dialog');
      answerFirst({ status: 400, body: JSON.stringify({ error: 'expired_token' }) });
      const dialog = await alerted;
      assert.match(dialog.message(), /^Connexion échouée : .+/);
      assert.deepEqual(await codeBox(), { hidden: false, url: `${identity.url}/link`, code: 'CODE-3' });

      answerSecond({ status: 400, body: JSON.stringify({ error: 'access_denied' }) });
      await page.waitForFunction(() => document.getElementById('ms-code-box').classList.contains('hidden'));
      assert.equal(page.alerts.length, 2);
      assert.match(page.alerts[1], /^Connexion échouée : .+/);
    });
  });
});
