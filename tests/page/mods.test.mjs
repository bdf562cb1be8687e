// The Mods view: its sub-tabs, the installed modpack cards with deletion, the
// detail overlay with its item cards, badges and removal, the browse panels'
// gating and failure lines, and outside texts shown literally everywhere.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { sourceDir } from './support/bridge.mjs';
import { screenshot } from './support/browser.mjs';
import { fabricLoaderList } from './support/fake_game.mjs';
import { CURSEFORGE_KEY, curseforgeFile, curseforgeHit } from './support/fake_curseforge.mjs';
import { FakeGitHub } from './support/fake_github.mjs';
import { modrinthHit, modrinthPack, modrinthVersion } from './support/fake_modrinth.mjs';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from './support/fake_services.mjs';
import { zipArchive } from './support/zip.mjs';
import { closeChromium, contentItem, modpacksFile, readText, startLauncher } from './support/launcher.mjs';

after(closeChromium);

const MARKUP = '<img src=x onerror=alert(1)>';

const shownTab = (page) =>
  page.evaluate(() => ({
    marked: [...document.querySelectorAll('.subnav-btn.active')].map((b) => b.dataset.modstab),
    shown: [...document.querySelectorAll('.mods-tab')].filter((t) => !t.classList.contains('hidden')).map((t) => t.id),
  }));

const installedCards = (page) =>
  page.$$eval('#installed-modpack-grid .installed-modpack-card', (cards) =>
    cards.map((card) => ({
      title: card.querySelector('.modpack-card-title').textContent,
      meta: card.querySelector('.modpack-card-meta').textContent,
      count: card.querySelector('.modpack-card-count').textContent,
      icon: card.querySelector('img.modpack-card-icon')?.getAttribute('src') ?? null,
    })),
  );

async function openMods(page) {
  await page.click('#mods-nav-btn');
  await page.locator('#installed-modpack-grid #curseforge-import-btn').waitFor({ state: 'attached' });
}

// The images of the page apart from its own three, and every element made from an outside text.
const foreignElements = (page) =>
  page.evaluate(() => ({
    images: [...document.querySelectorAll('img')].map((img) => img.getAttribute('src')).filter((src) => !src.startsWith('assets/')),
    planted: document.querySelectorAll('img[src="x"], [onerror]').length,
  }));

