// The Mods view's paint in the real window, for the page of ui/ beside the
// page before the paint work: each launcher copy (its page packed with the
// probe, see probe.js) starts portable under the virtual display at 900x600,
// with 200 installed modpacks (their folders in place), one of them holding
// 500 items, and every icon served by a loopback fake. The probe times the
// view switch, the overlay and two scripted scrolls and saves its figures as
// the settings' game folder, read back here from "settings.json".
//
// Every wait is bounded and named: a launcher whose window or page never
// comes, or a page that stops in a step, ends the bench with the wait that
// ran out instead of holding it for ever.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { FakeService } from '../../tests/page/support/fake_services.mjs';
import { contentItem, modpackRecord } from '../../tests/page/support/records.mjs';
import { findWindow, until } from '../../tests/real_window/support/display.mjs';
import { startPortableLauncher } from '../../tests/real_window/support/portable_launcher.mjs';

const MODPACKS = 200;
const ITEMS = 500;
const ITEMS_PER_PACK = 3;
const REPORT_PREFIX = 'velmora-bench:';
// From the launcher's start to its window and the probe's first word (the
// web process has loaded the page): seconds, even on a loaded machine.
const START_WAIT_MS = 45_000;
// One step of the probe (five rounds, or a scroll) on a slow page on a loaded
// machine; the probe gives up on a step's own waits before this.
const STEP_WAIT_MS = 150_000;
// A launcher's or the fake's stop, and the drawing of the icon.
const STOP_WAIT_MS = 15_000;
const GOALS = { mods: 250, overlay: 300, scroll: 30 };
// Starts of each launcher copy, taken in turns so that a change of the
// machine's load falls on both pages alike.
const STARTS = 3;

const LOADERS = [
  ['fabric', '0.15.11'],
  ['forge', '47.2.0'],
  ['quilt', null],
  ['neoforge', '20.4.80'],
];
const TYPES = ['mod', 'mod', 'mod', 'resourcepack', 'shader', 'datapack'];
const SIDES = [['required', 'required'], ['required', 'unsupported'], ['unsupported', 'required'], [null, null]];

function item(pack, n, icons) {
  const [client, server] = SIDES[n % SIDES.length];
  const type = TYPES[n % TYPES.length];
  return contentItem({
    id: `${pack}-item-${n}`,
    title: `Contenu numéro ${n} avec un titre assez long pour être coupé`,
    description: n % 5 === 0 ? null : `Ce contenu ajoute ${n} blocs, des recettes et une nouvelle dimension à explorer entre amis.`,
    icon_url: `${icons}/icons/${pack}-${n}.png`,
    project_type: type,
    filename: `contenu-${n}.jar`,
    version_number: n % 3 === 0 ? null : `1.${n % 10}.${n % 7}`,
    source: n % 2 === 0 ? 'modrinth' : 'curseforge',
    client_side: type === 'mod' ? client : null,
    server_side: type === 'mod' ? server : null,
  });
}

// "modpacks.json" and one folder per modpack (its items' files inside).
function storeFiles(icons) {
  return (folder) => {
    const files = {};
    const records = [];
    for (let p = 0; p < MODPACKS; p++) {
      const id = `pack-${p}`;
      const count = p === 0 ? ITEMS : ITEMS_PER_PACK;
      const items = Array.from({ length: count }, (_, n) => item(id, n, icons));
      const [loader, loaderVersion] = LOADERS[p % LOADERS.length];
      const modsDir = join(folder, 'data', 'modpacks', id);
      for (const it of items) files[join('data', 'modpacks', id, 'mods', it.filename)] = 'jar';
      records.push(
        modpackRecord({
          id,
          title: `Modpack ${p}${p % 7 === 0 ? ' : une aventure technique et magique' : ''}`,
          icon_url: `${icons}/icons/${id}.png`,
          loader,
          loader_version: loaderVersion,
          mods_dir: modsDir,
          source: p % 3 === 0 ? 'curseforge' : 'modrinth',
          items,
        }),
      );
    }
    files['config/modpacks.json'] = JSON.stringify({ modpacks: records }, null, 2);
    return files;
  };
}

