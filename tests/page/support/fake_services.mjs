// Fake outside services on 127.0.0.1 for the page tests. Each records the
// requests it gets; a route may hold its answer until the test releases it.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';

// A promise and the function that settles it.
export function settleable() {
  let resolve;
  const promise = new Promise((settle) => {
    resolve = settle;
  });
  return { promise, resolve };
}

// The arrival of a request at a hold, as a promise that rejects when none has
// come within a minute: a test whose request never leaves fails and says so
// instead of waiting for ever. The clock starts at the call.
export function arrivalWithin(arrival, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no request reached ${what} within a minute`)), 60_000);
  });
  return Promise.race([arrival.promise, late]).finally(() => clearTimeout(timer));
}

export class FakeService {
  constructor() {
    this.routes = new Map();
    this.patterns = [];
    this.requests = [];
    this.server = createServer((request, response) => this.#handle(request, response));
  }

  async start() {
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    this.url = `http://127.0.0.1:${this.server.address().port}`;
    return this;
  }

  async stop() {
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }

  // handler(request) → { status?, type?, body } or a promise of it.
  on(method, path, handler) {
    this.routes.set(`${method} ${path}`, handler);
  }

  // A route for every path that `pattern` (a RegExp) matches whole, when no
  // exact route is set: handler(request, match).
  onMatch(method, pattern, handler) {
    this.patterns.push({ method, pattern: new RegExp(`^(?:${pattern.source})$`), handler });
  }

  json(path, value) {
    this.on('GET', path, () => ({ type: 'application/json', body: JSON.stringify(value) }));
  }

  bytes(path, buffer) {
    this.on('GET', path, () => ({ type: 'application/octet-stream', body: buffer }));
  }

  // A route whose answers wait until release() is called.
  hold(method, path, handler) {
    const gate = settleable();
    const arrival = settleable();
    this.on(method, path, async (request) => {
      arrival.resolve();
      await gate.promise;
      return handler(request);
    });
    return {
      release: gate.resolve,
      get reached() {
        return arrivalWithin(arrival, `the held route ${method} ${path}`);
      },
    };
  }

  count(method, path) {
    return this.requests.filter((r) => r.method === method && r.path === path).length;
  }

  #handle(request, response) {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', async () => {
      const url = new URL(request.url, 'http://127.0.0.1');
      const raw = Buffer.concat(chunks);
      const recorded = { method: request.method, path: url.pathname, query: url.search, headers: request.headers, body: raw.toString(), raw };
      this.requests.push(recorded);
      const reply = await this.#answer(recorded);
      response.writeHead(reply.status ?? 200, { 'content-type': reply.type ?? 'application/json' });
      response.end(reply.body);
    });
  }

  async #answer(request) {
    const exact = this.routes.get(`${request.method} ${request.path}`);
    if (exact) return exact(request);
    for (const { method, pattern, handler } of this.patterns) {
      const match = method === request.method && pattern.exec(request.path);
      if (match) return handler(request, match);
    }
    return { status: 404, type: 'text/plain', body: 'not found' };
  }
}

export const sha1 = (data) => createHash('sha1').update(data).digest('hex');

// The game's version manifest: `entries` are [id, type, releaseTime]; each
// version document is served by `mirror` at /v1/packages/ID.json when given.
export function versionManifest(mirror, entries) {
  return {
    latest: { release: entries.find(([, type]) => type === 'release')?.[0] ?? '', snapshot: '' },
    versions: entries.map(([id, type, releaseTime]) => ({
      id,
      type,
      url: `${mirror.url}/v1/packages/${encodeURIComponent(id)}.json`,
      time: releaseTime,
      releaseTime,
      sha1: sha1(id),
      complianceLevel: 1,
    })),
  };
}

export const MANIFEST_PATH = '/mc/game/version_manifest_v2.json';

// A small version list with every kind the page filters on.
export const VERSION_ENTRIES = [
  ['1.20.1', 'release', '2023-06-12T13:25:51+00:00'],
  ['23w31a', 'snapshot', '2023-08-01T11:03:15+00:00'],
  ['1.20-pre1', 'snapshot', '2023-05-16T11:37:34+00:00'],
  ['1.19.4', 'release', '2023-03-14T12:56:18+00:00'],
  ['22w45a', 'snapshot', '2022-11-09T13:07:37+00:00'],
  ['b1.7.3', 'old_beta', '2011-07-07T22:00:00+00:00'],
  ['a1.0.4', 'old_alpha', '2010-07-12T22:00:00+00:00'],
];