describe('Mods view', () => {
  test('sub-tabs: one shown at a time, and the wrench reopens the last one', async () => {
    const launcher = await startLauncher();
    const { page } = launcher;
    try {
      await openMods(page);
      assert.deepEqual(await shownTab(page), { marked: ['installed'], shown: ['mods-tab-installed'] });
      const TABS = [
        ['modrinth', 'mods-tab-modrinth'],
        ['curseforge', 'mods-tab-curseforge'],
        ['velmora', 'mods-tab-velmora'],
        ['installed', 'mods-tab-installed'],
        ['curseforge', 'mods-tab-curseforge'],
      ];
      for (const [tab, id] of TABS) {
        await page.click(`.subnav-btn[data-modstab="${tab}"]`);
        assert.deepEqual(await shownTab(page), { marked: [tab], shown: [id] });
        if (tab !== 'installed') await screenshot(page, `page-mods-tab-${tab}.png`);
      }
      await page.click('.nav-btn[data-view="settings"]');
      await page.click('#mods-nav-btn');
      assert.deepEqual(await shownTab(page), { marked: ['curseforge'], shown: ['mods-tab-curseforge'] });

      const panels = await page.evaluate(() => {
        const options = (id) => [...document.getElementById(id).options].map((o) => [o.value, o.textContent]);
        return {
          modrinth: options('content-type-select'),
          curseforge: options('content-type-select-cf'),
          placeholders: ['modpack-search-input', 'modpack-search-input-cf', 'modpack-search-input-velmora'].map(
            (id) => document.getElementById(id).placeholder,
          ),
          rows: ['add-to-row', 'add-to-row-cf'].map((id) => document.getElementById(id).classList.contains('hidden')),
          grids: ['browse-modpack-grid', 'browse-modpack-grid-cf', 'browse-modpack-grid-velmora'].map((id) => document.getElementById(id).textContent.trim()),
          publish: [document.getElementById('velmora-publish-btn').disabled, document.getElementById('velmora-publish-btn').textContent],
          status: document.getElementById('velmora-publish-status').classList.contains('hidden'),
        };
      });
      assert.deepEqual(panels, {
        modrinth: [
          ['modpack', 'Modpacks'],
          ['mod', 'Mods'],
          ['resourcepack', 'Resource Packs'],
          ['datapack', 'Data Packs'],
          ['shader', 'Shaders'],
        ],
        curseforge: [
          ['modpack', 'Modpacks'],
          ['mod', 'Mods'],
          ['resourcepack', 'Resource Packs'],
        ],
        placeholders: ['Rechercher un modpack sur Modrinth...', 'Rechercher un modpack sur CurseForge...', 'Rechercher un modpack publié sur Velmora...'],
        rows: [true, true],
        grids: ['Recherche un modpack pour commencer.', 'Recherche un modpack pour commencer.', 'Recherche un modpack pour commencer.'],
        publish: [true, 'Publier sur Velmora'],
        status: true,
      });
      assert.deepEqual(page.errors, []);
    } finally {
      await launcher.close();
    }
  });

  describe('installed modpacks', () => {
    let launcher;
    let page;
    let folders;

    let icons;
    // An icon that loads, and one whose address answers nothing: it falls back to the placeholder.
    const iconUrl = () => `${icons.url}/icon.png`;
    const PACKS = () => [
      {
        id: 'm1',
        title: 'Tisserand',
        loader: 'fabric',
        loader_version: '0.15.0',
        icon_url: iconUrl(),
        items: [
          contentItem({
            id: 'i1',
            title: 'Sodium',
            project_type: 'mod',
            client_side: 'required',
            server_side: 'unsupported',
            version_number: '0.5.3',
            filename: 'sodium.jar',
            source: 'modrinth',
            description: 'Rendu plus rapide',
          }),
          contentItem({
            id: 'i2',
            title: 'Lithium',
            project_type: 'mod',
            client_side: 'optional',
            server_side: 'required',
            version_number: '0.11',
            filename: 'lithium.jar',
            source: 'curseforge',
          }),
          contentItem({
            id: 'i3',
            title: 'Serveur seul',
            project_type: 'mod',
            client_side: 'unsupported',
            server_side: 'required',
            filename: 'serveur.jar',
            source: 'modrinth',
          }),
          contentItem({ id: 'i4', title: 'Inconnu', project_type: 'mod', client_side: null, server_side: null, filename: 'inconnu.jar', source: 'velmora' }),
          contentItem({
            id: 'i5',
            title: 'Aucun côté',
            project_type: 'mod',
            client_side: 'unsupported',
            server_side: 'unsupported',
            filename: 'aucun.jar',
            source: 'modrinth',
          }),
          contentItem({
            id: 'i6',
            title: 'Faithful',
            project_type: 'resourcepack',
            client_side: 'required',
            server_side: 'required',
            filename: 'faithful.zip',
            source: 'modrinth',
            version_number: '1.0',
          }),
          contentItem({ id: 'i7', title: 'Autre type', project_type: 'plugin', filename: 'overrides/plugins/autre.jar', source: 'curseforge' }),
        ],
      },
      {
        id: 'm2',
        title: MARKUP,
        loader: 'forge',
        loader_version: null,
        icon_url: 'javascript:alert(1)',
        items: [contentItem({ id: 'j1', title: MARKUP, description: MARKUP, filename: 'x.jar' })],
      },
      {
        id: 'm3',
        title: 'Vide',
        loader: 'quilt',
        loader_version: '0.20.0',
        game_version: '1.19.2',
        version_number: 'personnalisé',
        icon_url: 'data:image/png;base64,AAAA',
        items: [],
      },
      { id: 'm4', title: 'Sans icône', loader: 'fabric', icon_url: `${icons.url}/absent.png`, items: [] },
    ];

    before(async () => {
      icons = await new FakeService().start();
      icons.bytes('/icon.png', readFileSync(join(sourceDir, 'ui', 'assets', 'grass-block.png')));
      // Each modpack's folder holds its items' files, so that removal can be seen on disk.
      launcher = await startLauncher({
        files: (home) => {
          const packs = PACKS();
          folders = Object.fromEntries(packs.map((pack) => [pack.id, join(home.data, 'modpacks', pack.id)]));
          const files = modpacksFile(packs.map((pack) => ({ ...pack, mods_dir: folders[pack.id] })));
          for (const pack of packs) {
            files[`data/modpacks/${pack.id}/.keep`] = '';
            for (const item of pack.items) {
              const folder = item.project_type === 'resourcepack' ? 'resourcepacks' : 'mods';
              files[`data/modpacks/${pack.id}/${item.filename.includes('/') ? item.filename : `${folder}/${item.filename}`}`] = 'contenu';
            }
          }
          return files;
        },
      });
      page = launcher.page;
      await openMods(page);
    });
    after(async () => {
      await launcher?.close();
      await icons?.stop();
    });

    test('the grid: add and import cards, then one card per modpack in store order', async () => {
      const first = await page.$$eval('#installed-modpack-grid > *', (cards) => cards.slice(0, 2).map((c) => [c.id, c.className, c.textContent]));
      assert.deepEqual(first, [
        ['', 'modpack-card add-modpack-card', '+Nouveau modpack'],
        ['curseforge-import-btn', 'modpack-card add-modpack-card', '⤒Importer un modpack CurseForge (.zip)'],
      ]);
      // The icon that answers nothing is dropped once its load fails.
      await page.waitForFunction(() => !document.querySelector('#installed-modpack-grid img[src$="/absent.png"]'));
      assert.deepEqual(await installedCards(page), [
        { title: 'Tisserand', meta: 'fabric 0.15.0 — MC 1.20.1', count: '7 élément(s)', icon: iconUrl() },
        // Only http and https addresses become images.
        { title: MARKUP, meta: 'forge — MC 1.20.1', count: '1 élément(s)', icon: null },
        { title: 'Vide', meta: 'quilt 0.20.0 — MC 1.19.2', count: '0 élément(s)', icon: null },
        { title: 'Sans icône', meta: 'fabric — MC 1.20.1', count: '0 élément(s)', icon: null },
      ]);
      assert.equal(await page.locator('#installed-modpack-grid .installed-modpack-card .icon-placeholder').count(), 3);
      assert.deepEqual(await foreignElements(page), { images: [iconUrl()], planted: 0 });
      assert.equal(icons.count('GET', '/absent.png'), 1);
      await screenshot(page, 'page-mods-installed.png');
    });

    test('the detail overlay: header, item cards with their badges, labels and versions', async () => {
      await page.click('#installed-modpack-grid .installed-modpack-card:has-text("Tisserand")');
      await page.locator('#modpack-detail-overlay:not(.hidden)').waitFor();
      assert.deepEqual(await readText(page, ['modpack-detail-header', 'modpack-detail-add-btn']), {
        'modpack-detail-header': 'Tisserandfabric 0.15.0 — MC 1.20.1 — v1.0.0',
        'modpack-detail-add-btn': '+ Ajouter du contenu',
      });
      const items = await page.$$eval('#modpack-detail-grid .content-item-card', (cards) =>
        cards.map((card) => ({
          id: card.querySelector('.remove-item-btn').dataset.removeItem,
          title: card.querySelector('.content-item-title').textContent,
          badges: [...card.querySelectorAll('.badge-row .tag')].map((b) => `${b.className}: ${b.textContent}`),
          type: card.querySelector('.content-type-tag').textContent,
          version: [card.querySelector('.content-item-version').textContent, card.querySelector('.content-item-version').title],
        })),
      );
      assert.deepEqual(items, [
        {
          id: 'i1',
          title: 'Sodium',
          badges: ['tag source-badge source-modrinth: Modrinth', 'tag side-badge: Client uniquement'],
          type: 'Mods',
          version: ['v0.5.3', '0.5.3'],
        },
        {
          id: 'i2',
          title: 'Lithium',
          badges: ['tag source-badge source-curseforge: CurseForge', 'tag side-badge: Client + Serveur'],
          type: 'Mods',
          version: ['v0.11', '0.11'],
        },
        {
          id: 'i3',
          title: 'Serveur seul',
          badges: ['tag source-badge source-modrinth: Modrinth', 'tag side-badge: Serveur uniquement'],
          type: 'Mods',
          version: ['serveur.jar', 'serveur.jar'],
        },
        { id: 'i4', title: 'Inconnu', badges: ['tag side-badge: Client/Serveur inconnu'], type: 'Mods', version: ['inconnu.jar', 'inconnu.jar'] },
        {
          id: 'i5',
          title: 'Aucun côté',
          badges: ['tag source-badge source-modrinth: Modrinth', 'tag side-badge: Client/Serveur inconnu'],
          type: 'Mods',
          version: ['aucun.jar', 'aucun.jar'],
        },
        // No side badge but for mods; an unknown type shows its raw value.
        { id: 'i6', title: 'Faithful', badges: ['tag source-badge source-modrinth: Modrinth'], type: 'Resource Packs', version: ['v1.0', '1.0'] },
        {
          id: 'i7',
          title: 'Autre type',
          badges: ['tag source-badge source-curseforge: CurseForge'],
          type: 'plugin',
          version: ['overrides/plugins/autre.jar', 'overrides/plugins/autre.jar'],
        },
      ]);
      assert.equal(await page.textContent('#modpack-detail-grid .content-item-card .content-item-desc'), 'Rendu plus rapide');
      await screenshot(page, 'page-mods-detail.png');
      // The side refresh is started at each opening; its failure changes nothing.
      await page.click('#modpack-detail-close');
      assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
    });

    test('removing items: the card goes, the file goes, the count follows; the last one leaves the empty line', async () => {
      await page.click('#installed-modpack-grid .installed-modpack-card:has-text("Tisserand")');
      const sodium = join(folders.m1, 'mods', 'sodium.jar');
      assert.equal(existsSync(sodium), true);
      await page.click('#modpack-detail-grid .remove-item-btn[data-remove-item="i1"]');
      await page.waitForFunction(() => !document.querySelector('[data-remove-item="i1"]'));
      assert.equal(await page.locator('#modpack-detail-grid .content-item-card').count(), 6);
      assert.equal(existsSync(sodium), false);
      await page.locator('#installed-modpack-grid .installed-modpack-card:has-text("Tisserand") .modpack-card-count', { hasText: '6 élément(s)' }).waitFor();
      // A click on the dim layer outside the panel closes the overlay; one on the panel does not.
      await page.click('#modpack-detail-header');
      assert.equal(await page.isVisible('#modpack-detail-overlay'), true);
      await page.mouse.click(5, 5);
      assert.equal(await page.isHidden('#modpack-detail-overlay'), true);

      await page.click(`#installed-modpack-grid .installed-modpack-card:has(.modpack-card-title:text-is("${MARKUP}"))`);
      assert.deepEqual(await readText(page, ['modpack-detail-header']), { 'modpack-detail-header': `${MARKUP}forge — MC 1.20.1 — v1.0.0` });
      assert.equal(await page.textContent('#modpack-detail-grid .content-item-title'), MARKUP);
      assert.equal(await page.getAttribute('#modpack-detail-grid .content-item-title', 'title'), MARKUP);
      assert.equal(await page.textContent('#modpack-detail-grid .content-item-desc'), MARKUP);
      assert.deepEqual((await foreignElements(page)).planted, 0);
      await page.click('#modpack-detail-grid .remove-item-btn[data-remove-item="j1"]');
      await page.locator('#modpack-detail-grid .modpack-detail-empty').waitFor();
      assert.equal(
        await page.textContent('#modpack-detail-grid'),
        'Aucun contenu pour l\'instant — clique sur "Ajouter du contenu" pour en chercher sur Modrinth.',
      );
      const stored = JSON.parse(readFileSync(join(launcher.home.config, 'modpacks.json'), 'utf8'));
      assert.deepEqual(
        stored.modpacks.map((m) => m.items.map((i) => i.id)),
        [['i2', 'i3', 'i4', 'i5', 'i6', 'i7'], [], [], []],
      );
      await page.keyboard.press('Escape');
      assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
      assert.deepEqual(page.alerts, []);
    });

    test('"Supprimer" deletes the modpack and its folder at once, without opening it', async () => {
      await page.locator('#installed-modpack-grid .installed-modpack-card:has-text("Vide")').waitFor();
      assert.equal(existsSync(folders.m3), true);
      await page.click('#installed-modpack-grid .installed-modpack-card:has-text("Vide") [data-delete="m3"]');
      await page.waitForFunction(() => document.querySelectorAll('#installed-modpack-grid .installed-modpack-card').length === 3);
      assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
      assert.deepEqual(
        (await installedCards(page)).map((c) => c.title),
        ['Tisserand', MARKUP, 'Sans icône'],
      );
      assert.equal(existsSync(folders.m3), false);
      assert.equal(existsSync(folders.m4), true);
      assert.deepEqual(
        (await launcher.invoke('list_installed_modpacks')).map((m) => m.id),
        ['m1', 'm2', 'm4'],
      );
      assert.deepEqual(page.alerts, []);
    });

    test('a modpack card opens by keyboard; keys on its "Supprimer" do not open it', async () => {
      await page.focus('#installed-modpack-grid .installed-modpack-card:has-text("Sans icône") .modpack-card-open');
      await page.keyboard.press('Enter');
      await page.locator('#modpack-detail-overlay:not(.hidden)').waitFor();
      assert.equal(await page.textContent('#modpack-detail-header .modpack-detail-title'), 'Sans icône');
      await page.keyboard.press('Escape');
      assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.delete), 'm4');
      await page.keyboard.press('Space');
      await page.waitForFunction(() => document.querySelectorAll('#installed-modpack-grid .installed-modpack-card').length === 2);
      assert.equal(await page.isHidden('#modpack-detail-overlay'), true);
      assert.deepEqual(
        (await launcher.invoke('list_installed_modpacks')).map((m) => m.id),
        ['m1', 'm2'],
      );
    });

    test('"+ Ajouter du contenu" opens Modrinth on "Mods" with the modpack chosen and the search enabled', async () => {
      await page.click('#installed-modpack-grid .installed-modpack-card:has-text("Tisserand")');
      await page.click('#modpack-detail-add-btn');
      await page.waitForFunction(() => document.getElementById('add-to-select').value === 'm1');
      const state = await page.evaluate(() => ({
        overlay: document.getElementById('modpack-detail-overlay').classList.contains('hidden'),
        tab: document.querySelector('.subnav-btn.active').dataset.modstab,
        type: document.getElementById('content-type-select').value,
        row: document.getElementById('add-to-row').classList.contains('hidden'),
        options: [...document.getElementById('add-to-select').options].map((o) => o.textContent),
        placeholder: document.getElementById('modpack-search-input').placeholder,
        disabled: [document.getElementById('modpack-search-input').disabled, document.getElementById('modpack-search-btn').disabled],
      }));
      assert.deepEqual(state, {
        overlay: true,
        tab: 'modrinth',
        type: 'mod',
        row: false,
        options: ['Choisir un modpack...', 'Tisserand', MARKUP],
        placeholder: 'Rechercher un mod sur Modrinth...',
        disabled: [false, false],
      });
      // Back to no target: the search is closed again with its reason in the grid.
      await page.selectOption('#add-to-select', '');
      assert.deepEqual(
        await page.evaluate(() => [document.getElementById('modpack-search-btn').disabled, document.getElementById('browse-modpack-grid').textContent]),
        [true, 'Choisis d\'abord un modpack dans "Ajouter à" pour rechercher du contenu compatible avec lui.'],
      );
    });
  });

  test('a content type without any modpack: the add-to select says so and the search stays closed', async () => {
    const launcher = await startLauncher();
    const { page } = launcher;
    try {
      await openMods(page);
      const CASES = [
        { tab: 'modrinth', select: 'content-type-select', suffix: '', type: 'shader', placeholder: 'Rechercher un shaders sur Modrinth...' },
        {
          tab: 'curseforge',
          select: 'content-type-select-cf',
          suffix: '-cf',
          type: 'resourcepack',
          placeholder: 'Rechercher un resource packs sur CurseForge...',
        },
      ];
      for (const { tab, select, suffix, type, placeholder } of CASES) {
        await page.click(`.subnav-btn[data-modstab="${tab}"]`);
        await page.selectOption(`#${select}`, type);
        await page.waitForFunction((s) => document.getElementById(`add-to-select${s}`).options.length > 0, suffix);
        const state = await page.evaluate(
          (s) => ({
            row: document.getElementById(`add-to-row${s}`).classList.contains('hidden'),
            options: [...document.getElementById(`add-to-select${s}`).options].map((o) => [o.value, o.textContent]),
            disabled: [document.getElementById(`modpack-search-input${s}`).disabled, document.getElementById(`modpack-search-btn${s}`).disabled],
            grid: document.getElementById(`browse-modpack-grid${s}`).textContent,
            placeholder: document.getElementById(`modpack-search-input${s}`).placeholder,
          }),
          suffix,
        );
        assert.deepEqual(
          state,
          {
            row: false,
            options: [['', 'Aucun modpack — crée-en un dans "Mes Modpacks"']],
            disabled: [true, true],
            grid: 'Choisis d\'abord un modpack dans "Ajouter à" pour rechercher du contenu compatible avec lui.',
            placeholder,
          },
          tab,
        );
        // Back to modpacks: the row goes, the search opens, the grid shows its placeholder.
        await page.selectOption(`#${select}`, 'modpack');
        assert.deepEqual(
          await page.evaluate(
            (s) => [
              document.getElementById(`add-to-row${s}`).classList.contains('hidden'),
              document.getElementById(`modpack-search-btn${s}`).disabled,
              document.getElementById(`browse-modpack-grid${s}`).textContent,
            ],
            suffix,
          ),
          [true, false, 'Recherche pour commencer.'],
        );
      }
    } finally {
      await launcher.close();
    }
  });
});

