// Starts the loopback bridge (the real core behind HTTP) over a fresh portable
// home: a temporary folder with "config" and "data", a services.json that
// points at the test's fakes, and any store files the test wants in place.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

export const sourceDir = process.env.VELMORA_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
export const buildDir = process.env.VELMORA_BUILD_DIR ?? join(sourceDir, 'build');

// files: { 'config/modpacks.json': '...', ... } written before the core starts,
// or a function of the home giving them (for records that name its folders).
export function makeHome({ services = {}, files = {} } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'velmora-page-'));
  const home = { root, config: join(root, 'config'), data: join(root, 'data'), keyFile: join(root, 'keys', 'seal.key') };
  mkdirSync(home.config, { recursive: true });
  mkdirSync(home.data, { recursive: true });
  writeFileSync(join(home.config, 'services.json'), JSON.stringify(services, null, 2));
  for (const [name, text] of Object.entries(typeof files === 'function' ? files(home) : files)) {
    mkdirSync(dirname(join(root, name)), { recursive: true });
    writeFileSync(join(root, name), text);
  }
  home.remove = () => rmSync(root, { recursive: true, force: true });
  return home;
}

export async function startBridge(home) {
  const program = process.env.VELMORA_PAGE_BRIDGE;
  if (!program) throw new Error('VELMORA_PAGE_BRIDGE is not set (run these tests through ctest)');
  const args = ['--ui', join(sourceDir, 'ui'), '--config', home.config, '--data', home.data, '--key-file', home.keyFile];
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const port = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const match = /^port (\d+)$/.exec(line);
      if (match) resolve(Number(match[1]));
      else reject(new Error(`unexpected bridge output: ${line}`));
    });
    child.once('exit', (code) => reject(new Error(`bridge ended with status ${code}`)));
  });
  return {
    url: `http://127.0.0.1:${port}`,
    // Closing its standard input ends the bridge.
    async stop() {
      child.stdin.end();
      await exited;
    },
  };
}