// A 128 x 128 icon with enough detail to cost what a real one costs to decode.
function iconPicture(work) {
  const path = join(work, 'icon.png');
  try {
    execFileSync('convert', ['-size', '128x128', '-seed', '7', 'plasma:fractal', path], { timeout: STOP_WAIT_MS });
  } catch (error) {
    throw new Error(`drawing the icon with convert: ${error.message}`);
  }
  return readFileSync(path);
}

// What the probe saved last: { step } while it works, then its figures or
// { error }; undefined before its first word.
function probeRecord(config) {
  const path = join(config, 'settings.json');
  if (!existsSync(path)) return undefined;
  const gameDir = JSON.parse(readFileSync(path, 'utf8')).game_dir ?? '';
  return gameDir.startsWith(REPORT_PREFIX) ? JSON.parse(gameDir.slice(REPORT_PREFIX.length)) : undefined;
}

// The CPU time, in ms, that process `pid` and its descendants (the web
// view's processes) have used so far, from /proc: counted in the kernel's
// ticks of 10 ms.
const TICK_MS = 10;
function cpuTicks(pid) {
  let ticks;
  let tasks;
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks = Number(fields[11]) + Number(fields[12]);
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return 0; // gone meanwhile
  }
  for (const task of tasks) {
    let children = '';
    try {
      children = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8');
    } catch {
      continue;
    }
    for (const child of children.split(' ').filter(Boolean)) ticks += cpuTicks(Number(child));
  }
  return ticks;
}
const cpuTimeMs = (pid) => cpuTicks(pid) * TICK_MS;

// `promise`, or a failure naming `what` once `ms` have passed.
function within(promise, what, ms) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms / 1000} s waiting for ${what}`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Throws, naming `what`, once the launcher has ended.
function checkRunning(launcher, what) {
  const ended = launcher.ended();
  if (ended !== null) throw new Error(`the launcher ended (${JSON.stringify(ended)}) while waiting for ${what}`);
}

// `promise`, unless the launcher ends first.
async function whileRunning(launcher, what, promise) {
  let watching = true;
  const watch = until(what, () => !watching || checkRunning(launcher, what), { timeoutMs: Infinity, pauseMs: 200 });
  try {
    return await Promise.race([promise, watch]);
  } finally {
    watching = false;
  }
}

// Polls what the probe saved until `done(record)` holds, for at most `ms`;
// a launcher that ends meanwhile ends the wait at once.
function probeAnswer(launcher, what, done, ms) {
  return until(
    what,
    () => {
      checkRunning(launcher, what);
      const record = probeRecord(launcher.config);
      return record !== undefined && done(record) ? record : undefined;
    },
    { timeoutMs: ms, pauseMs: 50 },
  );
}

// The steps whose frames are counted, by the probe's names, and the figure each gives.
const SCROLL_STEPS = { 'the Mods view scroll': 'scrollCpu', 'the overlay scroll': 'overlayScrollCpu' };

// Follows the probe from its first word through its steps to its figures,
// adding the CPU time the launcher's processes spent in each scroll step
// (the step's frames drawn and its few record writes) per frame.
async function probeFigures(launcher, startedAt) {
  const firstWordMs = Math.max(0, START_WAIT_MS - (Date.now() - startedAt));
  let record = await probeAnswer(launcher, "the probe's first word (the launcher's web process loading the page)", () => true, firstWordMs);
  const cpu = {};
  while (record.step !== undefined) {
    const step = record.step;
    const from = cpuTimeMs(launcher.pid);
    record = await probeAnswer(launcher, `the probe's end of ${step}`, (next) => next.step !== step, STEP_WAIT_MS);
    cpu[step] = cpuTimeMs(launcher.pid) - from;
  }
  if (record.error) throw new Error(record.error);
  for (const [step, figure] of Object.entries(SCROLL_STEPS)) record[figure] = cpu[step] / record.scrollFrames;
  return record;
}