const selectState = (page, id) =>
  page.$eval(`#${id}`, (select) => ({
    disabled: select.disabled,
    value: select.value,
    options: [...select.options].map((o) => [o.value, o.textContent]),
  }));

const FORGE_METADATA = `<?xml version="1.0" encoding="UTF-8"?>
<metadata>
  <groupId>net.minecraftforge</groupId>
  <artifactId>forge</artifactId>
  <versioning>
    <versions>
      <version>1.20.1-47.1.0</version>
      <version>1.20.1-47.2.0</version>
      <version>1.19.2-43.3.0</version>
    </versions>
  </versioning>
</metadata>`;

describe('create form', () => {
  let services;
  let launcher;
  let page;

  before(async () => {
    services = await new FakeService().start();
    services.json(MANIFEST_PATH, versionManifest(services, VERSION_ENTRIES));
    services.json('/v2/versions/loader/1.20.1', fabricLoaderList(['0.15.0', '0.14.9']));
    services.json('/v3/versions/loader/1.20.1', []);
    services.json('/v2/versions/loader/1.19.4', []);
    services.json('/v3/versions/loader/1.19.4', []);
    services.on('GET', '/net/minecraftforge/forge/maven-metadata.xml', () => ({ type: 'application/xml', body: FORGE_METADATA }));
    launcher = await startLauncher({
      services: { game_meta: services.url, fabric_meta: services.url, quilt_meta: services.url, forge_maven: services.url, neoforge_maven: services.url },
    });
    page = launcher.page;
    await page.locator('#version-list .version-row').first().waitFor({ state: 'attached' });
    await openMods(page);
  });
  after(async () => {
    await launcher?.close();
    await services?.stop();
  });

  test('opening offers the release versions only; a missing field stops "Créer" with the alert', async () => {
    await page.click('#installed-modpack-grid .add-modpack-card:not(#curseforge-import-btn)');
    assert.equal(await page.isVisible('#create-modpack-form'), true);
    assert.deepEqual(await selectState(page, 'new-modpack-version'), {
      disabled: false,
      value: '',
      options: [
        ['', 'Version Minecraft...'],
        ['1.20.1', '1.20.1'],
        ['1.19.4', '1.19.4'],
      ],
    });
    assert.deepEqual(await selectState(page, 'new-modpack-loader'), { disabled: true, value: '', options: [['', "Choisis d'abord une version"]] });
    assert.deepEqual(await selectState(page, 'new-modpack-loader-version'), { disabled: true, value: '', options: [['', "Choisis d'abord un loader"]] });
    await page.fill('#new-modpack-title', '   ');
    const alerted = page.waitForEvent('dialog');
    await page.click('#new-modpack-create-btn');
    await alerted;
    assert.deepEqual(page.alerts, ['Indique un nom, une version Minecraft et un modloader pour le modpack.']);
    page.alerts.length = 0;
    // "Annuler" hides the form and keeps its values; the add card toggles it.
    await page.fill('#new-modpack-title', 'Gardé');
    await page.click('#new-modpack-cancel-btn');
    assert.equal(await page.isHidden('#create-modpack-form'), true);
    assert.equal(await page.inputValue('#new-modpack-title'), 'Gardé');
  });

  test('loaders and loader versions come from the core; a custom modpack is created with them', async () => {
    await page.click('#installed-modpack-grid .add-modpack-card:not(#curseforge-import-btn)');
    assert.equal(await page.inputValue('#new-modpack-title'), '', 'opening resets the form');

    await page.selectOption('#new-modpack-version', '1.19.4');
    await page.waitForFunction(() => document.getElementById('new-modpack-loader').textContent !== 'Recherche des loaders...');
    assert.deepEqual(await selectState(page, 'new-modpack-loader'), {
      disabled: true,
      value: '',
      options: [['', 'Aucun loader disponible pour cette version']],
    });

    const loaders = await launcher.invoke('get_loaders_for_version', { gameVersion: '1.20.1' });
    assert.ok(loaders.includes('fabric'), JSON.stringify(loaders));
    const LABELS = { fabric: 'Fabric', quilt: 'Quilt', forge: 'Forge', neoforge: 'NeoForge' };
    await page.selectOption('#new-modpack-version', '1.20.1');
    await page.waitForFunction(() => !document.getElementById('new-modpack-loader').disabled);
    assert.deepEqual(await selectState(page, 'new-modpack-loader'), {
      disabled: false,
      value: '',
      options: [['', 'Choisir un modloader...'], ...loaders.map((l) => [l, LABELS[l]])],
    });

    const versions = await launcher.invoke('get_loader_versions', { gameVersion: '1.20.1', loader: 'fabric' });
    assert.deepEqual(versions.slice(0, 2), ['0.15.0', '0.14.9']);
    await page.selectOption('#new-modpack-loader', 'fabric');
    await page.waitForFunction(() => !document.getElementById('new-modpack-loader-version').disabled);
    assert.deepEqual(await selectState(page, 'new-modpack-loader-version'), { disabled: false, value: versions[0], options: versions.map((v) => [v, v]) });

    await page.selectOption('#new-modpack-loader-version', '0.14.9');
    await page.fill('#new-modpack-title', `  ${MARKUP}  `);
    const created = page.waitForResponse((response) => response.url().includes('/invoke?name=create_custom_modpack'));
    await page.click('#new-modpack-create-btn');
    assert.equal((await (await created).json()).ok, true);
    await page.locator('#installed-modpack-grid .installed-modpack-card').first().waitFor();
    assert.equal(await page.isHidden('#create-modpack-form'), true);
    assert.deepEqual(
      (await installedCards(page)).map(({ title, meta, count }) => ({ title, meta, count })),
      [{ title: MARKUP, meta: 'fabric 0.14.9 — MC 1.20.1', count: '0 élément(s)' }],
    );
    const [stored] = await launcher.invoke('list_installed_modpacks');
    assert.deepEqual(
      { title: stored.title, game_version: stored.game_version, loader: stored.loader, loader_version: stored.loader_version, source: stored.source },
      { title: MARKUP, game_version: '1.20.1', loader: 'fabric', loader_version: '0.14.9', source: 'custom' },
    );
    assert.deepEqual(await foreignElements(page), { images: [], planted: 0 });
    await screenshot(page, 'page-mods-created.png');
  });
});

const hitCards = (page, grid) =>
  page.$$eval(`#${grid} .modpack-card`, (cards) =>
    cards.map((card) => ({
      title: card.querySelector('.modpack-card-title').textContent,
      author: card.querySelector('.modpack-card-meta').textContent,
      description: card.querySelector('.modpack-card-desc').textContent,
      badges: [...card.querySelectorAll('.badge-row .tag')].map((b) => b.textContent),
      count: card.querySelector('.modpack-card-count').textContent,
      button: [card.querySelector('.card-btn').textContent, card.querySelector('.card-btn').disabled],
      icon: card.querySelector('img')?.getAttribute('src') ?? null,
    })),
  );

