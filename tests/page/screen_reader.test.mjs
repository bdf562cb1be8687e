// What a screen reader is told, read from Chromium's own accessibility tree:
// search states, install, launch and publish texts and progress reach a
// polite live region as they show, failures an assertive one (an alert); and
// every control that acts on something names it ("Supprimer Pack 1",
// "Retirer Sodium", "Installer Fabric API", "Fermer", the profile's name on
// the chip) while its visible text stays as it is.
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';
import { modrinthHit } from './support/fake_modrinth.mjs';
import { FakeService } from './support/fake_services.mjs';
import { closeChromium, contentItem, modpackFolderFiles, modpacksFile, startLauncher, startLauncherWithVersions } from './support/launcher.mjs';

after(closeChromium);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page's accessibility tree as Chromium gives it to assistive technology.
async function accessibilityTree(page) {
  page.cdp ??= await page.context().newCDPSession(page);
  const { nodes } = await page.cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const text = (node) =>
    node.role?.value === 'StaticText'
      ? node.name.value
      : (node.childIds ?? [])
          .map((id) => byId.get(id))
          .filter(Boolean)
          .map(text)
          .join('');
  return { nodes, text };
}

// Every live region with its politeness ("polite", "assertive") and the text it holds.
async function liveRegions(page) {
  const { nodes, text } = await accessibilityTree(page);
  return nodes
    .filter((node) => !node.ignored)
    .map((node) => ({ live: node.properties?.find((property) => property.name === 'live')?.value.value, text: text(node) }))
    .filter((region) => region.live === 'polite' || region.live === 'assertive');
}

// Until a live region of `politeness` holds `expected` (a text, or a test of it); fails after a few seconds.
async function told(page, politeness, expected) {
  const matches = typeof expected === 'function' ? expected : (text) => text === expected;
  let regions = [];
  for (const deadline = Date.now() + 5_000; Date.now() < deadline; await pause(50)) {
    regions = await liveRegions(page);
    const region = regions.find((r) => r.live === politeness && matches(r.text));
    if (region) return region.text;
  }
  assert.fail(`no ${politeness} live region holds ${expected}; regions: ${JSON.stringify(regions)}`);
}

// The names of the buttons the tree holds, as a screen reader reads them.
async function buttonNames(page) {
  const { nodes } = await accessibilityTree(page);
  return nodes.filter((node) => !node.ignored && node.role?.value === 'button').map((node) => node.name?.value ?? '');
}

const script = (page, name, answers) => page.evaluate(([n, a]) => window.__scriptedAnswers.set(n, a), [name, answers]);
const settleHeld = (page, key, answer) => page.evaluate(([k, a]) => window.__heldCalls[k](a), [key, answer]);
const heldReached = (page, key) => page.waitForFunction((k) => window.__heldCalls[k], key);
const progress = (page, text) => page.evaluate((t) => window.__deliverEvent('download-progress', t), text);