async function runPage(program, icons) {
  const services = Object.fromEntries(
    ['game_meta', 'modrinth_api', 'curseforge_api', 'github_api', 'fabric_meta', 'quilt_meta'].map((key) => [key, icons]),
  );
  const startedAt = Date.now();
  const launcher = await startPortableLauncher({ program, services, files: storeFiles(icons) });
  let figures;
  try {
    const window = await whileRunning(launcher, 'its window', findWindow('Velmora Launcher', { timeoutMs: START_WAIT_MS }));
    if (window.width !== 900 || window.height !== 600) throw new Error(`window of ${window.width}x${window.height}`);
    figures = await probeFigures(launcher, startedAt);
  } catch (error) {
    error.message += `\nlauncher output:\n${launcher.output()}`;
    // The wait that ran out is the news; a launcher slow to stop after it is not.
    await within(launcher.stop(), "the launcher's exit", STOP_WAIT_MS).catch((stopError) => console.error(stopError.message));
    throw error;
  }
  await within(launcher.stop(), "the launcher's exit", STOP_WAIT_MS);
  return figures;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (values) => `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)})`;
const fps = (values) => `${median(values).toFixed(1)} fps`;

// The first round of a start pays for what the engine does once (its first
// use of each drawing path, the first loads); the later rounds show the page.
const first = (reports, key, part) => reports.map((report) => report[key][0][part]);
const later = (reports, key, part) => reports.flatMap((report) => report[key].slice(1).map((round) => round[part]));

// The machine's load average over one minute, as the kernel counts it.
const load = () => loadavg()[0].toFixed(1);

function printTable(before, current, loads) {
  const row = (what, pick, key, part, goal = '') => [what, ms(pick(before, key, part)), ms(pick(current, key, part)), goal];
  const paintRows = (key, what, goal) => [
    row(`${what}, first time`, first, key, 'paint'),
    row(`${what}, again`, later, key, 'paint', `<= ${goal} ms`),
    row('  of which script', later, key, 'script'),
  ];
  const rates = (reports, key) => reports.map((report) => report[key]);
  const rows = [
    ...paintRows('mods', 'Mods view painted', GOALS.mods),
    ...paintRows('overlay', `${ITEMS}-item overlay painted`, GOALS.overlay),
    row('  all its cards in place, again', later, 'overlay', 'whole'),
    ['Mods view scroll', fps(rates(before, 'scroll')), fps(rates(current, 'scroll')), `>= ${GOALS.scroll} fps`],
    ['Overlay scroll', fps(rates(before, 'overlayScroll')), fps(rates(current, 'overlayScroll')), `>= ${GOALS.scroll} fps`],
    ['  CPU time per frame, Mods view', ms(rates(before, 'scrollCpu')), ms(rates(current, 'scrollCpu')), ''],
    ['  CPU time per frame, overlay', ms(rates(before, 'overlayScrollCpu')), ms(rates(current, 'overlayScrollCpu')), ''],
  ];
  const head = ['', 'before', 'now', 'goal'];
  const widths = head.map((_, c) => Math.max(...[head, ...rows].map((row) => row[c].length)));
  const line = (row) => row.map((cell, c) => cell.padEnd(widths[c])).join('   ').trimEnd();
  const { modpacks, items } = current[0];
  console.log(`Mods view, real window 900x600, ${modpacks} modpacks, one of ${items} items, ${STARTS} starts of each page`);
  console.log('(paint: median, min-max in brackets; scroll: median of the starts; CPU time: the launcher and its web view, median and range of the starts)');
  console.log(`load average (1 min): ${loads.start} at the first start, ${loads.end} after the last`);
  console.log(line(head));
  for (const row of rows) console.log(line(row));
}

const work = mkdtempSync(join(tmpdir(), 'velmora-bench-page-'));
const fake = await new FakeService().start();
try {
  const icon = iconPicture(work);
  fake.onMatch('GET', /\/icons\/.+\.png/, () => ({ type: 'image/png', body: icon }));
  const before = [];
  const current = [];
  const loads = { start: load() };
  for (let start = 0; start < STARTS; start++) {
    before.push(await runPage(process.env.VELMORA_BENCH_LAUNCHER_BEFORE, fake.url));
    current.push(await runPage(process.env.VELMORA_BENCH_LAUNCHER_CURRENT, fake.url));
  }
  loads.end = load();
  printTable(before, current, loads);
} finally {
  await within(fake.stop(), "the icons' fake to stop", STOP_WAIT_MS);
  rmSync(work, { recursive: true, force: true });
}
