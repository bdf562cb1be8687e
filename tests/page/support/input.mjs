// A player's pointer and keyboard as the system reports them, for Playwright pages.

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The system's double-click time: a second press within it counts as a double
// click's, a slower one as a new single click.
export const DOUBLE_CLICK_MS = 400;

// The browser's own input channel, where each event carries the time the system gave it.
const sessions = new WeakMap();
function inputChannel(page) {
  if (!sessions.has(page)) sessions.set(page, page.context().newCDPSession(page));
  return sessions.get(page);
}

// A press and release of the left button at `point`, dated `at` (ms since the epoch).
async function press(channel, point, clickCount, at) {
  const event = { x: point.x, y: point.y, button: 'left', clickCount, timestamp: at / 1000 };
  await channel.send('Input.dispatchMouseEvent', { ...event, type: 'mousePressed', buttons: 1 });
  await channel.send('Input.dispatchMouseEvent', { ...event, type: 'mouseReleased', buttons: 0 });
}

// A double click: the pointer moved onto `point` from outside, then two
// presses there `gap` ms apart, the hand moving `dx` px right between them;
// the second counted as the system counts it. The presses are dated as the
// system dates them, so that a loaded machine that delivers the second one
// late does not make the double click slower than it was.
export async function doubleClick(page, point, gap, { dx = 0 } = {}) {
  await page.mouse.move(1, 1);
  await page.mouse.move(point.x, point.y);
  const channel = await inputChannel(page);
  const first = Date.now();
  await press(channel, point, 1, first);
  await pause(gap);
  const second = { x: point.x + dx, y: point.y };
  const at = first + gap;
  if (dx !== 0)
    await channel.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: second.x, y: second.y, button: 'none', buttons: 0, timestamp: at / 1000 });
  await press(channel, second, gap < DOUBLE_CLICK_MS ? 2 : 1, at);
}

// A key held down `ms` ms, repeated meanwhile as a keyboard repeats it (about 30 times a second), then released.
export async function holdKey(page, key, ms) {
  await page.keyboard.down(key);
  for (let held = 0; held < ms; held += 33) {
    await pause(33);
    await page.keyboard.down(key);
  }
  await page.keyboard.up(key);
}
