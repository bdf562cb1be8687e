// The folders of a real-window test: a temporary work folder for its
// captures and references, and the build's "artifacts" folder where its
// screenshots are kept; and files awaited by content.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir } from '../../page/support/bridge.mjs';
import { until } from './display.mjs';

export function testFolders(prefix) {
  const artifacts = join(buildDir, 'artifacts');
  mkdirSync(artifacts, { recursive: true });
  const work = mkdtempSync(join(tmpdir(), prefix));
  return { work, artifacts, remove: () => rmSync(work, { recursive: true, force: true }) };
}

// The file's text once it holds `text`.
export const fileHolding = (path, text) =>
  until(`"${text}" in ${path}`, () => (existsSync(path) && readFileSync(path, 'utf8').includes(text) ? readFileSync(path, 'utf8') : undefined), {
    timeoutMs: 120_000,
  });
