// What a screen reader is told: axe-core, run in Chromium on every view,
// overlay and form of a launcher holding 200 modpacks and 16 profiles, finds
// no control without a name (selects, the detail dialog), none named only by
// its tooltip, and no control inside another.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, test } from 'node:test';
import { closeChromium, contentItem, modpackFolderFiles, startLauncher } from './support/launcher.mjs';

after(closeChromium);

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const RULES = ['select-name', 'label-title-only', 'aria-dialog-name', 'nested-interactive'];

const ITEMS = Array.from({ length: 6 }, (_, n) => contentItem({ id: `i${n + 1}`, title: `Mod ${n + 1}`, filename: `i${n + 1}.jar` }));
const PACKS = Array.from({ length: 200 }, (_, n) => ({ id: `p${n + 1}`, title: `Pack ${n + 1}`, items: n === 0 ? ITEMS : [] }));

// The rules' findings on what the page shows now: for each rule, the
// elements it faults and the number it checked and found right.
async function audit(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE_SOURCE });
  return page.evaluate(async (rules) => {
    const result = await window.axe.run(document, { runOnly: { type: 'rule', values: rules }, resultTypes: ['violations', 'passes'] });
    const faults = result.violations.map((rule) => ({ rule: rule.id, targets: rule.nodes.slice(0, 5).map((node) => node.target.join(' ')) }));
    const passes = Object.fromEntries(result.passes.map((rule) => [rule.id, rule.nodes.length]));
    return { faults, passes };
  }, RULES);
}

test('no view, overlay or form has a nameless select or dialog, a control named by its tooltip alone, or a control inside another', async () => {
  const launcher = await startLauncher({ files: (home) => modpackFolderFiles(home.data, PACKS) });
  const { page } = launcher;
  try {
    for (let n = 1; n <= 16; n++) await launcher.invoke('create_offline_profile', { username: `Joueur${n}` });
    const VIEWS = [
      { name: 'Home', show: async () => page.locator('#version-dropdown-btn').waitFor() },
      {
        name: 'Profiles',
        show: async () => {
          await page.click('#active-profile-chip');
          await page.locator('#profile-grid .profile-card').nth(15).waitFor();
        },
      },
      {
        name: 'Mods, installed',
        show: async () => {
          await page.click('#mods-nav-btn');
          await page.locator('#installed-modpack-grid .installed-modpack-card').nth(199).waitFor();
        },
      },
      {
        name: 'Mods, create form',
        show: async () => {
          await page.click('#installed-modpack-grid .add-modpack-card:not(#curseforge-import-btn)');
          await page.locator('#create-modpack-form').waitFor({ state: 'visible' });
        },
      },
      {
        name: 'the overlay',
        show: async () => {
          await page.click('#installed-modpack-grid [data-modpack="p1"] .modpack-card-title');
          await page.locator('#modpack-detail-grid [data-remove-item="i6"]').waitFor();
        },
      },
      {
        name: 'Mods, Modrinth',
        show: async () => {
          await page.keyboard.press('Escape');
          await page.click('#mods-tab-modrinth-btn');
          await page.locator('#content-type-select').waitFor();
        },
      },
      {
        name: 'Mods, CurseForge',
        show: async () => {
          await page.click('#mods-tab-curseforge-btn');
          await page.locator('#content-type-select-cf').waitFor();
        },
      },
      {
        name: 'Mods, Velmora',
        show: async () => {
          await page.click('#mods-tab-velmora-btn');
          await page.locator('#velmora-publish-select option').nth(200).waitFor({ state: 'attached' });
        },
      },
      {
        name: 'Settings',
        show: async () => {
          await page.click('.nav-btn[data-view="settings"]');
          await page.locator('#ram-slider').waitFor();
        },
      },
    ];
    const checked = Object.fromEntries(RULES.map((rule) => [rule, 0]));
    for (const view of VIEWS) {
      await view.show();
      const { faults, passes } = await audit(page);
      assert.deepEqual(faults, [], view.name);
      for (const [rule, nodes] of Object.entries(passes)) checked[rule] += nodes;
    }
    // Each rule found what it checks, and found it right.
    for (const rule of RULES) assert.ok(checked[rule] > 0, `${rule} checked nothing`);
    assert.deepEqual(page.errors, []);
  } finally {
    await launcher.close();
  }
});
