// Waiting for the real window to show a state of the reference walk.
import { copyFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { until } from './display.mjs';
import { compareLook, readPicture } from './pictures.mjs';

// Captures the window into `work` until it shows `look` (see compareLook);
// the last capture's path. A capture that never matches is kept in
// `artifacts` as "real-window-failed-NAME.png".
export async function awaitLook(t, window, name, look, { work, artifacts }) {
  const path = join(work, `real-${name}.png`);
  let last = null;
  try {
    await until(`the window to show "${name}"`, async () => {
      last = compareLook(await readPicture(await window.capture(path)), look);
      return last.shows;
    }, { timeoutMs: 30_000, pauseMs: 50 });
  } catch (error) {
    if (existsSync(path)) copyFileSync(path, join(artifacts, `real-window-failed-${name}.png`));
    throw new Error(`${error.message}; last differences ${last?.near.toFixed(1)} to it, ${last?.far.toFixed(1)} to the state before`);
  }
  t.diagnostic(`${name}: ${last.near.toFixed(1)} from its reference, ${last.far.toFixed(1)} from the state before`);
  return path;
}
