// One launcher per pair of folders: a second start of the same portable copy
// hands over to the window already open and leaves at once, writing nothing;
// another portable copy is another launcher and opens its own window. Run on
// a private session bus (dbus-run-session), where the instances meet, and
// once with no bus reachable at all.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { test } from 'node:test';
import { findWindow, until } from './support/display.mjs';
import { startPortableLauncher } from './support/portable_launcher.mjs';

const run = promisify(execFile);
// Far above the second a start takes, even on a loaded machine.
const LIMIT_MS = 120_000;
// GTK's accessibility bridge would start its own bus services on the private
// session bus and wait on them; the test needs none of it.
const QUIET = { NO_AT_BRIDGE: '1' };
const TITLE = 'Velmora Launcher';

// Every service points at a closed loopback port: nothing leaves the machine.
const NOWHERE = 'http://127.0.0.1:9';
const services = Object.fromEntries(
  ['game_meta', 'game_libraries', 'game_assets', 'fabric_meta', 'quilt_meta', 'modrinth_api', 'curseforge_api',
    'github_api', 'github_uploads', 'github_web', 'updater_host'].map((key) => [key, NOWHERE]),
);

async function visibleWindows() {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${TITLE}$`]);
    return stdout.trim().split('\n').filter(Boolean).length;
  } catch {
    return 0; // xdotool ends with status 1 while no window matches
  }
}

// Every entry below `folder` with its size and modification time, and the bytes of small files.
function entries(folder, into = {}) {
  let names;
  try {
    names = readdirSync(folder);
  } catch {
    return into;
  }
  for (const name of names) {
    const path = join(folder, name);
    const info = statSync(path);
    into[path] = { size: info.size, mtime: info.mtimeMs, bytes: info.isFile() && info.size < 65536 ? readFileSync(path, 'latin1') : null };
    if (info.isDirectory()) entries(path, into);
  }
  return into;
}

// Every file the launcher keeps: the copy's folders and, per user, the seal key's
// (what GTK itself caches for the user is not the launcher's).
const launcherFiles = (launcher) => ({
  ...entries(launcher.config),
  ...entries(launcher.data),
  ...entries(join(launcher.user, 'config', 'velmora-launcher')),
  ...entries(join(launcher.user, 'data', 'velmora-launcher')),
});

// The launcher's window, or a failure that tells what the program said.
async function windowOf(launcher) {
  await findWindow(TITLE, { timeoutMs: LIMIT_MS }).catch((error) => {
    throw new Error(`${error.message}; ended ${JSON.stringify(launcher.ended())}, wrote: ${launcher.output()}`);
  });
}

// The second start of `first`'s copy: it must end with status 0 and leave every file as it was.
async function secondStartLeaves(first) {
  const before = launcherFiles(first);
  const second = first.startAgain();
  const status = await until('the second start to end', () => second.ended(), { timeoutMs: LIMIT_MS }).catch(
    async (error) => {
      await second.stop();
      throw new Error(`${error.message}; it wrote: ${second.output()}`);
    },
  );
  assert.deepEqual(status, { code: 0, signal: null }, second.output());
  assert.deepEqual(launcherFiles(first), before);
  assert.equal(first.ended(), null, first.output());
  assert.equal(await visibleWindows(), 1);
  return second;
}

test('a second start of one copy hands over and writes nothing; another copy runs beside it', async () => {
  const first = await startPortableLauncher({ services, env: QUIET });
  let other;
  try {
    await windowOf(first);
    await secondStartLeaves(first);
    other = await startPortableLauncher({ services, env: QUIET });
    await until('the other copy\'s window', async () => (await visibleWindows()) === 2, { timeoutMs: LIMIT_MS });
    assert.equal(other.ended(), null, other.output());
    assert.equal(first.ended(), null, first.output());
  } finally {
    await Promise.allSettled([first.stop(), other?.stop()]);
  }
});

test('without a session bus the second start is still turned away', async () => {
  const first = await startPortableLauncher({
    services,
    env: { ...QUIET, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/velmora-bus' },
  });
  try {
    await windowOf(first);
    const second = await secondStartLeaves(first);
    assert.match(second.output(), /Velmora Launcher est déjà ouvert sur /);
  } finally {
    await first.stop();
  }
});
