// A player's pointer and keyboard as the system reports them, for Playwright pages.

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A double click: the pointer moved onto `point` from outside, then two
// presses there `gap` ms apart, the second counted as a double click's.
export async function doubleClick(page, point, gap) {
  await page.mouse.move(1, 1);
  await page.mouse.move(point.x, point.y);
  await page.mouse.down({ clickCount: 1 });
  await page.mouse.up({ clickCount: 1 });
  await pause(gap);
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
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
