// Waiting for the real window to show a state of the reference walk.
import { copyFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { until } from './display.mjs';
import { compareLook, readPicture } from './pictures.mjs';
import { replayActions } from './route.mjs';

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
    }, { timeoutMs: 120_000, pauseMs: 50 });
  } catch (error) {
    if (existsSync(path)) copyFileSync(path, join(artifacts, `real-window-failed-${name}.png`));
    throw new Error(`${error.message}; last differences ${last?.near.toFixed(1)} to it, ${last?.far.toFixed(1)} to the state before`);
  }
  t.diagnostic(`${name}: ${last.near.toFixed(1)} from its reference, ${last.far.toFixed(1)} from the state before`);
  return path;
}

// Plays every walked step in the real window and awaits its look (the
// reference picture of the step, told from the one before). `shotName(step)`
// names the steps whose capture and reference are kept as artefacts
// ("real-window-NAME.png" and "real-window-reference-NAME.png"); `checkStep(step)`
// runs once a step shows, for what the window cannot show (stores, folders).
export async function followWalk(t, window, walked, pictures, folders, shotName = () => null, checkStep = () => {}) {
  for (const [i, entry] of walked.entries()) {
    const { step, region, ignored, picture } = entry;
    await replayActions(window, entry);
    const shot = await awaitLook(t, window, step.name, { picture: pictures[i], previous: pictures[i - 1], region, ignored }, folders);
    const name = shotName(step);
    if (name) {
      copyFileSync(shot, join(folders.artifacts, `real-window-${name}.png`));
      copyFileSync(picture, join(folders.artifacts, `real-window-reference-${name}.png`));
    }
    await checkStep(step);
  }
}
