// The Home view: the version list with its filters and search, the hero and
// cards that follow the choice, the Modded list, and the play button through a
// real launch of a fake game.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { buildFakeGameJar, serveGame } from './support/fake_game.mjs';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from './support/fake_services.mjs';
import { gameSettingsFile } from './support/game_settings.mjs';
import { closeChromium, modpacksFile, readText, startLauncher } from './support/launcher.mjs';

after(closeChromium);

const rowNames = (page) => page.$$eval('#version-list .version-row .version-row-name', (rows) => rows.map((r) => r.textContent));
const listLine = (page) => page.$eval('#version-list', (list) => list.textContent);

async function chooseVersion(page, id) {
  if (await page.isHidden('#version-popover')) await page.click('#version-dropdown-btn');
  await page.click(`#version-list .version-row .version-row-name >> text="${id}"`);
}

// What the play button showed, in order, since the page loaded.
const playButtonHistory = (page) => page.evaluate(() => window.__playButton);

// Waits for the launch_game call the page makes and for its answer.
const launchAnswer = (page) => page.waitForResponse((response) => response.url().includes('/invoke?name=launch_game'), { timeout: 120_000 });

describe('Home view', () => {
  let mirror;
  let clientJar;

  before(async () => {
    clientJar = buildFakeGameJar();
    mirror = await new FakeService().start();
    mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
    serveGame(mirror, '1.20.1', clientJar);
  });

  after(async () => {
    await mirror?.stop();
  });

  const services = () => ({ game_meta: mirror.url, game_assets: mirror.url, game_libraries: mirror.url, java_roots: ['/usr/lib/jvm'] });

  describe('version list', () => {
    let launcher;
    let page;
    before(async () => {
      launcher = await startLauncher({ services: services() });
      page = launcher.page;
      await page.click('#version-dropdown-btn');
      await page.locator('#version-list .version-row').first().waitFor();
    });
    after(async () => launcher?.close());

    const CASES = [
      { filter: 'all', search: '', rows: VERSION_ENTRIES.map(([id]) => id) },
      { filter: 'release', search: '', rows: ['1.20.1', '1.19.4'] },
      { filter: 'snapshot', search: '', rows: ['23w31a', '1.20-pre1', '22w45a'] },
      { filter: 'snapshot', search: 'w', rows: ['23w31a', '22w45a'] },
      { filter: 'snapshot', search: 'W', rows: ['23w31a', '22w45a'] },
      { filter: 'all', search: '1.20', rows: ['1.20.1', '1.20-pre1'] },
      { filter: 'release', search: 'pre', rows: [] },
    ];
    for (const { filter, search, rows } of CASES) {
      test(`filter ${filter}, search "${search}"`, async () => {
        await page.click(`#version-filters .chip[data-filter="${filter}"]`);
        await page.fill('#version-search', search);
        assert.deepEqual(await rowNames(page), rows);
        if (rows.length === 0) assert.equal(await listLine(page), 'Aucune version ne correspond.');
        const marked = await page.$$eval('#version-filters .chip.active', (chips) => chips.map((c) => c.dataset.filter));
        assert.deepEqual(marked, [filter]);
      });
    }

    test('old alpha and beta builds show only under "Toutes"', async () => {
      await page.fill('#version-search', '');
      for (const filter of ['release', 'snapshot']) {
        await page.click(`#version-filters .chip[data-filter="${filter}"]`);
        const names = await rowNames(page);
        assert.ok(!names.includes('b1.7.3') && !names.includes('a1.0.4'), filter);
      }
      await page.click('#version-filters .chip[data-filter="all"]');
      assert.ok((await rowNames(page)).includes('a1.0.4'));
    });

    test('choosing a version updates the hero, the card, the dropdown and the button', async () => {
      await chooseVersion(page, '1.20.1');
      assert.deepEqual(await readText(page, ['hero-title', 'hero-desc', 'version-dropdown-label', 'version-info-text', 'play-btn']), {
        'hero-title': '1.20.1',
        'hero-desc': 'Prêt à lancer en solo, LAN ou serveur.',
        'version-dropdown-label': '1.20.1',
        'version-info-text': '1.20.1 — release — sortie le 12/06/2023',
        'play-btn': 'Jouer en 1.20.1',
      });
      assert.equal(await page.isEnabled('#play-btn'), true);
      assert.equal(await page.isHidden('#version-popover'), true);
      assert.equal(await page.$eval('#version-dropdown-btn', (b) => b.classList.contains('has-selection')), true);
      // Shown in capitals, kept in its own case.
      assert.equal(await page.$eval('#hero-title', (h) => getComputedStyle(h).textTransform), 'uppercase');
      await page.click('#version-dropdown-btn');
      assert.deepEqual(await page.$$eval('#version-list .version-row.selected .version-row-name', (r) => r.map((x) => x.textContent)), ['1.20.1']);
      await page.click('#bottom-cards');
      assert.equal(await page.isHidden('#version-popover'), true, 'a click outside closes the popover');
      await screenshot(page, 'page-home.png');
    });

    // The popover's box, its chips' and the window's, and whether its list scrolls.
    const popoverFit = () =>
      page.evaluate(() => {
        const box = (element) => {
          const r = element.getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
        };
        const list = document.getElementById('version-list');
        return {
          popover: box(document.getElementById('version-popover')),
          chips: [...document.querySelectorAll('#version-filters .chip')].map(box),
          search: box(document.getElementById('version-search')),
          list: box(list),
          scrolls: list.scrollHeight > list.clientHeight,
          window: { width: window.innerWidth, height: window.innerHeight },
        };
      });

    const inside = (inner, outer) => inner.top >= outer.top && inner.bottom <= outer.bottom && inner.left >= outer.left && inner.right <= outer.right;

    // The default window, then shorter ones where the popover must shrink and its list scroll.
    const SIZES = [
      { width: 900, height: 600, scrolls: null },
      { width: 900, height: 480, scrolls: true },
      { width: 900, height: 400, scrolls: true },
    ];
    for (const { width, height, scrolls } of SIZES) {
      test(`at ${width}x${height} the popover with its chips fits in the window; Escape closes it`, async () => {
        await page.setViewportSize({ width, height });
        try {
          if (await page.isVisible('#version-popover')) await page.keyboard.press('Escape');
          await page.click('#version-dropdown-btn');
          await page.click('#version-filters .chip[data-filter="all"]');
          await page.fill('#version-search', '');
          assert.equal(await page.locator('#version-list .version-row').count(), VERSION_ENTRIES.length);
          const fit = await popoverFit();
          const screen = { top: 0, left: 0, bottom: fit.window.height, right: fit.window.width };
          assert.ok(inside(fit.popover, screen), JSON.stringify(fit));
          for (const part of [...fit.chips, fit.search, fit.list]) assert.ok(inside(part, fit.popover), JSON.stringify(fit));
          assert.ok(fit.list.bottom - fit.list.top >= 60, `the list keeps room for rows: ${JSON.stringify(fit)}`);
          if (scrolls !== null) assert.equal(fit.scrolls, scrolls, JSON.stringify(fit));
          if (width === 900 && height === 600) await screenshot(page, 'page-home-popover.png');
          // The last version can be reached in the list.
          await page.locator('#version-list .version-row').last().scrollIntoViewIfNeeded();
          const last = await page.$eval('#version-list .version-row:last-child', (row) => row.getBoundingClientRect().bottom);
          assert.ok(last <= fit.list.bottom + 1, `${last} under ${fit.list.bottom}`);

          await page.keyboard.press('Escape');
          assert.equal(await page.isHidden('#version-popover'), true);
          assert.equal(await page.evaluate(() => document.activeElement.id), 'version-dropdown-btn');
        } finally {
          await page.setViewportSize({ width: 900, height: 600 });
        }
      });
    }

    test('Modded and back to Vanilla reuses the fetched versions and keeps the search', async () => {
      await page.click('#version-dropdown-btn');
      await page.fill('#version-search', '19');
      const fetched = mirror.count('GET', MANIFEST_PATH);
      await page.click('.mode-icon-btn[data-mode="modded"]');
      await page.locator('#version-list .loading-text', { hasText: 'Aucun modpack' }).waitFor({ state: 'attached' });
      assert.equal(await page.isHidden('#version-filters'), true);
      assert.equal(await page.getAttribute('#version-search', 'placeholder'), 'Rechercher un modpack installé...');
      assert.deepEqual(await readText(page, ['play-btn', 'hero-tag', 'hero-title']), {
        'play-btn': 'Sélectionne un modpack',
        'hero-tag': 'MODDÉ',
        'hero-title': 'Minecraft moddé',
      });
      await page.click('.mode-icon-btn[data-mode="vanilla"]');
      assert.deepEqual(await rowNames(page), ['1.19.4']);
      assert.equal(await page.inputValue('#version-search'), '19');
      assert.equal(mirror.count('GET', MANIFEST_PATH), fetched);
      assert.deepEqual(await readText(page, ['play-btn', 'hero-title']), { 'play-btn': 'Sélectionne une version', 'hero-title': 'Minecraft' });
    });
  });

  test('a failed version list shows the core’s text in the list', async () => {
    const dead = await new FakeService().start();
    const deadUrl = dead.url;
    await dead.stop();
    const launcher = await startLauncher({ services: { game_meta: deadUrl } });
    try {
      const line = launcher.page.locator('#version-list .loading-text', { hasText: 'Impossible' });
      await line.waitFor({ state: 'attached' });
      const text = await line.textContent();
      assert.match(text, /^Impossible de récupérer les versions \(erreur réseau: .+\)\. Vérifie ta connexion\.$/);
      assert.ok(text.includes(deadUrl), text);
      // The long address wraps inside the popover instead of running out of it.
      await launcher.page.click('#version-dropdown-btn');
      const sizes = await line.evaluate((element) => {
        const list = document.getElementById('version-list').getBoundingClientRect();
        const box = element.getBoundingClientRect();
        return { scroll: element.scrollWidth, client: element.clientWidth, right: box.right, listRight: list.right, height: box.height };
      });
      assert.ok(sizes.scroll <= sizes.client && sizes.right <= sizes.listRight + 0.5, JSON.stringify(sizes));
      assert.ok(sizes.height > 40, `wrapped on several lines: ${JSON.stringify(sizes)}`);
    } finally {
      await launcher.close();
    }
  });

  test('Modded list: loader lines with and without a loader version', async () => {
    const launcher = await startLauncher({
      services: services(),
      files: modpacksFile([
        { id: 'a', title: 'Avec version', loader: 'fabric', loader_version: '0.15.0', version_number: '2.1' },
        { id: 'b', title: 'Sans version', loader: 'forge', loader_version: null },
      ]),
    });
    const { page } = launcher;
    try {
      await page.click('.mode-icon-btn[data-mode="modded"]');
      await page.click('#version-dropdown-btn');
      await page.locator('#version-list .version-row').first().waitFor();
      const CASES = [
        ['Avec version', 'fabric 0.15.0 — MC 1.20.1', 'Avec version — v2.1 — fabric 0.15.0 — MC 1.20.1'],
        ['Sans version', 'forge — MC 1.20.1', 'Sans version — v1.0.0 — forge — MC 1.20.1'],
      ];
      for (const [title, line, info] of CASES) {
        await chooseVersion(page, title);
        assert.deepEqual(await readText(page, ['hero-title', 'hero-desc', 'version-info-text', 'play-btn']), {
          'hero-title': title,
          'hero-desc': line,
          'version-info-text': info,
          'play-btn': `Jouer sur ${title}`,
        });
      }
      await page.click('#version-dropdown-btn');
      await page.fill('#version-search', 'zzz');
      assert.equal(await listLine(page), 'Aucun modpack ne correspond.');
    } finally {
      await launcher.close();
    }
  });

  describe('play', () => {
    let launcher;
    let page;
    before(async () => {
      launcher = await startLauncher({ services: services(), files: (home) => gameSettingsFile(home.data) });
      page = launcher.page;
      await page.locator('#version-list .version-row').first().waitFor({ state: 'attached' });
    });
    after(async () => launcher?.close());

    test('without an active profile the play button asks for one', async () => {
      await chooseVersion(page, '1.20.1');
      const alerted = page.waitForEvent('dialog');
      await page.click('#play-btn');
      await alerted;
      assert.deepEqual(page.alerts, ["Crée ou sélectionne d'abord un profil dans l'onglet Profils."]);
      page.alerts.length = 0;
    });

    test('play shows "Préparation...", then the progress texts, and ends enabled; the game gets the profile', async () => {
      await launcher.invoke('create_offline_profile', { username: 'Steve' });
      // Hold the launch at its manifest request, to see the button's state meanwhile.
      const held = mirror.hold('GET', MANIFEST_PATH, () => ({ body: JSON.stringify(versionManifest(mirror, VERSION_ENTRIES)) }));
      try {
        await chooseVersion(page, '1.20.1');
        const seenBefore = (await playButtonHistory(page)).length;
        const answered = launchAnswer(page);
        await page.click('#play-btn');
        await held.reached;
        assert.equal(await page.isDisabled('#play-btn'), true);
        held.release();
        const answer = await (await answered).json();
        assert.equal(answer.ok, true);
        assert.equal(answer.value, null);
        await page.waitForFunction(() => !document.getElementById('play-btn').disabled);
        assert.equal(await page.textContent('#play-btn'), 'Jouer en 1.20.1');

        const entries = (await playButtonHistory(page)).slice(seenBefore);
        const during = entries.map((entry) => entry.text);
        const shown = during.filter((text, i) => text !== during[i - 1]);
        assert.equal(shown[0], 'Préparation...', JSON.stringify(shown));
        assert.ok(entries.filter((entry) => entry.text === 'Préparation...').every((entry) => entry.disabled));
        for (const expected of ['Téléchargement du client...', "Recherche d'une installation Java 17..."]) {
          assert.ok(shown.includes(expected), `${expected} in ${JSON.stringify(shown)}`);
        }
        assert.ok(shown.indexOf('Préparation...') < shown.indexOf('Téléchargement du client...'));
        assert.ok(shown.indexOf('Téléchargement du client...') < shown.indexOf("Recherche d'une installation Java 17..."));
        assert.equal(shown.at(-1), 'Jouer en 1.20.1');
      } finally {
        held.release();
        mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
      }
      // The game's output is copied into the log as it comes; wait for the line.
      const log = await fileHolding(join(launcher.home.data, 'game', 'java-stdout.log'), 'fake game started');
      assert.match(log, /--username Steve\b/);
      assert.deepEqual(page.alerts, []);
    });

    test('a progress text keeps the button’s look and height; a long one is cut and shown whole in the tooltip, a short one has none', async () => {
      const look = () =>
        page.$eval('#play-btn', (button) => {
          const label = button.querySelector('.play-btn-label') ?? button;
          for (const animation of button.getAnimations()) animation.finish();
          const style = getComputedStyle(button);
          return {
            height: button.getBoundingClientRect().height,
            background: style.backgroundColor,
            color: style.color,
            cut: label.scrollHeight > label.clientHeight + 1 || label.scrollWidth > label.clientWidth,
            title: button.title,
          };
        });
      if (!(await launcher.invoke('get_active_profile'))) await launcher.invoke('create_offline_profile', { username: 'Steve' });
      await chooseVersion(page, '1.20.1');
      await page.mouse.move(0, 0);
      const idle = await look();
      const held = mirror.hold('GET', MANIFEST_PATH, () => ({ body: JSON.stringify(versionManifest(mirror, VERSION_ENTRIES)) }));
      try {
        const answered = launchAnswer(page);
        await page.click('#play-btn');
        await page.mouse.move(0, 0);
        await held.reached;
        assert.equal(await page.isDisabled('#play-btn'), true);
        // The core's own text while it waits for the manifest (sent before the request), then longer ones.
        await page.waitForFunction(() => !['Préparation...', 'Jouer en 1.20.1'].includes(document.getElementById('play-btn').textContent));
        const shownNow = await page.textContent('#play-btn');
        const CASES = [
          { text: shownNow, cut: false },
          { text: 'Téléchargement des bibliothèques (12/60)...', cut: false },
          { text: 'Téléchargement des bibliothèques et des ressources du jeu (3 812 sur 4 061 fichiers, 312 Mo sur 384 Mo)...', cut: true },
          { text: 'Téléchargement_d_un_seul_mot_très_long_sans_aucune_espace_pour_couper_la_ligne_du_bouton_de_jeu', cut: true },
        ];
        for (const { text, cut } of CASES) {
          if (text !== shownNow) await page.evaluate((t) => window.__deliverEvent('download-progress', t), text);
          assert.equal(await page.textContent('#play-btn'), text);
          // Same height and white text as the idle button, on a deeper violet (not the grey of a disabled one).
          const busy = await look();
          assert.deepEqual(
            { height: busy.height, background: busy.background, color: busy.color, cut: busy.cut, title: busy.title },
            { height: idle.height, background: 'rgb(95, 63, 184)', color: idle.color, cut, title: cut ? text : '' },
            text,
          );
        }
        held.release();
        await answered;
        await page.waitForFunction(() => !document.getElementById('play-btn').disabled);
        assert.deepEqual(await look(), idle);
      } finally {
        held.release();
        mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
      }
    });

    test('a failed launch shows the core’s text in an alert and gives the button back', async () => {
      await chooseVersion(page, '1.19.4'); // listed, but the mirror has no document for it
      const answered = launchAnswer(page);
      await page.click('#play-btn');
      const answer = await (await answered).json();
      assert.equal(answer.ok, false);
      await page.waitForFunction(() => !document.getElementById('play-btn').disabled);
      assert.deepEqual(page.alerts, [`Erreur au lancement : ${answer.error}`]);
      assert.match(answer.error, /^erreur réseau: /);
      assert.equal(await page.textContent('#play-btn'), 'Jouer en 1.19.4');
      page.alerts.length = 0;
    });

    test('a launch that ends after the player changed mode leaves the button with the new mode', async () => {
      const held = mirror.hold('GET', MANIFEST_PATH, () => ({ body: JSON.stringify(versionManifest(mirror, VERSION_ENTRIES)) }));
      try {
        await chooseVersion(page, '1.20.1');
        var seenBefore = (await playButtonHistory(page)).length;
        const answered = launchAnswer(page);
        await page.click('#play-btn');
        await held.reached;
        await page.click('.mode-icon-btn[data-mode="modded"]');
        held.release();
        await answered;
      } finally {
        held.release();
        mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
      }
      // The launch's last progress text, then what the button shows once the launch has ended.
      await page.waitForFunction((from) => {
        const texts = window.__playButton.slice(from).map((entry) => entry.text);
        const last = texts.lastIndexOf("Recherche d'une installation Java 17...");
        return last >= 0 && texts.length > last + 1;
      }, seenBefore);
      assert.deepEqual(await page.evaluate(() => [document.getElementById('play-btn').textContent, document.getElementById('play-btn').disabled]), [
        'Sélectionne un modpack',
        true,
      ]);
    });
  });
});

// The file's text once it holds `marker`.
async function fileHolding(path, marker) {
  for (;;) {
    let text = '';
    try {
      text = readFileSync(path, 'utf8');
    } catch {}
    if (text.includes(marker)) return text;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
