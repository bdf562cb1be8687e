// The virtual display the test runs on (xvfb-run gives DISPLAY): finding the
// launcher's window, clicking and typing into it with xdotool, and capturing
// it with ImageMagick's `import`. There is no window manager, so the window
// sits where it opened and keeps the pointer's focus.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `check` until it gives a value other than undefined/false, or fails
// after `timeoutMs` with `what` in the message. The pause between polls only
// paces the polling; the wait ends on the condition.
export async function until(what, check, { timeoutMs = 120_000, pauseMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value !== undefined && value !== false && value !== null) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
}

async function xdotool(args) {
  const { stdout } = await run('xdotool', args);
  return stdout;
}

// The visible top-level window whose title is exactly `title`, with its size.
export async function findWindow(title, options) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  const id = await until(`a window named "${title}"`, async () => {
    try {
      return (await xdotool(['search', '--onlyvisible', '--name', pattern])).trim().split('\n')[0] || undefined;
    } catch {
      return undefined; // xdotool ends with status 1 while no window matches
    }
  }, options);
  const geometry = Object.fromEntries(
    (await xdotool(['getwindowgeometry', '--shell', id]))
      .trim()
      .split('\n')
      .map((line) => line.split('='))
      .map(([key, value]) => [key, Number(value)]),
  );
  return new Window(id, geometry.WIDTH, geometry.HEIGHT);
}

export class Window {
  constructor(id, width, height) {
    this.id = id;
    this.width = width;
    this.height = height;
  }

  // A left click at (x, y) of the window.
  async click({ x, y }) {
    await xdotool(['mousemove', '--window', this.id, String(Math.round(x)), String(Math.round(y)), 'click', '1']);
  }

  // A double click at (x, y) of the window, `gap` ms between its clicks
  // (within the system's double-click time, it counts as one), the pointer
  // moved `move` px right between them.
  async doubleClick({ x, y }, gap, move = 0) {
    const at = (dx) => ['mousemove', '--window', this.id, String(Math.round(x + dx)), String(Math.round(y))];
    if (move === 0) await xdotool([...at(0), 'click', '--repeat', '2', '--delay', String(gap), '1']);
    else await xdotool([...at(0), 'click', '1', 'sleep', String(gap / 1000), ...at(move), 'click', '1']);
  }

  // One more click `ms` ms from now, where the pointer rests.
  async clickAgain(ms) {
    await pause(ms);
    await xdotool(['click', '1']);
  }

  // The pointer to the window's lower right corner, so that no hover look
  // stays on what was clicked.
  async movePointerAway() {
    await xdotool(['mousemove', '--window', this.id, String(this.width - 2), String(this.height - 2)]);
  }

  // One key to the focused element, by its web name ("Tab", "Enter").
  async key(name) {
    await xdotool(['key', { Enter: 'Return' }[name] ?? name]);
  }

  // One key held down for `ms` ms: the display repeats it meanwhile, as a keyboard does.
  async holdKey(name, ms) {
    const key = { Enter: 'Return' }[name] ?? name;
    await xdotool(['keydown', key]);
    await pause(ms);
    await xdotool(['keyup', key]);
  }

  // Types into the focused element (the one last clicked).
  async type(text) {
    await xdotool(['type', '--delay', '40', text]);
  }

  // The window's pixels as a PNG file at `path`.
  async capture(path) {
    await run('import', ['-window', this.id, path]);
    return path;
  }
}
