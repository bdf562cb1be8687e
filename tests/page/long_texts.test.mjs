// Long and changing texts keep the page still at 900x600: the create form's
// buttons stay where they are while the selects fill, long modpack titles
// leave the Home view usable, and a long install progress stays on its card;
// whatever is cut shows whole in its tooltip.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { closeChromium, modpacksFile, startLauncher, startLauncherWithVersions } from './support/launcher.mjs';

after(closeChromium);

const box = (page, selector) =>
  page.$eval(selector, (node) => {
    const { x, y, width, height } = node.getBoundingClientRect();
    return { x, y, right: x + width, bottom: y + height, height };
  });

// Answers the page gets for `name` in place of the core's, in order (see the shell stand-in).
const script = (page, name, answers) => page.evaluate(([n, a]) => window.__scriptedAnswers.set(n, a), [name, answers]);

const LONG_ERROR = "erreur réseau: la connexion au service des loaders a été refusée par l'hôte distant après trois essais";

describe('the create form', () => {
  let launcher;
  let page;
  before(async () => {
    launcher = await startLauncherWithVersions();
    page = launcher.page;
    await page.click('#mods-nav-btn');
    await page.click('#installed-modpack-grid .add-modpack-card:not(#curseforge-import-btn)');
  });
  after(async () => launcher?.close());

  test('"Créer" and "Annuler" stay where they are while the selects fill; a long error shows whole in the tooltip', async () => {
    const buttons = async () => ({ create: await box(page, '#new-modpack-create-btn'), cancel: await box(page, '#new-modpack-cancel-btn') });
    const still = await buttons();
    const CASES = [
      { loaderVersions: { ok: true, value: ['0.15.0', '0.14.9'] }, shown: '0.15.0', title: null },
      { loaderVersions: { ok: false, error: LONG_ERROR }, shown: `Erreur (${LONG_ERROR})`, title: `Erreur (${LONG_ERROR})` },
    ];
    for (const { loaderVersions, shown, title } of CASES) {
      await script(page, 'get_loaders_for_version', [{ ok: true, value: ['fabric', 'quilt'] }]);
      await script(page, 'get_loader_versions', [{ hold: 'versions' }]);
      await page.selectOption('#new-modpack-version', '');
      await page.selectOption('#new-modpack-version', '1.20.1');
      await page.waitForFunction(() => !document.getElementById('new-modpack-loader').disabled);
      assert.deepEqual(await buttons(), still, 'loaders listed');
      await page.selectOption('#new-modpack-loader', 'fabric');
      await page.waitForFunction(() => window.__heldCalls.versions !== undefined);
      assert.deepEqual(await buttons(), still, 'loader versions awaited');
      await page.evaluate((answer) => window.__heldCalls.versions(answer), loaderVersions);
      await page.waitForFunction((text) => document.getElementById('new-modpack-loader-version').selectedOptions[0]?.textContent === text, shown);
      assert.deepEqual(await buttons(), still, shown);
      assert.equal(await page.$eval('#new-modpack-loader-version', (select) => select.getAttribute('title')), title);
      await page.evaluate(() => delete window.__heldCalls.versions);
    }
    await screenshot(page, 'page-mods-create-form-error.png');
  });
});

describe('long titles on the Home view', () => {
  const TITLES = ['Le Tisserand des Royaumes Oubliés v2', "L'Odyssée des Bâtisseurs de Cathédrales Flottantes au-dessus des Océans de Lave Éternelle", 'Court'];
  let launcher;
  let page;
  before(async () => {
    launcher = await startLauncher({ files: modpacksFile(TITLES.map((title, i) => ({ id: `p${i}`, title }))) });
    page = launcher.page;
  });
  after(async () => launcher?.close());

  for (const [i, title] of TITLES.entries()) {
    test(`a ${title.length}-character modpack title keeps the play button and the info cards in the window`, async () => {
      await page.click('.mode-icon-btn[data-mode="modded"]');
      await page.click('#version-dropdown-btn');
      await page.click(`#version-list .version-row:nth-child(${i + 1})`);
      await page.waitForFunction((t) => document.getElementById('hero-title').textContent === t, title);
      await page.mouse.move(450, 100);
      const hero = await page.$eval('#hero-title', (node) => ({
        lines: Math.round(node.getBoundingClientRect().height / parseFloat(getComputedStyle(node).lineHeight)),
        cut: node.scrollHeight > node.clientHeight + 1,
        title: node.getAttribute('title'),
      }));
      assert.ok(hero.lines <= 2, JSON.stringify(hero));
      assert.equal(hero.title, hero.cut ? title : null, JSON.stringify(hero));
      if (title.length > 80) assert.equal(hero.cut, true);
      for (const selector of ['#play-btn', '#bottom-cards']) assert.ok((await box(page, selector)).bottom <= 600, selector);
      if (title.length > 80) await screenshot(page, 'page-home-long-title.png');
    });
  }
});