describe('live regions', () => {
  test('search states are told politely, a failed search at once', async () => {
    const modrinth = await new FakeService().start();
    modrinth.on('GET', '/search', (request) => {
      const query = new URLSearchParams(request.query).get('query');
      if (query === 'panne') return { status: 503, type: 'text/plain', body: 'indisponible' };
      return { body: JSON.stringify({ hits: [], offset: 0, limit: 20, total_hits: 0 }) };
    });
    const launcher = await startLauncher({ services: { modrinth_api: modrinth.url } });
    const { page } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.click('.subnav-btn[data-modstab="modrinth"]');
      const held = modrinth.hold('GET', '/search', () => ({ body: JSON.stringify({ hits: [], offset: 0, limit: 20, total_hits: 0 }) }));
      await page.click('#modpack-search-btn');
      await held.reached;
      await told(page, 'polite', 'Recherche en cours...');
      held.release();
      await told(page, 'polite', 'Aucun résultat ne correspond à cette recherche.');

      modrinth.on('GET', '/search', () => ({ status: 503, type: 'text/plain', body: 'indisponible' }));
      await page.click('#modpack-search-btn');
      const line = page.locator('#browse-modpack-grid .loading-text', { hasText: 'Recherche impossible' });
      await line.waitFor();
      await told(page, 'assertive', await line.textContent());

      // A content type without a target modpack: the gating line.
      await page.selectOption('#content-type-select', 'mod');
      await told(page, 'polite', 'Choisis d\'abord un modpack dans "Ajouter à" pour rechercher du contenu compatible avec lui.');
    } finally {
      await launcher.close();
      await modrinth.stop();
    }
  });

  test('an install is told from "Installation..." through its progress to "Installé"', async () => {
    const modrinth = await new FakeService().start();
    const hits = [modrinthHit({ project_id: 'fabric-api', title: 'Fabric API' })];
    modrinth.on('GET', '/search', () => ({ body: JSON.stringify({ hits, offset: 0, limit: 20, total_hits: 1 }) }));
    const launcher = await startLauncher({ services: { modrinth_api: modrinth.url } });
    const { page } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.click('.subnav-btn[data-modstab="modrinth"]');
      await page.click('#modpack-search-btn');
      await page.locator('#browse-modpack-grid [data-install="fabric-api"]').waitFor();
      await script(page, 'install_modpack', [{ hold: 'install' }]);
      await page.click('#browse-modpack-grid [data-install="fabric-api"]');
      await heldReached(page, 'install');
      await told(page, 'polite', 'Installation...');
      await progress(page, 'Téléchargement des fichiers du modpack (3/12)...');
      await told(page, 'polite', 'Téléchargement des fichiers du modpack (3/12)...');
      await settleHeld(page, 'install', { ok: true, value: null });
      await told(page, 'polite', 'Installé');
    } finally {
      await launcher.close();
      await modrinth.stop();
    }
  });

  test('a launch is told from "Préparation..." through its progress', async () => {
    const launcher = await startLauncherWithVersions();
    const { page } = launcher;
    try {
      await launcher.invoke('create_offline_profile', { username: 'Alex' });
      await page.click('#version-dropdown-btn');
      await page.click('#version-list .version-row >> nth=0');
      await script(page, 'launch_game', [{ hold: 'launch' }]);
      await page.click('#play-btn');
      await heldReached(page, 'launch');
      await told(page, 'polite', 'Préparation...');
      await progress(page, "Recherche d'une installation Java 17...");
      await told(page, 'polite', "Recherche d'une installation Java 17...");
      await settleHeld(page, 'launch', { ok: true, value: null });
    } finally {
      await launcher.close();
    }
  });

  test('a publication is told as it runs; its failure, and a failed import, at once', async () => {
    const launcher = await startLauncher({ files: modpacksFile([{ id: 'a', title: 'Premier' }]) });
    const { page } = launcher;
    try {
      await page.click('#mods-nav-btn');
      await page.click('.subnav-btn[data-modstab="velmora"]');
      await page.waitForFunction(() => document.getElementById('velmora-publish-select').options.length === 2);
      await page.selectOption('#velmora-publish-select', 'a');
      await script(page, 'publish_velmora_modpack', [{ hold: 'publish' }]);
      await page.click('#velmora-publish-btn');
      await heldReached(page, 'publish');
      await told(page, 'polite', 'Publication en cours...');
      await settleHeld(page, 'publish', { ok: false, error: 'erreur réseau: error sending request' });
      await told(page, 'assertive', 'Échec : erreur réseau: error sending request');

      await page.click('.subnav-btn[data-modstab="installed"]');
      await page.locator('#installed-modpack-grid #curseforge-import-btn').waitFor();
      await page.evaluate(() => window.__dialogFiles.push('/nulle/part/modpack.zip'));
      await page.click('#installed-modpack-grid #curseforge-import-btn');
      await page.locator('#curseforge-import-status', { hasText: "Échec de l'import" }).waitFor();
      await told(page, 'assertive', await page.textContent('#curseforge-import-status'));
    } finally {
      await launcher.close();
    }
  });
});

