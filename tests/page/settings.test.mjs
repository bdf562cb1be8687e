// The Settings view: the stored values shown, saved and shown again; the
// slider's steps; unsaved edits dropped on leaving.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { closeChromium, startLauncher } from './support/launcher.mjs';

after(closeChromium);

const form = (page) =>
  page.evaluate(() => ({
    label: document.getElementById('ram-value').textContent,
    slider: document.getElementById('ram-slider').value,
    gameDir: document.getElementById('game-dir-input').value,
    token: document.getElementById('github-token-input').value,
  }));

async function openSettings(page) {
  await page.click('.nav-btn[data-view="settings"]');
  await page.waitForFunction(() => document.getElementById('game-dir-input').value !== './game');
}

async function moveSlider(page, value) {
  await page.$eval(
    '#ram-slider',
    (slider, v) => {
      slider.value = v;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    String(value),
  );
}

const storedSettings = (home) => JSON.parse(readFileSync(join(home.config, 'settings.json'), 'utf8'));

// Clicks "Enregistrer" and waits for the core's answer.
async function save(page) {
  const answered = page.waitForResponse((response) => response.url().includes('/invoke?name=save_settings'));
  await page.click('#save-settings-btn');
  return (await answered).json();
}

test('settings are saved and shown again: "8192 Mo"', async () => {
  const launcher = await startLauncher();
  const { page, home } = launcher;
  try {
    await openSettings(page);
    assert.deepEqual(await form(page), { label: '4096 Mo', slider: '4096', gameDir: join(home.data, 'game'), token: '' });
    await moveSlider(page, 8192);
    assert.equal(await page.textContent('#ram-value'), '8192 Mo');
    await page.fill('#game-dir-input', '/srv/jeux');
    await page.fill('#github-token-input', 'ghp_exemple');
    assert.deepEqual((await save(page)).ok, true);
    await screenshot(page, 'page-settings.png');

    await page.click('.mode-icon-btn[data-mode="vanilla"]');
    await page.evaluate(() => {
      document.getElementById('ram-value').textContent = '';
    });
    await page.click('.nav-btn[data-view="settings"]');
    await page.waitForFunction(() => document.getElementById('ram-value').textContent !== '');
    assert.deepEqual(await form(page), { label: '8192 Mo', slider: '8192', gameDir: '/srv/jeux', token: 'ghp_exemple' });
    const stored = storedSettings(home);
    assert.equal(stored.ram_mb, 8192);
    assert.equal(stored.game_dir, '/srv/jeux');
    assert.notEqual(stored.github_token, 'ghp_exemple', 'the token is not stored in the clear');
  } finally {
    await launcher.close();
  }
});

const STORED = [
  { ram: 3000, label: '3000 Mo', slider: '3072', saved: 3072 },
  { ram: 32768, label: '32768 Mo', slider: '16384', saved: 16384 },
  { ram: 1024, label: '1024 Mo', slider: '1024', saved: 1024 },
];

test('a stored memory size off the slider’s steps is shown as stored and saved as the slider holds it', async () => {
  for (const { ram, label, slider, saved } of STORED) {
    const settings = JSON.stringify({ ram_mb: ram, game_dir: '/srv/jeu', github_token: '' });
    const launcher = await startLauncher({ files: { 'config/settings.json': settings } });
    try {
      await openSettings(launcher.page);
      assert.deepEqual(await form(launcher.page), { label, slider, gameDir: '/srv/jeu', token: '' }, `stored ${ram}`);
      await save(launcher.page);
      assert.equal(storedSettings(launcher.home).ram_mb, saved, `stored ${ram}`);
      assert.equal(storedSettings(launcher.home).github_token, '', 'an empty token is saved empty');
    } finally {
      await launcher.close();
    }
  }
});

test('leaving the view drops unsaved edits', async () => {
  const launcher = await startLauncher();
  const { page, home } = launcher;
  try {
    await openSettings(page);
    await moveSlider(page, 12288);
    await page.fill('#game-dir-input', '/ailleurs');
    await page.click('#mods-nav-btn');
    await page.click('.nav-btn[data-view="settings"]');
    await page.waitForFunction(() => document.getElementById('ram-value').textContent === '4096 Mo');
    assert.deepEqual(await form(page), { label: '4096 Mo', slider: '4096', gameDir: join(home.data, 'game'), token: '' });
  } finally {
    await launcher.close();
  }
});