test('a long install progress stays on its browse card, whole in the tooltip', async () => {
  const launcher = await startLauncher();
  const { page } = launcher;
  try {
    await page.click('#mods-nav-btn');
    await page.click('.subnav-btn[data-modstab="modrinth"]');
    const hit = { project_id: 'P1', title: 'Grand Pack', author: 'auteur', description: 'Un pack.', downloads: 1234567, icon_url: null };
    await script(page, 'search_content', [{ ok: true, value: [hit, { ...hit, project_id: 'P2' }] }]);
    await script(page, 'install_modpack', [{ hold: 'install' }]);
    await page.click('#modpack-search-btn');
    await page.click('#browse-modpack-grid [data-install="P1"]');
    await page.waitForFunction(() => window.__heldCalls.install !== undefined);
    const PROGRESS = 'Téléchargement des mods du modpack (128/342) : sodium-fabric-0.5.3+mc1.20.1.jar';
    await page.evaluate((text) => window.__deliverEvent('download-progress', text), PROGRESS);
    const card = await box(page, '#browse-modpack-grid .modpack-card:has([data-install="P1"])');
    const button = await box(page, '[data-install="P1"]');
    assert.ok(button.right <= card.right && button.x >= card.x, JSON.stringify({ card, button }));
    assert.deepEqual(await page.$eval('[data-install="P1"]', (b) => [b.textContent, b.title]), [PROGRESS, PROGRESS]);
    await screenshot(page, 'page-mods-install-progress.png');
    await page.evaluate(() => window.__heldCalls.install({ ok: true, value: null }));
    await page.waitForFunction(() => document.querySelector('[data-install="P1"]').textContent === 'Installé');
    assert.equal(await page.$eval('[data-install="P1"]', (b) => b.getAttribute('title')), null);
  } finally {
    await launcher.close();
  }
});

describe('browse card footers in four columns', () => {
  const hit = (n) => ({
    project_id: `P${n}`,
    title: `Pack ${n}`,
    author: 'auteur',
    description: 'Un pack.',
    downloads: 123456789,
    icon_url: null,
    client_side: 'required',
    server_side: 'required',
  });
  const HITS = Array.from({ length: 8 }, (_, n) => hit(n));
  let launcher;
  let page;
  before(async () => {
    launcher = await startLauncher({ files: modpacksFile([{ id: 'm1', title: 'Mon pack' }]) });
    page = launcher.page;
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.click('#mods-nav-btn');
    await page.click('.subnav-btn[data-modstab="modrinth"]');
  });
  after(async () => launcher?.close());

  // Each footer's count and button: whether either is cut, and whether they lie in the card.
  const footers = () =>
    page.$$eval('#browse-modpack-grid .modpack-card', (cards) =>
      cards.map((card) => {
        const inside = (node) => {
          const [c, n] = [card.getBoundingClientRect(), node.getBoundingClientRect()];
          return n.left >= c.left && n.right <= c.right && n.top >= c.top && n.bottom <= c.bottom;
        };
        const [count, action] = [card.querySelector('.modpack-card-count'), card.querySelector('.card-btn')];
        const whole = (node) => node.scrollWidth <= node.clientWidth && inside(node);
        return { count: [count.textContent, whole(count)], action: [action.textContent, whole(action)] };
      }),
    );
  const columns = () => page.$eval('#browse-modpack-grid', (grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length);
  const COUNT = `${new Intl.NumberFormat('fr-FR').format(123456789)} téléchargements`;

  const CASES = [
    { type: 'modpack', command: 'search_content', action: 'Installer' },
    { type: 'mod', command: 'search_content', action: 'Ajouter' },
  ];
  for (const { type, command, action } of CASES) {
    test(`at 1280x800 the ${type} hits show the download count and "${action}" whole`, async () => {
      await page.selectOption('#content-type-select', type);
      if (type !== 'modpack') {
        await page.waitForFunction(() => [...document.getElementById('add-to-select').options].some((o) => o.value === 'm1'));
        await page.selectOption('#add-to-select', 'm1');
      }
      await script(page, command, [{ ok: true, value: HITS }]);
      await page.click('#modpack-search-btn');
      await page.waitForFunction((n) => document.querySelectorAll('#browse-modpack-grid .modpack-card').length === n, HITS.length);
      assert.equal(await columns(), 4);
      const expected = HITS.map(() => ({ count: [COUNT, true], action: [action, true] }));
      assert.deepEqual(await footers(), expected);
      if (type === 'modpack') await screenshot(page, 'page-mods-browse-four-columns.png');
    });
  }

  test('at 1280x800 a long install progress keeps the count whole and the card as high as it was', async () => {
    await page.selectOption('#content-type-select', 'modpack');
    await script(page, 'search_content', [{ ok: true, value: HITS }]);
    await script(page, 'install_modpack', [{ hold: 'install' }]);
    await page.click('#modpack-search-btn');
    const card = '#browse-modpack-grid .modpack-card:has([data-install="P0"])';
    await page.waitForSelector(card);
    const idle = await box(page, card);
    await page.click('[data-install="P0"]');
    await page.waitForFunction(() => window.__heldCalls.install !== undefined);
    const PROGRESS = 'Téléchargement des mods du modpack (128/342) : sodium-fabric-0.5.3+mc1.20.1.jar';
    await page.evaluate((text) => window.__deliverEvent('download-progress', text), PROGRESS);
    assert.deepEqual((await footers())[0], { count: [COUNT, true], action: [PROGRESS, false] });
    assert.deepEqual(await box(page, card), idle);
    assert.equal(await page.$eval('[data-install="P0"]', (b) => b.title), PROGRESS);
    await page.evaluate(() => window.__heldCalls.install({ ok: true, value: null }));
    await page.waitForFunction(() => document.querySelector('[data-install="P0"]').textContent === 'Installé');
  });
});