describe('names of controls', () => {
  test('"Supprimer", the crosses, "Installer", "Ajouter", the close button and the chip name what they act on; their texts stay', async () => {
    const modrinth = await new FakeService().start();
    modrinth.on('GET', '/search', (request) => {
      const type = new URLSearchParams(request.query).get('facets') ?? '';
      const hits = type.includes('project_type:mod"')
        ? [modrinthHit({ project_id: 'sodium', title: 'Sodium', project_type: 'mod' })]
        : [modrinthHit({ project_id: 'fabric-api', title: 'Fabric API' }), modrinthHit({ project_id: 'aof', title: 'All of Fabric' })];
      return { body: JSON.stringify({ hits, offset: 0, limit: 20, total_hits: hits.length }) };
    });
    const items = [contentItem({ id: 'i1', title: 'Sodium', filename: 'sodium.jar' }), contentItem({ id: 'i2', title: 'Lithium', filename: 'lithium.jar' })];
    const packs = [
      { id: 'p1', title: 'Pack 1', items },
      { id: 'p2', title: 'Pack 2' },
    ];
    const launcher = await startLauncher({ services: { modrinth_api: modrinth.url }, files: (home) => modpackFolderFiles(home.data, packs) });
    const { page } = launcher;
    const bare = ['✕', 'Supprimer', 'Retirer', 'Installer', 'Installé', 'Ajouter', 'ST'];
    const noBareName = async (where) => {
      const names = await buttonNames(page);
      assert.deepEqual(
        names.filter((name) => bare.includes(name.trim())),
        [],
        where,
      );
      return names;
    };
    try {
      await launcher.invoke('create_offline_profile', { username: 'Steve' });
      await page.reload();
      // The chip shows the initials and is named by the profile.
      await page.waitForFunction(() => document.getElementById('active-profile-avatar').textContent === 'ST');
      let names = await noBareName('Home');
      assert.ok(names.includes('Steve (Hors ligne)'), JSON.stringify(names));

      await page.click('#active-profile-chip');
      await page.locator('#profile-grid .profile-card').waitFor();
      names = await noBareName('Profiles');
      assert.ok(names.includes('Supprimer Steve'), JSON.stringify(names));

      await page.click('#mods-nav-btn');
      await page.locator('#installed-modpack-grid [data-delete="p2"]').waitFor();
      names = await noBareName('Mods');
      assert.deepEqual(
        names.filter((name) => name.startsWith('Supprimer ')),
        ['Supprimer Pack 1', 'Supprimer Pack 2'],
      );
      assert.deepEqual(await page.$$eval('#installed-modpack-grid [data-delete]', (nodes) => nodes.map((node) => node.textContent)), [
        'Supprimer',
        'Supprimer',
      ]);

      await page.click('#installed-modpack-grid [data-modpack="p1"] .modpack-card-title');
      await page.locator('#modpack-detail-grid [data-remove-item="i2"]').waitFor();
      await page.waitForFunction(() => document.querySelector('.app').inert);
      names = await noBareName('the overlay');
      assert.ok(names.includes('Fermer'), JSON.stringify(names));
      assert.deepEqual(
        names.filter((name) => name.startsWith('Retirer ')),
        ['Retirer Sodium', 'Retirer Lithium'],
      );
      assert.deepEqual(await page.$$eval('#modpack-detail-overlay button', (nodes) => nodes.filter((node) => node.textContent === '✕').length), 3);

      await page.keyboard.press('Escape');
      await page.click('.subnav-btn[data-modstab="modrinth"]');
      await page.click('#modpack-search-btn');
      await page.locator('#browse-modpack-grid [data-install="aof"]').waitFor();
      names = await noBareName('Modrinth, modpacks');
      assert.deepEqual(
        names.filter((name) => name.startsWith('Install')),
        ['Installer Fabric API', 'Installer All of Fabric'],
      );
      assert.deepEqual(await page.$$eval('#browse-modpack-grid [data-install]', (nodes) => nodes.map((node) => node.textContent)), ['Installer', 'Installer']);

      await page.selectOption('#content-type-select', 'mod');
      await page.waitForFunction(() => document.getElementById('add-to-select').options.length === 3);
      await page.selectOption('#add-to-select', 'p1');
      await page.click('#modpack-search-btn');
      await page.locator('#browse-modpack-grid [data-add="sodium"]').waitFor();
      names = await noBareName('Modrinth, mods');
      assert.deepEqual(
        names.filter((name) => name.startsWith('Ajout')),
        ['Ajouter Sodium'],
      );
      assert.deepEqual(page.errors, []);
    } finally {
      await launcher.close();
      await modrinth.stop();
    }
  });
});