describe('Modrinth panel', () => {
  let services;
  let launcher;
  let page;
  let slowSearch;

  before(async () => {
    services = await new FakeService().start();
    // The hit's icon is a real picture, so the page keeps it rather than its placeholder.
    services.bytes('/icon.png', readFileSync(join(sourceDir, 'ui', 'assets', 'grass-block.png')));
    let gate;
    slowSearch = {
      arrived: new Promise((resolve) => {
        gate = { resolve };
      }),
    };
    const released = new Promise((resolve) => {
      slowSearch.release = resolve;
    });
    services.on('GET', '/search', async (request) => {
      const query = new URLSearchParams(request.query).get('query') ?? '';
      if (query === 'lent') {
        gate.resolve();
        await released;
        return { body: JSON.stringify({ hits: [modrinthHit({ project_id: 'old', title: 'Ancien résultat' })], offset: 0, limit: 20, total_hits: 1 }) };
      }
      if (query === 'rien') return { body: JSON.stringify({ hits: [], offset: 0, limit: 20, total_hits: 0 }) };
      const hits = [
        modrinthHit({ project_id: 'AAA', title: MARKUP, author: MARKUP, description: MARKUP, downloads: 1234567, icon_url: 'javascript:alert(1)' }),
        modrinthHit({ project_id: 'BBB', title: 'Même id ailleurs', downloads: 12, icon_url: `${services.url}/icon.png` }),
        modrinthHit({ project_id: 'CCC', title: 'Sans côtés', client_side: 'unsupported', server_side: 'required' }),
      ];
      return { body: JSON.stringify({ hits, offset: 0, limit: 20, total_hits: hits.length }) };
    });
    launcher = await startLauncher({
      services: { modrinth_api: services.url },
      files: modpacksFile([
        { id: 'mine', title: 'Installé ici', source: 'modrinth', modrinth_project_id: 'AAA', game_version: '1.20.1', loader: 'fabric' },
        { id: 'cf', title: 'Venu de CurseForge', source: 'curseforge', modrinth_project_id: 'BBB', game_version: '1.19.2', loader: 'forge' },
      ]),
    });
    page = launcher.page;
    await openMods(page);
    await page.click('.subnav-btn[data-modstab="modrinth"]');
  });
  after(async () => {
    slowSearch?.release?.();
    await launcher?.close();
    await services?.stop();
  });

  test('a modpack search: hits shown literally, installed ones marked by source; an older answer never replaces a newer one', async () => {
    await page.fill('#modpack-search-input', 'lent');
    await page.click('#modpack-search-btn');
    await slowSearch.arrived;
    assert.equal(await page.textContent('#browse-modpack-grid'), 'Recherche en cours...');
    await page.fill('#modpack-search-input', '  quoi  ');
    await page.press('#modpack-search-input', 'Enter');
    await page.locator('#browse-modpack-grid .modpack-card').first().waitFor();
    const late = page.waitForResponse((response) => response.url().includes('/invoke?name=search_content'));
    slowSearch.release();
    await late;
    // Give the late answer every chance to be drawn, then look.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    assert.deepEqual(await hitCards(page, 'browse-modpack-grid'), [
      {
        title: MARKUP,
        author: `par ${MARKUP}`,
        description: MARKUP,
        badges: [],
        count: '1\u202f234\u202f567 téléchargements',
        button: ['Installé', true],
        icon: null,
      },
      // Installed from CurseForge under the same id: still offered.
      {
        title: 'Même id ailleurs',
        author: 'par auteur',
        description: '',
        badges: [],
        count: '12 téléchargements',
        button: ['Installer', false],
        icon: `${services.url}/icon.png`,
      },
      { title: 'Sans côtés', author: 'par auteur', description: '', badges: [], count: '0 téléchargements', button: ['Installer', false], icon: null },
    ]);
    const searched = services.requests.filter((r) => r.path === '/search').map((r) => new URLSearchParams(r.query).get('query'));
    assert.deepEqual(searched, ['lent', 'quoi']);
    assert.deepEqual(await foreignElements(page), { images: [`${services.url}/icon.png`], planted: 0 });
    assert.deepEqual(page.alerts, []);
    await screenshot(page, 'page-mods-modrinth.png');

    await page.fill('#modpack-search-input', 'rien');
    await page.click('#modpack-search-btn');
    await page.locator('#browse-modpack-grid .loading-text', { hasText: 'Aucun résultat' }).waitFor();
    assert.equal(await page.textContent('#browse-modpack-grid'), 'Aucun résultat ne correspond à cette recherche.');
  });

  test('a mod search carries the target modpack’s game version and loader and shows side badges', async () => {
    await page.selectOption('#content-type-select', 'mod');
    await page.waitForFunction(() => document.getElementById('add-to-select').options.length === 3);
    await page.selectOption('#add-to-select', 'mine');
    const before = services.requests.length;
    await page.fill('#modpack-search-input', 'sodium');
    await page.click('#modpack-search-btn');
    await page.locator('#browse-modpack-grid .modpack-card').first().waitFor();
    const request = services.requests.slice(before).find((r) => r.path === '/search');
    const query = decodeURIComponent(request.query);
    assert.ok(query.includes('1.20.1') && query.includes('fabric'), query);
    assert.deepEqual(
      (await hitCards(page, 'browse-modpack-grid')).map((c) => [c.badges, c.button]),
      [
        [['Client + Serveur'], ['Ajouter', false]],
        [['Client + Serveur'], ['Ajouter', false]],
        [['Serveur uniquement'], ['Ajouter', false]],
      ],
    );
  });

  test('a failed search shows the core’s text in the grid', async () => {
    const dead = await new FakeService().start();
    const deadUrl = dead.url;
    await dead.stop();
    const other = await startLauncher({ services: { modrinth_api: deadUrl } });
    try {
      await openMods(other.page);
      await other.page.click('.subnav-btn[data-modstab="modrinth"]');
      await other.page.fill('#modpack-search-input', 'x');
      await other.page.click('#modpack-search-btn');
      const line = other.page.locator('#browse-modpack-grid .loading-text', { hasText: 'Recherche impossible' });
      await line.waitFor();
      assert.match(await line.textContent(), /^Recherche impossible \(.+\)\. Vérifie ta connexion\.$/);
    } finally {
      await other.close();
    }
  });
});

test('CurseForge import: the dialog asks for one zip; nothing chosen does nothing; a failure ends in the status line', async () => {
  const launcher = await startLauncher();
  const { page } = launcher;
  try {
    await openMods(page);
    await page.click('#curseforge-import-btn');
    await page.waitForFunction(() => window.__dialogCalls.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__dialogCalls[0]), {
      title: 'Importer un modpack CurseForge',
      filters: [{ name: 'Modpack CurseForge', extensions: ['zip'] }],
      multiple: false,
    });
    assert.equal(await page.isHidden('#curseforge-import-status'), true, 'no file chosen: no import');

    const missing = join(launcher.home.root, `${MARKUP}.zip`);
    await page.evaluate((path) => window.__dialogFiles.push(path), missing);
    const answered = page.waitForResponse((response) => response.url().includes('/invoke?name=import_curseforge_modpack'));
    await page.click('#curseforge-import-btn');
    const answer = await (await answered).json();
    assert.equal(answer.ok, false);
    await page.waitForFunction(() => document.getElementById('curseforge-import-status').textContent.startsWith('Échec'));
    assert.equal(await page.textContent('#curseforge-import-status'), `Échec de l'import : ${answer.error}`);
    assert.equal(await page.isDisabled('#curseforge-import-btn'), false, 'the import card comes back');
    assert.deepEqual((await foreignElements(page)).planted, 0);
    assert.deepEqual(page.alerts, []);
  } finally {
    await launcher.close();
  }
});

test('publish row: the button follows the chosen modpack; a failure shows "Échec : " and gives the button back', async () => {
  const dead = await new FakeService().start();
  await dead.stop();
  const launcher = await startLauncher({
    services: { github_api: dead.url, github_uploads: dead.url, github_web: dead.url },
    files: modpacksFile([
      { id: 'local', title: 'Jamais publié' },
      { id: 'own', title: 'Le mien', source: 'velmora', velmora_repo: 'moi/pack', velmora_release_tag: 'v1', velmora_is_publisher: true },
      { id: 'theirs', title: 'Le leur', source: 'velmora', velmora_repo: 'autre/pack', velmora_release_tag: 'v3', velmora_is_publisher: false },
    ]),
  });
  const { page } = launcher;
  try {
    await openMods(page);
    await page.click('.subnav-btn[data-modstab="velmora"]');
    await page.waitForFunction(() => document.getElementById('velmora-publish-select').options.length === 4);
    const publishButton = () => page.$eval('#velmora-publish-btn', (b) => [b.textContent, b.disabled]);
    const CASES = [
      ['', ['Publier sur Velmora', true]],
      ['local', ['Publier sur Velmora', false]],
      ['own', ['Publier une mise à jour', false]],
      ['theirs', ['Vérifier les mises à jour', false]],
    ];
    for (const [choice, expected] of CASES) {
      await page.selectOption('#velmora-publish-select', choice);
      assert.deepEqual(await publishButton(), expected, choice);
    }
    assert.equal(await page.isHidden('#velmora-publish-status'), true);
    const FAILURES = [
      ['local', 'publish_velmora_modpack', 'Publier sur Velmora'],
      ['theirs', 'check_and_update_velmora_modpack', 'Vérifier les mises à jour'],
    ];
    for (const [choice, command, label] of FAILURES) {
      await page.selectOption('#velmora-publish-select', choice);
      const answered = page.waitForResponse((response) => response.url().includes(`/invoke?name=${command}`));
      await page.click('#velmora-publish-btn');
      const answer = await (await answered).json();
      assert.equal(answer.ok, false);
      await page.waitForFunction(() => !document.getElementById('velmora-publish-btn').disabled);
      assert.equal(await page.textContent('#velmora-publish-status'), `Échec : ${answer.error}`);
      assert.deepEqual(await publishButton(), [label, false]);
    }
  } finally {
    await launcher.close();
  }
});

