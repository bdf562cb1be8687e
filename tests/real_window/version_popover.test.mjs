// The version popover in the real window at its default size: the built
// launcher, under a virtual display, opens the popover with a click; the
// popover with its filter chips lies inside the 900x600 window and the window
// shows it as the Chromium reference does; Escape closes it. Screenshots land
// in the build's "artifacts" folder.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import { buildDir } from '../page/support/bridge.mjs';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from '../page/support/fake_services.mjs';
import { closeChromium, startLauncher } from '../page/support/launcher.mjs';
import { findWindow, until } from './support/display.mjs';
import { awaitLook } from './support/looks.mjs';
import { SAME_LOOK, difference, readPicture } from './support/pictures.mjs';
import { startPortableLauncher } from './support/portable_launcher.mjs';
import { walkReference } from './support/route.mjs';

const run = promisify(execFile);

const STEPS = [
  { name: 'popover-closed', ready: (page) => page.locator('#version-list .version-row').first().waitFor({ state: 'attached' }), look: '#view-home' },
  {
    name: 'popover-open',
    actions: [{ click: '#version-dropdown-btn' }],
    ready: (page) => page.locator('#version-popover').waitFor({ state: 'visible' }),
    look: '#version-popover',
    measure: ['#version-popover', '#version-filters'],
  },
];

let mirror;
let work;
let artifacts;

before(async () => {
  mirror = await new FakeService().start();
  mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
  work = mkdtempSync(join(tmpdir(), 'velmora-real-window-popover-'));
  artifacts = join(buildDir, 'artifacts');
  mkdirSync(artifacts, { recursive: true });
});

after(async () => {
  await closeChromium();
  await mirror?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const within = (box, width, height) => box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height;

test('the version popover opens inside the 900x600 window and Escape closes it', async (t) => {
  const reference = await startLauncher({ services: { game_meta: mirror.url } });
  let walked;
  try {
    walked = await walkReference(reference.page, STEPS, work);
  } finally {
    await reference.close();
  }
  const [closed, open] = walked;
  const popover = open.boxes['#version-popover'];
  // In the reference the popover and its chips fit in the window.
  for (const box of [popover, open.boxes['#version-filters']]) assert.ok(within(box, 900, 600), JSON.stringify(box));
  const [closedPicture, openPicture] = await Promise.all([readPicture(closed.picture), readPicture(open.picture)]);
  const change = difference(openPicture, closedPicture, popover);
  assert.ok(change > SAME_LOOK, `opening changes the popover's region only by ${change.toFixed(1)}`);

  const launcher = await startPortableLauncher({ services: { game_meta: mirror.url } });
  try {
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    await until('the version list request', () => mirror.count('GET', MANIFEST_PATH) > 0, { timeoutMs: 60_000 });
    const looks = { work, artifacts };
    await awaitLook(t, window, 'popover-closed', { picture: closedPicture, region: popover }, looks);

    await window.click(open.points[0]);
    await window.movePointerAway();
    const shown = await awaitLook(t, window, 'popover-open', { picture: openPicture, previous: closedPicture, region: popover }, looks);
    copyFileSync(shown, join(artifacts, 'real-window-version-popover.png'));
    copyFileSync(open.picture, join(artifacts, 'real-window-reference-version-popover.png'));

    // The window has the keyboard focus since the click.
    await run('xdotool', ['key', 'Escape']);
    const closedShot = await awaitLook(t, window, 'popover-escaped', { picture: closedPicture, previous: openPicture, region: popover }, looks);
    copyFileSync(closedShot, join(artifacts, 'real-window-version-popover-closed.png'));
    assert.equal(launcher.ended(), null);
  } catch (error) {
    error.message += `\nlauncher output:\n${launcher.output()}`;
    throw error;
  } finally {
    await launcher.stop();
  }
});
