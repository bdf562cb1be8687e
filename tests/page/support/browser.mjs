// Debian's Chromium driven by Playwright, with the window's injected object
// played by a small script over the loopback bridge's HTTP API.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { buildDir } from './bridge.mjs';

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
];

// Runs in the page before its own script: `window.velmora` over HTTP, and a
// record of every text and state the play button takes.
function installShellStandIn() {
  const listeners = new Map();
  let polling = false;
  let cursor = 0;
  let waiting = []; // [count, resolve]: calls waiting for events sent before their answer

  // The window delivers progress and answers in the order they were sent; an
  // answer here waits until the events sent before it have been heard.
  function heard(count) {
    if (!polling || cursor >= count) return Promise.resolve();
    return new Promise((resolve) => waiting.push([count, resolve]));
  }

  function settleHeard() {
    const ready = waiting.filter(([count]) => cursor >= count);
    waiting = waiting.filter(([count]) => cursor < count);
    for (const [, resolve] of ready) resolve();
  }

  async function pollEvents() {
    if (polling) return;
    polling = true;
    cursor = (await (await fetch('/events')).json()).next;
    settleHeard();
    for (;;) {
      let reply;
      try {
        reply = await (await fetch(`/events?after=${cursor}`)).json();
      } catch {
        return;
      }
      for (const { event, payload } of reply.events) {
        for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
      }
      cursor = reply.next;
      settleHeard();
    }
  }

  // Delivers an event to the page's listeners as the window would, for texts
  // the core under test does not send.
  window.__deliverEvent = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };

  // Answers the page gets for a command in place of the core's, for outcomes
  // the core under test cannot reach offline: name → [{ ok, value | error }
  // or { hold: key }, ...]. A held call waits until the test settles
  // window.__heldCalls[key] with { ok, value | error }. Each such call is
  // recorded in window.__scriptedCalls.
  window.__scriptedAnswers = new Map();
  window.__scriptedCalls = [];
  window.__heldCalls = {};

  window.__dialogFiles = [];
  window.__dialogCalls = [];
  // The name of every command the page calls, in order, and how many are still unanswered.
  window.__invoked = [];
  window.__callsInFlight = 0;
  const counted = (call) => {
    window.__callsInFlight++;
    const done = () => window.__callsInFlight--;
    call.then(done, done);
    return call;
  };
  window.velmora = Object.freeze({
    invoke(name, args) {
      window.__invoked.push(name);
      return counted(answer(name, args));
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      pollEvents();
      return () => listeners.get(event).delete(handler);
    },
    openFileDialog(options) {
      window.__dialogCalls.push(options);
      return Promise.resolve(window.__dialogFiles.shift() ?? null);
    },
  });

  function answer(name, args) {
    const scripted = window.__scriptedAnswers.get(name)?.shift();
    if (scripted) {
      window.__scriptedCalls.push({ name, args });
      const settle = (answer) => (answer.ok ? Promise.resolve(answer.value) : Promise.reject(answer.error));
      if (scripted.hold === undefined) return settle(scripted);
      return new Promise((resolve) => {
        window.__heldCalls[scripted.hold] = resolve;
      }).then(settle);
    }
    return fetch(`/invoke?name=${encodeURIComponent(name)}`, { method: 'POST', body: JSON.stringify(args ?? {}) })
      .then((response) => response.json())
      .then(async (answer) => {
        await heard(answer.events);
        return answer.ok ? answer.value : Promise.reject(answer.error);
      });
  }

  window.__playButton = [];
  document.addEventListener('DOMContentLoaded', () => {
    const button = document.getElementById('play-btn');
    if (!button) return;
    new MutationObserver((records) => {
      for (const record of records) {
        if (record.type === 'childList') {
          for (const node of record.addedNodes) window.__playButton.push({ text: node.textContent, disabled: button.disabled });
        } else {
          window.__playButton.push({ text: button.textContent, disabled: button.disabled });
        }
      }
    }).observe(button, { childList: true, characterData: true, subtree: true, attributes: true, attributeFilter: ['disabled'] });
  });
}

// One Chromium per test file (Playwright gives it a fresh user-data folder);
// each launcher gets its own context, so no two tests share storage.
let shared = null;

function sharedChromium() {
  shared ??= chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS });
  return shared;
}

// Ends the file's Chromium; call it once the file's tests are done.
export async function closeChromium() {
  if (shared) await (await shared).close();
  shared = null;
}

export async function openBrowser() {
  const chromiumBrowser = await sharedChromium();
  const context = await chromiumBrowser.newContext({
    locale: 'fr-FR',
    timezoneId: 'Europe/Paris',
    viewport: { width: 900, height: 600 },
  });
  // Nothing leaves the machine: the web-font service is unreachable, as offline.
  await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort());
  return {
    context,
    close: () => context.close(),
  };
}

// Opens the page served by `bridge`; alerts are recorded in `page.alerts` and accepted.
export async function openLauncher(browser, bridge) {
  const page = await browser.context.newPage();
  page.alerts = [];
  page.errors = [];
  page.on('dialog', (dialog) => {
    page.alerts.push(dialog.message());
    dialog.accept();
  });
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.addInitScript(installShellStandIn);
  await page.goto(`${bridge.url}/index.html`);
  return page;
}

export async function screenshot(page, name) {
  const folder = join(buildDir, 'artifacts');
  mkdirSync(folder, { recursive: true });
  const path = join(folder, name);
  await page.screenshot({ path });
  return path;
}