describe('Modrinth install and add', () => {
  let modrinth;
  let launcher;
  let page;
  let heldMod;

  before(async () => {
    modrinth = await new FakeService().start();
    const mod = Buffer.from('contenu du mod');
    const pack = modrinthPack(modrinth, mod);
    modrinth.on('GET', '/search', (request) => {
      const type = decodeURIComponent(request.query).includes('project_type:mod"') ? 'mod' : 'modpack';
      const hit =
        type === 'mod'
          ? modrinthHit({ project_id: 'MOD1', title: 'Un mod', project_type: 'mod', client_side: 'required', server_side: 'unsupported' })
          : modrinthHit({ project_id: 'PACK1', title: 'Pack du test', icon_url: null });
      return { body: JSON.stringify({ hits: [hit], offset: 0, limit: 20, total_hits: 1 }) };
    });
    modrinth.json('/project/PACK1/version', [modrinthVersion(modrinth, 'pack.mrpack', pack, { project_id: 'PACK1' })]);
    modrinth.bytes('/files/pack.mrpack', pack);
    heldMod = modrinth.hold('GET', '/files/inclus.jar', () => ({ type: 'application/octet-stream', body: mod }));
    const addon = Buffer.from('mod ajouté');
    modrinth.json('/project/MOD1/version', [modrinthVersion(modrinth, 'un-mod.jar', addon, { project_id: 'MOD1' })]);
    modrinth.bytes('/files/un-mod.jar', addon);
    launcher = await startLauncher({ services: { modrinth_api: modrinth.url } });
    page = launcher.page;
    await openMods(page);
    await page.click('.subnav-btn[data-modstab="modrinth"]');
  });
  after(async () => {
    heldMod?.release();
    await launcher?.close();
    await modrinth?.stop();
  });

  test('"Installer" runs with its progress on the button and on the play button, then reads "Installé"', async () => {
    await page.click('#modpack-search-btn');
    const install = page.locator('#browse-modpack-grid .card-btn[data-install="PACK1"]');
    await install.waitFor();
    const answered = page.waitForResponse((response) => response.url().includes('/invoke?name=install_modpack'), { timeout: 60_000 });
    await install.click();
    await heldMod.reached;
    assert.equal(await install.isDisabled(), true);
    // While the archive's files download, the button shows the core's progress, as the play button does.
    await page.waitForFunction(() => document.querySelector('[data-install="PACK1"]').textContent !== 'Installation...');
    const [own, play] = await page.evaluate(() => [
      document.querySelector('[data-install="PACK1"]').textContent,
      document.getElementById('play-btn').textContent,
    ]);
    assert.equal(own, play);
    heldMod.release();
    const answer = await (await answered).json();
    assert.equal(answer.ok, true, JSON.stringify(answer));
    await page.waitForFunction(() => document.querySelector('[data-install="PACK1"]').textContent === 'Installé');
    assert.equal(await install.isDisabled(), true);
    const [installed] = await launcher.invoke('list_installed_modpacks');
    assert.deepEqual(
      { title: installed.title, source: installed.source, project: installed.modrinth_project_id },
      { title: 'Pack du test', source: 'modrinth', project: 'PACK1' },
    );
    assert.deepEqual(page.alerts, []);
  });

  test('"Ajouter" adds a mod to the chosen modpack and the card reads "Ajouté ✓"', async () => {
    const target = await launcher.invoke('create_custom_modpack', { title: 'Cible', gameVersion: '1.20.1', loader: 'fabric', loaderVersion: '0.15.0' });
    await page.selectOption('#content-type-select', 'mod');
    await page.waitForFunction((id) => [...document.getElementById('add-to-select').options].some((o) => o.value === id), target.id);
    await page.selectOption('#add-to-select', target.id);
    await page.click('#modpack-search-btn');
    const add = page.locator('#browse-modpack-grid .card-btn[data-add="MOD1"]');
    await add.waitFor();
    await add.click();
    await page.waitForFunction(
      () =>
        ['Ajouté ✓', 'Ajouter'].includes(document.querySelector('[data-add="MOD1"]').textContent) &&
        document.querySelector('[data-add="MOD1"]').textContent !== 'Ajout...',
    );
    assert.deepEqual(page.alerts, []);
    assert.deepEqual(
      await page.evaluate(() => [document.querySelector('[data-add="MOD1"]').textContent, document.querySelector('[data-add="MOD1"]').disabled]),
      ['Ajouté ✓', true],
    );
    const stored = (await launcher.invoke('list_installed_modpacks')).find((m) => m.id === target.id);
    assert.deepEqual(
      stored.items.map((i) => [i.title, i.project_type, i.source, i.client_side, i.server_side]),
      [['Un mod', 'mod', 'modrinth', 'required', 'unsupported']],
    );
    // The installed card follows without a reload of the view.
    await page.click('.subnav-btn[data-modstab="installed"]');
    await page.locator('#installed-modpack-grid .installed-modpack-card:has-text("Cible") .modpack-card-count', { hasText: '1 élément(s)' }).waitFor();
  });
});

test('side refresh: the overlay fills in the sides found, and a late answer never redraws another modpack', async () => {
  const modrinth = await new FakeService().start();
  const held = modrinth.hold('GET', '/search', () => ({
    body: JSON.stringify({
      hits: [modrinthHit({ project_id: 'SIDES', title: 'Mod CurseForge', project_type: 'mod', client_side: 'required', server_side: 'required' })],
      offset: 0,
      limit: 20,
      total_hits: 1,
    }),
  }));
  const launcher = await startLauncher({
    services: { modrinth_api: modrinth.url },
    files: modpacksFile([
      { id: 'cf', title: 'Depuis CurseForge', source: 'curseforge', items: [contentItem({ id: 'c1', title: 'Mod CurseForge', source: 'curseforge' })] },
      { id: 'other', title: 'Autre', items: [contentItem({ id: 'o1', title: 'Autre mod', client_side: 'optional', server_side: 'unsupported' })] },
    ]),
  });
  const { page } = launcher;
  const sideOf = (id) => page.$eval(`[data-remove-item="${id}"]`, (button) => button.closest('.content-item-card').querySelector('.side-badge').textContent);
  try {
    await openMods(page);
    await page.click('#installed-modpack-grid .installed-modpack-card:has-text("Depuis CurseForge")');
    await held.reached;
    assert.equal(await sideOf('c1'), 'Client/Serveur inconnu');
    await page.click('#modpack-detail-close');
    await page.click('#installed-modpack-grid .installed-modpack-card:has-text("Autre")');
    const late = page.waitForResponse(
      (response) => response.url().includes('/invoke?name=refresh_modpack_side_info') && response.request().postData().includes('"cf"'),
    );
    held.release();
    await late;
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await page.$$eval('#modpack-detail-grid .content-item-title', (titles) => titles.map((x) => x.textContent)), ['Autre mod']);
    assert.equal(await sideOf('o1'), 'Client uniquement');

    // Opened again with the answer coming at once, the overlay fills the sides in.
    await page.click('#modpack-detail-close');
    await page.click('#installed-modpack-grid .installed-modpack-card:has-text("Depuis CurseForge")');
    await page.waitForFunction(
      () => document.querySelector('[data-remove-item="c1"]').closest('.content-item-card').querySelector('.side-badge').textContent === 'Client + Serveur',
    );
  } finally {
    held.release();
    await launcher.close();
    await modrinth.stop();
  }
});

