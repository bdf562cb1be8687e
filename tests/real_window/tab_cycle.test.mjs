// Tab goes round the page in the real window: the built launcher, under a
// virtual display, on its Home view. Each Tab puts the focus ring on the
// page's next control, and Tab past the last control puts it on the first
// again: the web view is the window's only stop, so no Tab of a round is
// spent with nothing focused. Two rounds and one more stop, each stop's ring
// compared with the one Chromium draws there.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { closeChromium, startLauncher } from '../page/support/launcher.mjs';
import { findWindow } from './support/display.mjs';
import { testFolders } from './support/folders.mjs';
import { awaitLook } from './support/looks.mjs';
import { SAME_LOOK, difference, readPicture } from './support/pictures.mjs';
import { withPortableLauncher } from './support/portable_launcher.mjs';

// The Home view's controls in the order Tab reaches them (the play button is disabled until a version is chosen).
const STOPS = ['active-profile-chip', 'mode vanilla', 'mode modded', 'mods-nav-btn', 'view settings', 'version-dropdown-btn'];

let folders;

before(() => {
  folders = testFolders('velmora-real-window-tab-');
});

after(async () => {
  await closeChromium();
  folders?.remove();
});

// In the reference: the page with nothing focused, then one picture per Tab
// stop with the region around the focused control, where its ring is drawn.
async function walkStops(page) {
  await page.locator('#version-dropdown-btn').waitFor();
  const viewport = page.viewportSize();
  await page.mouse.move(viewport.width - 2, viewport.height - 2);
  const none = join(folders.work, 'reference-none.png');
  await page.screenshot({ path: none, animations: 'disabled' });
  const stops = [];
  for (const [n, expected] of STOPS.entries()) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const node = document.activeElement;
      const box = node.getBoundingClientRect();
      const name = node.id || (node.dataset.mode ? `mode ${node.dataset.mode}` : `view ${node.dataset.view}`);
      return { name, region: { x: box.x - 6, y: box.y - 6, width: box.width + 12, height: box.height + 12 } };
    });
    assert.equal(stop.name, expected, `stop ${n + 1}`);
    const picture = join(folders.work, `reference-${n + 1}.png`);
    await page.screenshot({ path: picture, animations: 'disabled' });
    stops.push({ ...stop, picture });
  }
  return { none, stops, sidebar: await page.locator('#sidebar').boundingBox() };
}

test('Tab past the last control of the page puts the focus ring on the first, round after round', async (t) => {
  const reference = await startLauncher();
  let walk;
  try {
    walk = await walkStops(reference.page);
  } finally {
    await reference.close();
  }
  const none = await readPicture(walk.none);
  const pictures = await Promise.all(walk.stops.map((stop) => readPicture(stop.picture)));
  // In the reference every stop's ring shows around its control.
  for (const [n, stop] of walk.stops.entries()) {
    const change = difference(pictures[n], none, stop.region);
    assert.ok(change > SAME_LOOK, `the ring of ${stop.name} changes its region only by ${change.toFixed(1)}`);
  }

  await withPortableLauncher({ services: {} }, async (launcher) => {
    const window = await findWindow('Velmora Launcher', { timeoutMs: 60_000 });
    assert.deepEqual([window.width, window.height], [900, 600]);
    await window.movePointerAway();
    // The page drawn, nothing focused yet.
    await awaitLook(t, window, 'home', { picture: none, region: walk.sidebar }, folders);
    for (let n = 0; n <= 2 * STOPS.length; n++) {
      const at = n % STOPS.length;
      const { name, region } = walk.stops[at];
      await window.key('Tab');
      await awaitLook(t, window, `tab-${n + 1}-${name}`, { picture: pictures[at], previous: none, region }, folders);
    }
    assert.equal(launcher.ended(), null);
  });
});
