// The real launcher program run as a player would run a portable copy: the
// executable copied into a fresh folder beside a ".portable" marker, so its
// "config" and "data" folders land there, with a "services.json" that sends
// every service to the test's fakes. The per-user folders (where the seal key
// lives) point into the same temporary folder, never at the real home.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

// `env` adds to (or overrides) the environment of every start of the copy.
// files: { 'config/modpacks.json': '...', ... } written into the portable folder
// first, or a function of that folder giving them (for records naming its paths).
// `program` is the executable to copy, the built launcher by default.
export async function startPortableLauncher({ services, env: extra = {}, files = {}, program = process.env.VELMORA_LAUNCHER }) {
  if (!program) throw new Error('VELMORA_LAUNCHER is not set (run this test through ctest)');
  const root = mkdtempSync(join(tmpdir(), 'velmora-real-window-'));
  const folder = join(root, 'Velmora');
  const user = join(root, 'user');
  mkdirSync(join(folder, 'config'), { recursive: true });
  mkdirSync(user);
  copyFileSync(program, join(folder, 'velmora-launcher'));
  writeFileSync(join(folder, '.portable'), '');
  writeFileSync(join(folder, 'config', 'services.json'), JSON.stringify(services, null, 2));
  for (const [name, text] of Object.entries(typeof files === 'function' ? files(folder) : files)) {
    mkdirSync(dirname(join(folder, name)), { recursive: true });
    writeFileSync(join(folder, name), text);
  }

  const env = {
    ...process.env,
    HOME: user,
    XDG_CONFIG_HOME: join(user, 'config'),
    XDG_DATA_HOME: join(user, 'data'),
    XDG_CACHE_HOME: join(user, 'cache'),
    // Mesa's shader cache is written by the web view's processes after the
    // window has gone, racing the removal of the temporary folder.
    MESA_SHADER_CACHE_DISABLE: 'true',
    ...extra,
  };
  const first = launch(join(folder, 'velmora-launcher'), root, env);

  return {
    config: join(folder, 'config'),
    data: join(folder, 'data'),
    user,
    folder,
    // The process id of the first start (its web view's processes are its children).
    pid: first.pid,
    output: first.output,
    ended: first.ended,
    exited: first.exited,
    signal: first.signal,
    // Another start of the same copy, with the same environment.
    startAgain: () => launch(join(folder, 'velmora-launcher'), root, env),
    async stop() {
      await first.stop();
      // The web view's own processes may still be writing their caches for a moment.
      removeLeftovers(root);
    },
  };
}

// A temporary folder that cannot be removed is left behind with a warning:
// it says nothing about the launcher.
function removeLeftovers(root) {
  try {
    rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  } catch (error) {
    console.warn(`left ${root}: ${error.message}`);
  }
}

// One run of the program.
function launch(program, cwd, env) {
  const output = [];
  const child = spawn(program, [], { cwd, stdio: ['ignore', 'pipe', 'pipe'], env });
  child.stdout.on('data', (chunk) => output.push(chunk));
  child.stderr.on('data', (chunk) => output.push(chunk));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let ended = null;
  exited.then((status) => {
    ended = status;
  });
  return {
    pid: child.pid,
    // What the program wrote on its standard output and error so far.
    output: () => Buffer.concat(output).toString(),
    // The exit status once the program has ended, null while it runs.
    ended: () => ended,
    exited,
    // Sends the program a signal by name ("SIGTERM").
    signal: (name) => child.kill(name),
    async stop() {
      if (ended === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

// Runs `body(launcher)` with a started portable launcher; a failure carries
// the launcher's output, and the launcher is stopped in every case.
export async function withPortableLauncher(options, body) {
  const launcher = await startPortableLauncher(options);
  try {
    return await body(launcher);
  } catch (error) {
    error.message += `\nlauncher output:\n${launcher.output()}`;
    throw error;
  } finally {
    await launcher.stop();
  }
}