test('publish row outcomes: only a plain repository name becomes a link; every text is shown literally', async () => {
  const launcher = await startLauncher({
    files: modpacksFile([
      { id: 'local', title: 'Jamais publié' },
      { id: 'theirs', title: 'Le leur', source: 'velmora', velmora_repo: 'autre/pack', velmora_release_tag: 'v3', velmora_is_publisher: false },
    ]),
  });
  const { page } = launcher;
  const published = (repo, tag) => ({
    ok: true,
    value: { ...modpackRecordOf('local'), source: 'velmora', velmora_repo: repo, velmora_release_tag: tag, velmora_is_publisher: true },
  });
  const modpackRecordOf = (id) => ({
    id,
    modrinth_project_id: '',
    title: 'Jamais publié',
    icon_url: null,
    version_number: '1.0.0',
    game_version: '1.20.1',
    loader: 'fabric',
    loader_version: null,
    mods_dir: '/nonexistent',
    source: 'custom',
    items: [],
    velmora_repo: null,
    velmora_release_tag: null,
    velmora_is_publisher: null,
  });
  const status = () =>
    page.$eval('#velmora-publish-status', (line) => ({
      text: line.textContent,
      links: [...line.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href'), a.target, a.rel]),
      elements: line.querySelectorAll('*').length,
    }));
  try {
    await openMods(page);
    await page.click('.subnav-btn[data-modstab="velmora"]');
    await page.waitForFunction(() => document.getElementById('velmora-publish-select').options.length === 3);
    const CASES = [
      { repo: 'moi/mon-pack.v2', tag: 'v1', links: [['moi/mon-pack.v2', 'https://github.com/moi/mon-pack.v2', '_blank', 'noopener noreferrer']] },
      { repo: MARKUP, tag: MARKUP, links: [] },
      { repo: 'javascript:alert(1)//x', tag: 'v2', links: [] },
      { repo: 'moi/..', tag: 'v3', links: [] },
      { repo: 'moi/pack"onclick="x', tag: 'v4', links: [] },
    ];
    for (const { repo, tag, links } of CASES) {
      await page.selectOption('#velmora-publish-select', 'local');
      // The record of the previous case came back published: the page publishes an update now.
      await page.evaluate((answer) => window.__scriptedAnswers.set('publish_velmora_modpack', [answer]), published(repo, tag));
      await page.click('#velmora-publish-btn');
      await page.waitForFunction(() => document.getElementById('velmora-publish-status').textContent.startsWith('Publié'));
      const seen = await status();
      assert.deepEqual(seen, { text: `Publié : ${repo} (${tag})`, links, elements: 1 }, repo);
      assert.deepEqual(await page.$eval('#velmora-publish-btn', (b) => [b.textContent, b.disabled]), ['Publier une mise à jour', false]);
    }

    await page.selectOption('#velmora-publish-select', 'theirs');
    const CHECKS = [
      [{ ok: true, value: { status: 'already_up_to_date' } }, 'Déjà à jour.'],
      [
        {
          ok: true,
          value: {
            status: 'updated',
            modpack: { ...modpackRecordOf('theirs'), title: 'Le leur', velmora_repo: 'autre/pack', velmora_release_tag: 'v4', velmora_is_publisher: false },
            files_changed: 3,
          },
        },
        'Mis à jour : 3 fichier(s) changé(s) — tes ajouts locaux sont conservés.',
      ],
      [{ ok: false, error: MARKUP }, `Échec : ${MARKUP}`],
    ];
    for (const [answer, text] of CHECKS) {
      await page.evaluate((a) => window.__scriptedAnswers.set('check_and_update_velmora_modpack', [a]), answer);
      await page.click('#velmora-publish-btn');
      await page.waitForFunction((t) => document.getElementById('velmora-publish-status').textContent === t, text);
      assert.deepEqual(await status(), { text, links: [], elements: 0 });
      assert.deepEqual(await page.$eval('#velmora-publish-btn', (b) => [b.textContent, b.disabled]), ['Vérifier les mises à jour', false]);
    }
    assert.deepEqual((await foreignElements(page)).planted, 0);
    assert.deepEqual(page.alerts, []);
  } finally {
    await launcher.close();
  }
});

test('Velmora panel: a search always asks for modpacks and shows modpack cards', async () => {
  const github = await new FakeService().start();
  github.json('/search/repositories', {
    total_count: 1,
    incomplete_results: false,
    items: [
      {
        id: 1,
        name: 'pack',
        full_name: 'autre/pack',
        owner: { login: MARKUP, avatar_url: 'javascript:alert(1)' },
        description: MARKUP,
        stargazers_count: 1500,
        topics: ['velmora-launcher-modpack'],
      },
    ],
  });
  const launcher = await startLauncher({
    services: { github_api: github.url },
    files: modpacksFile([{ id: 'got', title: 'Déjà là', source: 'velmora', modrinth_project_id: 'autre/pack', velmora_repo: 'autre/pack' }]),
  });
  const { page } = launcher;
  try {
    await openMods(page);
    await page.click('.subnav-btn[data-modstab="velmora"]');
    await page.fill('#modpack-search-input-velmora', 'pack');
    await page.press('#modpack-search-input-velmora', 'Enter');
    await page.locator('#browse-modpack-grid-velmora .modpack-card').first().waitFor();
    const [card] = await hitCards(page, 'browse-modpack-grid-velmora');
    assert.equal(card.description, MARKUP);
    assert.deepEqual(card.button, ['Installé', true]);
    assert.equal(card.icon, null);
    assert.equal(card.count, '1\u202f500 téléchargements');
    assert.deepEqual((await foreignElements(page)).planted, 0);
    await screenshot(page, 'page-mods-velmora.png');
  } finally {
    await launcher.close();
    await github.stop();
  }
});

test('Velmora panel against the core: one launcher publishes, another finds, installs and brings its copy up to date', async () => {
  const github = await new FakeGitHub().start();
  let publisherFolder;
  const publisher = await startLauncher({
    services: github.services(),
    files: (home) => {
      publisherFolder = join(home.data, 'modpacks', 'local');
      return {
        ...modpacksFile([{ id: 'local', title: 'Partagé', mods_dir: publisherFolder, items: [contentItem({ id: 'a', title: 'Mod A', filename: 'a.jar' })] }]),
        'data/modpacks/local/mods/a.jar': 'contenu A',
      };
    },
  });
  const player = await startLauncher({ services: github.services() });
  const publishButton = (page) => page.$eval('#velmora-publish-btn', (b) => [b.textContent, b.disabled]);
  // Clicks the publish button and waits for its end: the status line's last
  // text. The service holds its answers until the test has seen the button
  // closed, which a quick publish would otherwise have opened again.
  const publish = async (page) => {
    const held = github.hold();
    try {
      await page.click('#velmora-publish-btn');
      await held.reached;
      assert.equal(await page.isDisabled('#velmora-publish-btn'), true, 'closed while it runs');
    } finally {
      held.release();
    }
    await page.waitForFunction(() => !document.getElementById('velmora-publish-btn').disabled);
    return page.textContent('#velmora-publish-status');
  };
  try {
    // The token is given in Settings, as a player does.
    const { page } = publisher;
    await page.click('.nav-btn[data-view="settings"]');
    // The stored settings fill the form when they come: a token typed before would be overwritten.
    await page.waitForFunction(() => document.getElementById('game-dir-input').value !== './game');
    await page.fill('#github-token-input', github.token);
    const saved = page.waitForResponse((response) => response.url().includes('/invoke?name=save_settings'));
    await page.click('#save-settings-btn');
    assert.equal((await (await saved).json()).ok, true);

    await openMods(page);
    await page.click('.subnav-btn[data-modstab="velmora"]');
    await page.waitForFunction(() => document.getElementById('velmora-publish-select').options.length === 2);
    await page.selectOption('#velmora-publish-select', 'local');
    assert.deepEqual(await publishButton(page), ['Publier sur Velmora', false]);
    const first = await publish(page);
    const [, repo] = /^Publié : (moi\/velmora-modpack-[^ ]+) \(1\.20\.1-1\)$/.exec(first) ?? [];
    assert.ok(repo, first);
    assert.deepEqual(await page.$$eval('#velmora-publish-status a', (links) => links.map((a) => [a.textContent, a.getAttribute('href')])), [
      [repo, `https://github.com/${repo}`],
    ]);
    assert.deepEqual(await publishButton(page), ['Publier une mise à jour', false]);
    assert.deepEqual(github.repos.get(repo).topics, ['velmora-launcher-modpack']);

    // The other launcher finds the publication and installs it.
    const other = player.page;
    await openMods(other);
    await other.click('.subnav-btn[data-modstab="velmora"]');
    await other.press('#modpack-search-input-velmora', 'Enter');
    const install = other.locator(`#browse-modpack-grid-velmora [data-install="${repo}"]`);
    await install.waitFor();
    assert.deepEqual(
      (await hitCards(other, 'browse-modpack-grid-velmora')).map((c) => [c.title, c.author, c.button]),
      [[repo.split('/')[1], 'par moi', ['Installer', false]]],
    );
    await install.click();
    await other.waitForFunction((r) => document.querySelector(`[data-install="${r}"]`).textContent === 'Installé', repo);
    assert.equal(await install.isDisabled(), true);
    const [copy] = await player.invoke('list_installed_modpacks');
    assert.deepEqual(
      {
        repo: copy.velmora_repo,
        tag: copy.velmora_release_tag,
        publisher: copy.velmora_is_publisher,
        source: copy.source,
        items: copy.items.map((i) => i.title),
      },
      { repo, tag: '1.20.1-1', publisher: false, source: 'velmora', items: ['Mod A'] },
    );
    assert.equal(readFileSync(join(copy.mods_dir, 'mods', 'a.jar'), 'utf8'), 'contenu A');
    await other.locator('#installed-modpack-grid .installed-modpack-card', { hasText: repo.split('/')[1] }).waitFor({ state: 'attached' });

    // Its copy is up to date until the publisher publishes again.
    await other.click('.subnav-btn[data-modstab="installed"]');
    await other.click('.subnav-btn[data-modstab="velmora"]');
    await other.waitForFunction(() => document.getElementById('velmora-publish-select').options.length === 2);
    await other.selectOption('#velmora-publish-select', copy.id);
    assert.deepEqual(await publishButton(other), ['Vérifier les mises à jour', false]);
    assert.equal(await publish(other), 'Déjà à jour.');

    writeFileSync(join(publisherFolder, 'mods', 'b.jar'), 'contenu B');
    assert.equal(await publish(page), `Publié : ${repo} (1.20.1-2)`);
    assert.equal(await publish(other), 'Mis à jour : 1 fichier(s) changé(s) — tes ajouts locaux sont conservés.');
    assert.equal(readFileSync(join(copy.mods_dir, 'mods', 'b.jar'), 'utf8'), 'contenu B');
    assert.deepEqual(await publishButton(other), ['Vérifier les mises à jour', false]);
    assert.equal((await player.invoke('list_installed_modpacks'))[0].velmora_release_tag, '1.20.1-2');
    assert.deepEqual([page.alerts, other.alerts, page.errors, other.errors], [[], [], [], []]);
    await screenshot(other, 'page-mods-velmora-updated.png');
  } finally {
    await player.close();
    await publisher.close();
    await github.stop();
  }
});

// A promise and the function that settles it.
function gate() {
  let resolve;
  const promise = new Promise((settle) => {
    resolve = settle;
  });
  return { promise, resolve };
}

// A CurseForge search result as the core answers it (CurseForge gives no sides).
const curseforgeResult = (fields) => ({
  project_id: '1',
  title: 'Résultat',
  description: '',
  icon_url: null,
  author: 'auteur',
  downloads: 0,
  client_side: null,
  server_side: null,
  ...fields,
});

test('CurseForge panel against the core: only the newest search fills the grid; a content hit is added with null sides', async () => {
  const curseforge = await new FakeService().start();
  const searchesOf = () => curseforge.requests.filter((r) => r.path === '/v1/mods/search').map((r) => Object.fromEntries(new URLSearchParams(r.query)));
  // "ancien" answers after the newer search; "lente" fails after the newer one.
  const late = { ancien: gate(), lente: gate() };
  curseforge.on('GET', '/v1/mods/search', async (request) => {
    const query = new URLSearchParams(request.query).get('searchFilter') ?? '';
    const answer = (data) => ({ body: JSON.stringify({ data, pagination: { index: 0, pageSize: 20, resultCount: data.length, totalCount: data.length } }) });
    if (query === 'ancien') {
      await late.ancien.promise;
      return answer([curseforgeHit({ id: 1, name: 'Ancien' })]);
    }
    if (query === 'lente') {
      await late.lente.promise;
      return { status: 500, type: 'text/plain', body: 'lente' };
    }
    if (query === 'vide') return answer([]);
    return answer([curseforgeHit({ id: 238222, name: 'Nouveau', summary: 'Une description', authors: [{ name: MARKUP }], downloadCount: 42 })]);
  });
  const mod = Buffer.from('mod CurseForge');
  // The first file request is refused, the next one held until the test lets it through.
  let fileRequests = 0;
  const fileGate = gate();
  const secondFileRequest = gate();
  curseforge.on('GET', '/v1/mods/238222/files', async () => {
    fileRequests++;
    if (fileRequests === 1) return { status: 403, type: 'text/plain', body: 'refusé' };
    secondFileRequest.resolve();
    await fileGate.promise;
    return {
      body: JSON.stringify({ data: [curseforgeFile(curseforge, 'nouveau.jar', mod)], pagination: { index: 0, pageSize: 1, resultCount: 1, totalCount: 1 } }),
    };
  });
  curseforge.bytes('/files/nouveau.jar', mod);
  let folder;
  const launcher = await startLauncher({
    // Modrinth knows nothing of the mod: its sides stay unknown.
    services: { curseforge_api: curseforge.url, curseforge_api_key: CURSEFORGE_KEY, modrinth_api: curseforge.url },
    files: (home) => {
      folder = join(home.data, 'modpacks', 'cible');
      return {
        ...modpacksFile([{ id: 'cible', title: 'Cible', game_version: '1.19.2', loader: 'forge', mods_dir: folder }]),
        'data/modpacks/cible/mods/.keep': '',
      };
    },
  });
  const { page } = launcher;
  const gridSettled = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  try {
    await openMods(page);
    await page.click('.subnav-btn[data-modstab="curseforge"]');
    await page.selectOption('#content-type-select-cf', 'mod');
    await page.waitForFunction(() => document.getElementById('add-to-select-cf').options.length === 2);
    await page.selectOption('#add-to-select-cf', 'cible');
    await page.fill('#modpack-search-input-cf', 'ancien');
    await page.click('#modpack-search-btn-cf');
    await page.waitForFunction(() => document.getElementById('browse-modpack-grid-cf').textContent === 'Recherche en cours...');
    await page.fill('#modpack-search-input-cf', '  nouveau ');
    await page.click('#modpack-search-btn-cf');
    await page.locator('#browse-modpack-grid-cf .modpack-card').first().waitFor();
    const older = page.waitForResponse((response) => response.url().includes('/invoke?name=search_curseforge_content'));
    late.ancien.resolve();
    await older;
    await gridSettled();
    const NEWER = [
      {
        title: 'Nouveau',
        author: `par ${MARKUP}`,
        description: 'Une description',
        badges: ['Client/Serveur inconnu'],
        count: '42 téléchargements',
        button: ['Ajouter', false],
        icon: null,
      },
    ];
    assert.deepEqual(await hitCards(page, 'browse-modpack-grid-cf'), NEWER);
    // The search carries the target modpack's game version and loader (Forge is 1), the query trimmed.
    assert.deepEqual(
      searchesOf().map((q) => [q.searchFilter, q.classId, q.gameVersion, q.modLoaderType]),
      [
        ['ancien', '6', '1.19.2', '1'],
        ['nouveau', '6', '1.19.2', '1'],
      ],
    );
    assert.equal(curseforge.requests.find((r) => r.path === '/v1/mods/search').headers['x-api-key'], CURSEFORGE_KEY);

    // A late failure of an older search leaves the newer grid alone too.
    await page.fill('#modpack-search-input-cf', 'lente');
    await page.click('#modpack-search-btn-cf');
    await page.waitForFunction(() => document.getElementById('browse-modpack-grid-cf').textContent === 'Recherche en cours...');
    await page.fill('#modpack-search-input-cf', 'vide');
    await page.click('#modpack-search-btn-cf');
    await page.locator('#browse-modpack-grid-cf .loading-text', { hasText: 'Aucun résultat' }).waitFor();
    const failed = page.waitForResponse((response) => response.url().includes('/invoke?name=search_curseforge_content'));
    late.lente.resolve();
    assert.equal((await (await failed).json()).ok, false);
    await gridSettled();
    assert.equal(await page.textContent('#browse-modpack-grid-cf'), 'Aucun résultat ne correspond à cette recherche.');

    // Back to the newer results, then add: the button is closed while the add runs.
    await page.fill('#modpack-search-input-cf', 'nouveau');
    await page.click('#modpack-search-btn-cf');
    const add = page.locator('#browse-modpack-grid-cf [data-add="238222"]');
    await add.waitFor();
    const alerted = page.waitForEvent('dialog');
    await add.click();
    await alerted;
    assert.equal(page.alerts.length, 1);
    assert.match(page.alerts[0], /^Échec de l'ajout : .+/);
    assert.deepEqual(await add.evaluate((b) => [b.textContent, b.disabled]), ['Ajouter', false]);
    page.alerts.length = 0;

    const sent = page.waitForRequest((request) => request.url().includes('/invoke?name=add_curseforge_item_to_modpack'));
    await add.click();
    assert.deepEqual(JSON.parse((await sent).postData()), {
      modpackId: 'cible',
      projectId: '238222',
      projectType: 'mod',
      title: 'Nouveau',
      description: 'Une description',
      iconUrl: null,
      clientSide: null,
      serverSide: null,
    });
    await secondFileRequest.promise;
    assert.deepEqual(await add.evaluate((b) => [b.textContent, b.disabled]), ['Ajout...', true]);
    fileGate.resolve();
    await page.waitForFunction(() => document.querySelector('[data-add="238222"]').textContent !== 'Ajout...');
    assert.deepEqual(await add.evaluate((b) => [b.textContent, b.disabled]), ['Ajouté ✓', true]);
    assert.deepEqual(page.alerts, []);
    const [stored] = await launcher.invoke('list_installed_modpacks');
    assert.deepEqual(
      stored.items.map((i) => [i.title, i.source, i.project_type, i.client_side, i.server_side]),
      [['Nouveau', 'curseforge', 'mod', null, null]],
    );
    assert.deepEqual(readFileSync(join(folder, 'mods', 'nouveau.jar')), mod);
    assert.deepEqual((await foreignElements(page)).planted, 0);
  } finally {
    late.ancien.resolve();
    late.lente.resolve();
    fileGate.resolve();
    await launcher.close();
    await curseforge.stop();
  }
});

const UNRESOLVED_ALERT = (names) =>
  `${names.length} mod(s) n'ont pas pu être récupérés (téléchargement tiers désactivé sur CurseForge, et introuvables sur Modrinth) :\n\n` +
  names.map((name) => `- ${name}`).join('\n') +
  '\n\nÀ télécharger manuellement depuis leur page CurseForge et à déposer dans le dossier "mods" du modpack.';

test('CurseForge install and import against the core: progress where it belongs, buttons closed meanwhile, unresolved mods listed', async () => {
  const curseforge = await new FakeService().start();
  const mod = Buffer.from('un mod CurseForge');
  // One mod CurseForge hands out, one it does not (its name holds markup), and an override.
  const manifest = {
    minecraft: { version: '1.20.1', modLoaders: [{ id: 'forge-47.2.0', primary: true }] },
    manifestType: 'minecraftModpack',
    manifestVersion: 1,
    name: 'Gros pack',
    version: '2.0',
    author: 'auteur',
    overrides: 'overrides',
    files: [
      { projectID: 100, fileID: 1000, required: true },
      { projectID: 200, fileID: 2000, required: true },
    ],
  };
  const pack = zipArchive({ 'manifest.json': JSON.stringify(manifest), 'overrides/config/reglage.txt': 'oui' });
  const data = (value) => ({ body: JSON.stringify({ data: value }) });
  curseforge.on('GET', '/v1/mods/search', () => data([curseforgeHit({ id: 777, name: 'Gros pack' })]));
  // The modpack's newest file: first without an address (the install is refused), then the archive.
  let packFiles = 0;
  curseforge.on('GET', '/v1/mods/777/files', () => {
    packFiles++;
    return data([curseforgeFile(curseforge, 'pack.zip', pack, packFiles === 1 ? { downloadUrl: null } : {})]);
  });
  curseforge.bytes('/files/pack.zip', pack);
  curseforge.on('GET', '/v1/mods/100/files/1000', () => data(curseforgeFile(curseforge, 'un.jar', mod, { displayName: 'Un mod 1.0' })));
  curseforge.on('GET', '/v1/mods/200/files/2000', () => data(curseforgeFile(curseforge, 'deux.jar', mod, { displayName: 'Deux', downloadUrl: null })));
  curseforge.bytes('/files/un.jar', mod);
  // The mods' names; the test may hold the answer to look at the page meanwhile.
  let namesHeld = null;
  curseforge.on('POST', '/v1/mods', async () => {
    if (namesHeld) {
      namesHeld.reached.resolve();
      await namesHeld.release.promise;
    }
    return data([
      { id: 100, name: 'Un mod', summary: '', logo: null },
      { id: 200, name: MARKUP, summary: '', logo: null },
    ]);
  });
  const holdNames = () => {
    namesHeld = { reached: gate(), release: gate() };
    return namesHeld;
  };
  const launcher = await startLauncher({
    // Modrinth knows none of the mods: the one CurseForge keeps stays unresolved.
    services: { curseforge_api: curseforge.url, curseforge_api_key: CURSEFORGE_KEY, modrinth_api: curseforge.url },
  });
  const { page } = launcher;
  const NAMES_TEXT = 'Récupération des informations des mods...';
  const stored = async (id) => {
    const m = (await launcher.invoke('list_installed_modpacks')).find((pack) => pack.modrinth_project_id === id);
    return {
      title: m.title,
      source: m.source,
      game: m.game_version,
      loader: m.loader,
      loaderVersion: m.loader_version,
      items: m.items.map((i) => i.title),
      dir: m.mods_dir,
    };
  };
  try {
    await openMods(page);
    await page.click('.subnav-btn[data-modstab="curseforge"]');
    await page.click('#modpack-search-btn-cf');
    const install = page.locator('#browse-modpack-grid-cf [data-install="777"]');
    await install.waitFor();
    const installState = () => install.evaluate((b) => [b.textContent, b.disabled]);

    // Refused by its author: the alert says so, and the button is offered again.
    let alerted = page.waitForEvent('dialog');
    await install.click();
    await alerted;
    assert.equal(page.alerts.length, 1);
    assert.match(page.alerts[0], /^Échec de l'installation : .*téléchargement tiers désactivé/);
    assert.deepEqual(await installState(), ['Installer', false]);

    // Installed: its progress on its button and on the play button, while the button stays closed.
    page.alerts.length = 0;
    let held = holdNames();
    await install.click();
    await held.reached.promise;
    await page.waitForFunction((text) => document.querySelector('[data-install="777"]').textContent === text, NAMES_TEXT);
    assert.deepEqual(await installState(), [NAMES_TEXT, true]);
    assert.equal(await page.textContent('#play-btn'), NAMES_TEXT);
    alerted = page.waitForEvent('dialog');
    held.release.resolve();
    await alerted;
    assert.deepEqual(page.alerts, [UNRESOLVED_ALERT([MARKUP])]);
    assert.deepEqual(await installState(), ['Installé', true]);
    // The install no longer listens: a later text reaches only the play button.
    await page.evaluate(() => window.__deliverEvent('download-progress', 'Autre travail...'));
    assert.equal(await install.textContent(), 'Installé');
    const installed = await stored('777');
    assert.deepEqual(
      { ...installed, dir: undefined },
      { title: 'Gros pack', source: 'curseforge', game: '1.20.1', loader: 'forge', loaderVersion: '47.2.0', items: ['Un mod'], dir: undefined },
    );
    assert.deepEqual(readFileSync(join(installed.dir, 'mods', 'un.jar')), mod);
    assert.equal(readFileSync(join(installed.dir, 'config', 'reglage.txt'), 'utf8'), 'oui');

    // The import of the same archive from disk: every text on the status line, the card closed meanwhile.
    const zip = join(launcher.home.root, 'pack.zip');
    writeFileSync(zip, pack);
    await page.click('.subnav-btn[data-modstab="installed"]');
    await page.locator('#installed-modpack-grid .installed-modpack-card', { hasText: 'Gros pack' }).waitFor();
    await page.evaluate(() => {
      const line = document.getElementById('curseforge-import-status');
      window.__statusTexts = [];
      new MutationObserver((records) => {
        for (const record of records) for (const node of record.addedNodes) window.__statusTexts.push(node.textContent);
      }).observe(line, { childList: true });
    });
    page.alerts.length = 0;
    held = holdNames();
    await page.evaluate((path) => window.__dialogFiles.push(path), zip);
    await page.click('#curseforge-import-btn');
    await held.reached.promise;
    await page.waitForFunction((text) => document.getElementById('curseforge-import-status').textContent === text, NAMES_TEXT);
    assert.equal(await page.isDisabled('#curseforge-import-btn'), true);
    alerted = page.waitForEvent('dialog');
    held.release.resolve();
    await alerted;
    assert.deepEqual(page.alerts, [UNRESOLVED_ALERT([MARKUP])]);
    assert.equal(await page.textContent('#curseforge-import-status'), 'Modpack importé avec succès.');
    await page.waitForFunction(() => !document.getElementById('curseforge-import-btn').disabled);
    const texts = await page.evaluate(() => window.__statusTexts);
    const EXPECTED = [
      'Import en cours...',
      "Lecture de l'archive...",
      'Copie des fichiers de configuration...',
      'Résolution du mod 1/2...',
      'Résolution du mod 2/2...',
      NAMES_TEXT,
      'Vérification client/serveur sur Modrinth...',
      'Recherche des mods manquants sur Modrinth...',
      'Modpack importé (1 mod(s) introuvables, même sur Modrinth — à récupérer manuellement).',
      'Modpack importé avec succès.',
    ];
    assert.deepEqual(
      texts.filter((text) => EXPECTED.includes(text)),
      EXPECTED,
      JSON.stringify(texts),
    );
    assert.ok(texts.includes('Téléchargement de Un mod 1.0 (1/2)...'), JSON.stringify(texts));
    const imported = await stored('');
    assert.deepEqual(
      { ...imported, dir: undefined },
      { title: 'Gros pack', source: 'curseforge', game: '1.20.1', loader: 'forge', loaderVersion: '47.2.0', items: ['Un mod'], dir: undefined },
    );
    assert.notEqual(imported.dir, installed.dir);
    assert.deepEqual(readFileSync(join(imported.dir, 'mods', 'un.jar')), mod);
    assert.equal(await page.locator('#installed-modpack-grid .installed-modpack-card', { hasText: 'Gros pack' }).count(), 2);
    assert.deepEqual((await foreignElements(page)).planted, 0);
    assert.deepEqual(page.errors, []);
  } finally {
    namesHeld?.release.resolve();
    await launcher.close();
    await curseforge.stop();
  }
});

test('create form with the core’s answers scripted: labels, empty lists, failures, a stale lookup and a null loader version', async () => {
  const services = await new FakeService().start();
  services.json(MANIFEST_PATH, versionManifest(services, VERSION_ENTRIES));
  const launcher = await startLauncher({ services: { game_meta: services.url } });
  const { page } = launcher;
  const script = (name, answers) => page.evaluate(([n, a]) => window.__scriptedAnswers.set(n, a), [name, answers]);
  const settle = (key, answer) => page.evaluate(([k, a]) => window.__heldCalls[k](a), [key, answer]);
  try {
    await page.locator('#version-list .version-row').first().waitFor({ state: 'attached' });
    await openMods(page);
    await page.click('#installed-modpack-grid .add-modpack-card:not(#curseforge-import-btn)');

    // A lookup for an older choice that answers last fills nothing.
    await script('get_loaders_for_version', [{ hold: 'old' }, { ok: true, value: ['forge', 'bizarre'] }]);
    await page.selectOption('#new-modpack-version', '1.19.4');
    assert.deepEqual(await selectState(page, 'new-modpack-loader'), { disabled: true, value: '', options: [['', 'Recherche des loaders...']] });
    await page.selectOption('#new-modpack-version', '1.20.1');
    await page.waitForFunction(() => !document.getElementById('new-modpack-loader').disabled);
    await settle('old', { ok: true, value: ['fabric'] });
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await selectState(page, 'new-modpack-loader'), {
      disabled: false,
      value: '',
      options: [
        ['', 'Choisir un modloader...'],
        ['forge', 'Forge'],
        ['bizarre', 'bizarre'],
      ],
    });

    const LOADER_VERSIONS = [
      [
        { ok: true, value: [] },
        { disabled: true, value: '', options: [['', 'Aucune version disponible']] },
      ],
      [
        { ok: false, error: MARKUP },
        { disabled: true, value: '', options: [['', `Erreur (${MARKUP})`]] },
      ],
      [
        { ok: true, value: ['47.2.0', '47.1.0'] },
        {
          disabled: false,
          value: '47.2.0',
          options: [
            ['47.2.0', '47.2.0'],
            ['47.1.0', '47.1.0'],
          ],
        },
      ],
    ];
    for (const [answer, expected] of LOADER_VERSIONS) {
      await script('get_loader_versions', [answer]);
      await page.selectOption('#new-modpack-loader', '');
      await page.selectOption('#new-modpack-loader', 'forge');
      await page.waitForFunction(() => document.getElementById('new-modpack-loader-version').textContent !== 'Chargement...');
      assert.deepEqual(await selectState(page, 'new-modpack-loader-version'), expected);
    }

    // The loader versions failed: "Créer" sends a null loader version, and the button is closed while it runs.
    await script('get_loader_versions', [{ ok: false, error: 'erreur réseau: hors ligne' }]);
    await page.selectOption('#new-modpack-loader', 'bizarre');
    await page.waitForFunction(() => document.getElementById('new-modpack-loader-version').textContent.startsWith('Erreur'));
    await page.fill('#new-modpack-title', ' Sans version ');
    await script('create_custom_modpack', [{ hold: 'create' }]);
    await page.click('#new-modpack-create-btn');
    assert.equal(await page.isDisabled('#new-modpack-create-btn'), true);
    await settle('create', { ok: false, error: 'erreur disque: plein' });
    await page.waitForFunction(() => !document.getElementById('new-modpack-create-btn').disabled);
    assert.equal(await page.isVisible('#create-modpack-form'), true, 'a failed creation keeps the form open');
    assert.equal(await page.inputValue('#new-modpack-title'), ' Sans version ');
    const created = await page.evaluate(() => window.__scriptedCalls.filter((c) => c.name === 'create_custom_modpack').map((c) => c.args));
    assert.deepEqual(created, [{ title: 'Sans version', gameVersion: '1.20.1', loader: 'bizarre', loaderVersion: null }]);

    // A failed loader lookup leaves the loader select closed with the core's text: "Créer" then asks for a loader.
    await script('get_loaders_for_version', [{ ok: false, error: MARKUP }]);
    await page.selectOption('#new-modpack-version', '1.19.4');
    await page.waitForFunction(() => document.getElementById('new-modpack-loader').textContent.startsWith('Erreur'));
    assert.deepEqual(await selectState(page, 'new-modpack-loader'), { disabled: true, value: '', options: [['', `Erreur (${MARKUP})`]] });
    const alerted = page.waitForEvent('dialog');
    await page.click('#new-modpack-create-btn');
    await alerted;
    assert.deepEqual(page.alerts, ['Indique un nom, une version Minecraft et un modloader pour le modpack.']);
    assert.deepEqual((await foreignElements(page)).planted, 0);
  } finally {
    await launcher.close();
    await services.stop();
  }
});
