// The page's frame: its state at load, the navigation marks, the profile chip,
// the background theme per mode and loader, literal texts, and no storage.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from './support/fake_services.mjs';
import { closeChromium, modpacksFile, readText, startLauncher } from './support/launcher.mjs';

after(closeChromium);

const MARKUP = '<img src=x onerror=alert(1)>';

const THEME_PACKS = [
  { id: 'p-fabric', title: 'Tisserand', loader: 'fabric', loader_version: '0.15.0' },
  { id: 'p-quilt', title: 'Courtepointe', loader: 'quilt', loader_version: '0.20.0' },
  { id: 'p-forge', title: 'Forgeron', loader: 'forge', loader_version: '47.2.0' },
  { id: 'p-neoforge', title: 'Néo', loader: 'neoforge', loader_version: '20.4.1' },
  { id: 'p-other', title: 'Autre', loader: 'inconnu', loader_version: '1' },
  { id: 'p-markup', title: MARKUP, loader: 'fabric', loader_version: '0.15.0' },
  { id: 'p-icon', title: 'Icône', loader: 'forge', icon_url: 'http://127.0.0.1:9/icon"\\\n.png' },
];

describe('page frame', () => {
  let mirror;
  let launcher;
  let page;

  before(async () => {
    mirror = await new FakeService().start();
    mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
    launcher = await startLauncher({ services: { game_meta: mirror.url }, files: modpacksFile(THEME_PACKS) });
    page = launcher.page;
  });

  after(async () => {
    await launcher?.close();
    await mirror?.stop();
  });

  test('at load: Home in Vanilla mode, nothing chosen, no nav mark, no profile', async () => {
    await page.locator('#version-list .version-row').first().waitFor({ state: 'attached' });
    // The chip keeps the page's own title until the core has said who is active.
    await page.waitForFunction(() => document.getElementById('active-profile-chip').title !== 'Voir mon profil');
    const state = await page.evaluate(() => {
      const hidden = (id) => document.getElementById(id).classList.contains('hidden');
      return {
        views: ['view-home', 'view-profiles', 'view-mods', 'view-settings'].map(hidden),
        activeModes: [...document.querySelectorAll('.mode-icon-btn.active')].map((b) => b.dataset.mode),
        activeNav: document.querySelectorAll('.nav-btn.active').length,
        mode: document.getElementById('global-bg').dataset.mode,
        theme: document.getElementById('global-bg').dataset.theme ?? null,
        playDisabled: document.getElementById('play-btn').disabled,
        popoverHidden: hidden('version-popover'),
        overlayHidden: hidden('modpack-detail-overlay'),
        chipTitle: document.getElementById('active-profile-chip').title,
        online: document.getElementById('active-profile-status').classList.contains('online'),
        title: document.title,
        lang: document.documentElement.lang,
      };
    });
    assert.deepEqual(state, {
      views: [false, true, true, true],
      activeModes: ['vanilla'],
      activeNav: 0,
      mode: 'vanilla',
      theme: null,
      playDisabled: true,
      popoverHidden: true,
      overlayHidden: true,
      chipTitle: 'Aucun profil actif — clique pour en créer un',
      online: false,
      title: 'Velmora Launcher',
      lang: 'fr',
    });
    assert.deepEqual(
      await readText(page, [
        'play-btn',
        'hero-tag',
        'hero-title',
        'hero-desc',
        'version-dropdown-label',
        'active-profile-avatar',
        'brand-name',
        'brand-version',
      ]),
      {
        'play-btn': 'Sélectionne une version',
        'hero-tag': 'VANILLA',
        'hero-title': 'Minecraft',
        'hero-desc': 'Choisis une version pour commencer.',
        'version-dropdown-label': 'Choisir une version',
        'active-profile-avatar': '?',
        'brand-name': 'Velmora Launcher',
        'brand-version': 'v0.1',
      },
    );
    assert.deepEqual(page.errors, []);
  });

  test('navigation marks only the shown view’s button; a mode button shows Home unmarked', async () => {
    const marks = () =>
      page.evaluate(() => ({
        nav: [...document.querySelectorAll('.nav-btn.active')].map((b) => b.dataset.view),
        shown: [...document.querySelectorAll('.view:not(.hidden)')].map((v) => v.id),
      }));
    await page.click('.nav-btn[data-view="settings"]');
    assert.deepEqual(await marks(), { nav: ['settings'], shown: ['view-settings'] });
    await page.click('#mods-nav-btn');
    assert.deepEqual(await marks(), { nav: ['mods'], shown: ['view-mods'] });
    await page.click('.mode-icon-btn[data-mode="vanilla"]');
    assert.deepEqual(await marks(), { nav: [], shown: ['view-home'] });
  });

  test('the profile chip opens Profiles and reloads its cards', async () => {
    await launcher.invoke('create_offline_profile', { username: 'Chip' });
    assert.equal(await page.locator('#profile-grid .profile-card').count(), 0);
    await page.click('#active-profile-chip');
    await page.locator('#profile-grid .profile-card .p-name', { hasText: 'Chip' }).waitFor();
    assert.equal(await page.isHidden('#view-home'), true);
    assert.equal(await page.locator('.nav-btn.active').count(), 0);
    await launcher.invoke('delete_profile', { id: (await launcher.invoke('list_profiles'))[0].id });
  });

  // Each theme is told apart by the colours of its pattern in the computed background.
  const THEMES = [
    { pack: 'Tisserand', theme: 'fabric', colours: ['rgb(63, 117, 144)', 'rgb(127, 184, 217)'] },
    { pack: 'Courtepointe', theme: 'quilt', colours: ['rgb(63, 117, 144)', 'rgb(127, 184, 217)'] },
    { pack: 'Forgeron', theme: 'forge', colours: ['rgb(138, 90, 42)', 'rgb(217, 154, 69)'] },
    { pack: 'Néo', theme: 'neoforge', colours: ['rgb(74, 74, 82)', 'rgb(217, 119, 47)'] },
    { pack: 'Autre', theme: 'inconnu', colours: ['rgb(138, 90, 42)', 'rgb(217, 154, 69)'] },
  ];

  test('one background theme per mode and loader', async () => {
    const background = () =>
      page.evaluate(() => {
        const bg = document.getElementById('global-bg');
        return { theme: bg.dataset.theme ?? null, mode: bg.dataset.mode, image: getComputedStyle(bg).backgroundImage };
      });
    await page.click('.mode-icon-btn[data-mode="vanilla"]');
    const vanilla = await background();
    assert.ok(vanilla.image.includes('rgb(58, 138, 74)') && vanilla.image.includes('rgb(94, 203, 117)'), vanilla.image);

    await page.click('.mode-icon-btn[data-mode="modded"]');
    await page.locator('#version-list .version-row').first().waitFor({ state: 'attached' });
    const generic = await background();
    assert.equal(generic.mode, 'modded');
    assert.ok(generic.image.includes('rgb(138, 90, 42)'), generic.image);

    for (const { pack, theme, colours } of THEMES) {
      await page.click('#version-dropdown-btn');
      await page.click(`#version-list .version-row:has-text("${pack}")`);
      const seen = await background();
      assert.equal(seen.theme, theme, pack);
      for (const colour of colours) assert.ok(seen.image.includes(colour), `${pack}: ${seen.image}`);
    }
  });

  test('a modpack icon replaces the theme with the icon under the readability gradient', async () => {
    await page.click('.mode-icon-btn[data-mode="modded"]');
    await page.click('#version-dropdown-btn');
    await page.click('#version-list .version-row:has-text("Icône")');
    const inline = await page.evaluate(() => document.getElementById('global-bg').style.backgroundImage);
    // The address stays one CSS string: its quote, backslash and line feed are escaped.
    assert.ok(inline.includes('url("http://127.0.0.1:9/icon\\"\\\\\\a .png")'), inline);
    assert.ok(inline.startsWith('linear-gradient(90deg, rgba(10, 12, 15, 0.92) 0%'), inline);
    await page.click('#version-dropdown-btn');
    await page.click('#version-list .version-row:has-text("Forgeron")');
    assert.equal(await page.evaluate(() => document.getElementById('global-bg').style.backgroundImage), '');
  });

  test('a title or user name holding markup is shown literally and makes no element', async () => {
    await launcher.invoke('create_offline_profile', { username: MARKUP });
    await page.click('#active-profile-chip');
    // The grid may still show the card of a profile deleted behind the page until it is drawn again.
    await page.locator('#profile-grid .profile-card', { hasText: MARKUP }).click();
    await page.waitForFunction(() => document.getElementById('active-profile-avatar').textContent === '<I');
    await page.click('.mode-icon-btn[data-mode="modded"]');
    await page.click('#version-dropdown-btn');
    await page.click(`#version-list .version-row .version-row-name >> text="${MARKUP}"`);
    const seen = await page.evaluate(() => ({
      card: document.querySelector('#profile-grid .p-name').textContent,
      chip: document.getElementById('active-profile-chip').title,
      home: document.getElementById('home-profile-name').textContent,
      hero: document.getElementById('hero-title').textContent,
      play: document.getElementById('play-btn').textContent,
      // The Mods view shows the modpacks' own icons; nothing else adds an image.
      images: [...document.querySelectorAll('img')].filter((img) => !img.closest('#view-mods')).map((img) => img.getAttribute('src')),
      planted: document.querySelectorAll('img[src="x"], [onerror]').length,
    }));
    assert.deepEqual(seen, {
      card: MARKUP,
      chip: `${MARKUP} (Hors ligne)`,
      home: MARKUP,
      hero: MARKUP,
      play: `Jouer sur ${MARKUP}`,
      images: ['assets/logo.png', 'assets/grass-block.png', 'assets/crafting-table.png'],
      planted: 0,
    });
    assert.deepEqual(page.alerts, []);
  });

  test('nothing is kept in the browser’s storage', async () => {
    await page.click('.nav-btn[data-view="settings"]');
    await page.click('#save-settings-btn');
    const stored = await page.evaluate(() => [localStorage.length, sessionStorage.length]);
    assert.deepEqual(stored, [0, 0]);
    assert.deepEqual(page.errors, []);
  });
});
