// The version popover in the real window at its default size: the built
// launcher, under a virtual display, opens the popover with a click; the
// popover with its filter chips lies inside the 900x600 window and the window
// shows it as the Chromium reference does; Escape closes it. Screenshots land
// in the build's "artifacts" folder.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import { FakeService, MANIFEST_PATH, VERSION_ENTRIES, versionManifest } from '../page/support/fake_services.mjs';
import { closeChromium, startLauncher } from '../page/support/launcher.mjs';
import { findWindow, until } from './support/display.mjs';
import { testFolders } from './support/folders.mjs';
import { awaitLook } from './support/looks.mjs';
import { SAME_LOOK, difference, readPicture } from './support/pictures.mjs';
import { withPortableLauncher } from './support/portable_launcher.mjs';
import { attached, replayActions, visible, walkReference } from './support/route.mjs';

const run = promisify(execFile);

const STEPS = [
  { name: 'popover-closed', ready: attached('#version-list .version-row'), look: '#view-home' },
  {
    name: 'popover-open',
    actions: [{ click: '#version-dropdown-btn' }],
    ready: visible('#version-popover'),
    look: '#version-popover',
    measure: ['#version-popover', '#version-filters'],
  },
];

let mirror;
let folders;

before(async () => {
  mirror = await new FakeService().start();
  mirror.json(MANIFEST_PATH, versionManifest(mirror, VERSION_ENTRIES));
  folders = testFolders('velmora-real-window-popover-');
});

after(async () => {
  await closeChromium();
  await mirror?.stop();
  folders?.remove();
});

const within = (box, width, height) => box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height;

test('the version popover opens inside the 900x600 window and Escape closes it', async (t) => {
  const reference = await startLauncher({ services: { game_meta: mirror.url } });
  let walked;
  try {
    walked = await walkReference(reference.page, STEPS, folders.work);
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

  await withPortableLauncher({ services: { game_meta: mirror.url } }, async (launcher) => {
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    await until('the version list request', () => mirror.count('GET', MANIFEST_PATH) > 0, { timeoutMs: 60_000 });
    await awaitLook(t, window, 'popover-closed', { picture: closedPicture, region: popover }, folders);

    await replayActions(window, open);
    const shown = await awaitLook(t, window, 'popover-open', { picture: openPicture, previous: closedPicture, region: popover }, folders);
    copyFileSync(shown, join(folders.artifacts, 'real-window-version-popover.png'));
    copyFileSync(open.picture, join(folders.artifacts, 'real-window-reference-version-popover.png'));

    // The window has the keyboard focus since the click.
    await run('xdotool', ['key', 'Escape']);
    const closedShot = await awaitLook(t, window, 'popover-escaped', { picture: closedPicture, previous: openPicture, region: popover }, folders);
    copyFileSync(closedShot, join(folders.artifacts, 'real-window-version-popover-closed.png'));
    assert.equal(launcher.ended(), null);
  });
});
