// A player's path through the page, walked twice: first in Chromium over the
// loopback bridge (where the page can be asked where things are and when they
// are ready), then in the real window with the pointer and keyboard only.
//
// A step is a few actions ({ click: selector }; { doubleClick: selector, gap,
// dx, move }, its two clicks `gap` ms apart and `dx` px right of the
// element's centre, the pointer moved `move` px right between them; in place
// of a selector, a function of the reference page giving the point; { again:
// ms }, one more click `ms` ms later where the pointer rests; { pause: ms };
// { type: text } into what has the focus; { key: name } for one key, "Tab" or
// "Enter"; { hold: name, ms } for a key held down `ms` ms) and the
// look the page takes after them: `ready` tells when the reference has
// settled, `look` names the element whose region is compared (its box before
// and after the actions, together), or `region(page)` gives that region,
// `ignore` the elements left out of that region (what differs between the two
// runs by nature), `measure` further elements whose boxes the caller needs;
// `keepPointer` leaves the pointer where the actions left it (else it goes to
// the window's corner, so that no hover look stays).
// The Chromium walk gives, per step, the points to click, those boxes and a
// reference screenshot.
import { join } from 'node:path';
import { doubleClick, holdKey } from '../../page/support/input.mjs';
import { pause } from './display.mjs';
import { readPicture } from './pictures.mjs';

// Walks `steps` in a Chromium page; returns for each step the points clicked,
// the compared region, the boxes left out of it, the measured boxes and the
// reference picture's path.
export async function walkReference(page, steps, folder) {
  const walked = [];
  const viewport = page.viewportSize();
  for (const step of steps) {
    const before = step.look ? await page.locator(step.look).first().boundingBox() : null;
    const points = [];
    for (const action of step.actions ?? []) {
      const target = action.click ?? action.doubleClick;
      if (target) {
        const point = typeof target === 'function' ? await target(page) : await centreOf(page, step, target, action.dx ?? 0);
        if (action.click) await page.mouse.click(point.x, point.y);
        else await doubleClick(page, point, action.gap, { dx: action.move ?? 0 });
        points.push(point);
      } else if (action.again !== undefined) {
        await pause(action.again);
        await page.mouse.down();
        await page.mouse.up();
      } else if (action.pause !== undefined) {
        await pause(action.pause);
      } else if (action.hold) {
        await holdKey(page, action.hold, action.ms);
      } else if (action.key) {
        await page.keyboard.press(action.key);
      } else {
        await page.keyboard.type(action.type);
      }
    }
    if (!step.keepPointer) await page.mouse.move(viewport.width - 2, viewport.height - 2);
    if (step.ready) await step.ready(page);
    const after = step.look ? await page.locator(step.look).first().boundingBox() : { x: 0, y: 0, ...viewport };
    if (after === null || after.width < 1 || after.height < 1) throw new Error(`${step.name}: "${step.look}" has no area`);
    const region = step.region ? await step.region(page) : before && before.width >= 1 && before.height >= 1 ? union(before, after) : after;
    const boxes = {};
    for (const selector of step.measure ?? []) boxes[selector] = await page.locator(selector).first().boundingBox();
    const ignored = [];
    for (const selector of step.ignore ?? []) ignored.push(await page.locator(selector).first().boundingBox());
    const picture = join(folder, `reference-${step.name}.png`);
    await page.screenshot({ path: picture, animations: 'disabled' });
    walked.push({ step, points, region, ignored, boxes, picture });
  }
  return walked;
}

// The point `dx` px right of the centre of the element `selector`.
async function centreOf(page, step, selector, dx) {
  const box = await page.locator(selector).first().boundingBox();
  if (box === null) throw new Error(`${step.name}: "${selector}" is not shown`);
  return { x: box.x + box.width / 2 + dx, y: box.y + box.height / 2 };
}

// Walks `steps` in the launcher `reference`, closed afterwards; the walk and its pictures as pixels.
export async function walkAndRead(reference, steps, folder) {
  let walked;
  try {
    walked = await walkReference(reference.page, steps, folder);
  } finally {
    await reference.close();
  }
  return { walked, pictures: await Promise.all(walked.map((entry) => readPicture(entry.picture))) };
}

function union(a, b) {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, width: Math.max(a.x + a.width, b.x + b.width) - x, height: Math.max(a.y + a.height, b.y + b.height) - y };
}

// When a step of the reference has settled: `selector` shown, present, or shown holding `text`.
export const visible = (selector) => (page) => page.locator(selector).first().waitFor({ state: 'visible' });
export const attached = (selector) => (page) => page.locator(selector).first().waitFor({ state: 'attached' });
export const holdsText = (selector, text) => (page) => page.locator(selector, { hasText: text }).first().waitFor({ state: 'visible' });

// Plays a walked step's actions in the real window: its clicks and double
// clicks at the points the reference gave, its keys and typing into what has
// the focus; then the pointer away, unless the step keeps it.
export async function replayActions(window, { step, points }) {
  let clicked = 0;
  for (const action of step.actions ?? []) {
    if (action.click) await window.click(points[clicked++]);
    else if (action.doubleClick) await window.doubleClick(points[clicked++], action.gap, action.move ?? 0);
    else if (action.again !== undefined) await window.clickAgain(action.again);
    else if (action.pause !== undefined) await pause(action.pause);
    else if (action.hold) await window.holdKey(action.hold, action.ms);
    else if (action.key) await window.key(action.key);
    else await window.type(action.type);
  }
  if (!step.keepPointer) await window.movePointerAway();
}
