// A player's pointer and keyboard as the system reports them, for Playwright pages.

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The system's double-click time: a second press within it counts as a double
// click's, a slower one as a new single click.
export const DOUBLE_CLICK_MS = 400;

// A double click: the pointer moved onto `point` from outside, then two
// presses there `gap` ms apart, the hand moving `dx` px right between them;
// the second counted as the system counts it.
export async function doubleClick(page, point, gap, { dx = 0 } = {}) {
  await page.mouse.move(1, 1);
  await page.mouse.move(point.x, point.y);
  await page.mouse.down({ clickCount: 1 });
  await page.mouse.up({ clickCount: 1 });
  await pause(gap);
  if (dx !== 0) await page.mouse.move(point.x + dx, point.y);
  const clickCount = gap < DOUBLE_CLICK_MS ? 2 : 1;
  await page.mouse.down({ clickCount });
  await page.mouse.up({ clickCount });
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
