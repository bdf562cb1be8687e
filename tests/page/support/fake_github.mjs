// A fake of the code-hosting service for shared modpacks, with state: the
// signed-in user's repositories, their releases and the "modpack.zip" assets
// uploaded to them, so that what one launcher publishes another can find,
// install and later bring up to date. One service plays the API, the upload
// host and the download host.
import { FakeService, arrivalWithin, settleable } from './fake_services.mjs';

const REPO = '([^/]+/[^/]+)';

export class FakeGitHub {
  constructor({ login = 'moi', token = 'jeton-de-test' } = {}) {
    this.login = login;
    this.token = token;
    this.service = new FakeService();
    // full name → { description, topics, releases: [{ id, tag_name, name, body, assets }] }
    this.repos = new Map();
    this.nextId = 1;
  }

  async start() {
    await this.service.start();
    this.url = this.service.url;
    this.#routes();
    return this;
  }

  stop() {
    return this.service.stop();
  }

  // The services.json keys that send a launcher here.
  services() {
    return { github_api: this.url, github_uploads: this.url, github_web: this.url };
  }

  get requests() {
    return this.service.requests;
  }

  // Holds every answer from now on until release() is called; `reached`
  // settles once a request waits, so a test sees the page while it is busy.
  hold() {
    const gate = settleable();
    const arrival = settleable();
    this.#gate = { gate: gate.promise, arrived: arrival.resolve };
    return {
      get reached() {
        return arrivalWithin(arrival, 'the held GitHub service');
      },
      release: () => {
        this.#gate = null;
        gate.resolve();
      },
    };
  }

  #gate = null;

  // A route's handler behind the hold of hold().
  #held(handler) {
    return async (...args) => {
      const held = this.#gate;
      if (held) {
        held.arrived();
        await held.gate;
      }
      return handler(...args);
    };
  }

  #authorised(request) {
    return request.headers.authorization === `Bearer ${this.token}` || request.headers.authorization === `token ${this.token}`;
  }

  #release(full, release) {
    const assets = release.assets.map(({ id, name }) => ({ id, name, browser_download_url: `${this.url}/download/${full}/${release.tag_name}/${name}` }));
    return {
      id: release.id,
      tag_name: release.tag_name,
      name: release.name,
      body: release.body,
      upload_url: `${this.url}/uploads/${full}/releases/${release.id}/assets{?name,label}`,
      assets,
    };
  }

  #routes() {
    const json = (value, status = 200) => ({ status, type: 'application/json', body: JSON.stringify(value) });
    const denied = json({ message: 'Bad credentials' }, 401);
    const missing = json({ message: 'Not Found' }, 404);
    const service = this.service;
    // Every route answers through the hold.
    const s = {
      on: (method, path, handler) => service.on(method, path, this.#held(handler)),
      onMatch: (method, pattern, handler) => service.onMatch(method, pattern, this.#held(handler)),
    };

    s.on('GET', '/user', (request) => (this.#authorised(request) ? json({ login: this.login, id: 1 }) : denied));
    s.on('POST', '/user/repos', (request) => {
      if (!this.#authorised(request)) return denied;
      const { name, description } = JSON.parse(request.body);
      const full = `${this.login}/${name}`;
      if (this.repos.has(full)) return json({ message: 'Repository creation failed.' }, 422);
      this.repos.set(full, { description, topics: [], releases: [] });
      return json({ name, full_name: full }, 201);
    });
    s.onMatch('GET', new RegExp(`/repos/${REPO}`), (request, [, full]) => (this.repos.has(full) ? json({ full_name: full }) : missing));
    s.onMatch('PUT', new RegExp(`/repos/${REPO}/topics`), (request, [, full]) => {
      if (!this.#authorised(request) || !this.repos.has(full)) return missing;
      this.repos.get(full).topics = JSON.parse(request.body).names;
      return json({ names: this.repos.get(full).topics });
    });
    s.onMatch('POST', new RegExp(`/repos/${REPO}/releases`), (request, [, full]) => {
      const repo = this.repos.get(full);
      if (!this.#authorised(request) || !repo) return missing;
      const { tag_name, name, body } = JSON.parse(request.body);
      if (repo.releases.some((r) => r.tag_name === tag_name)) return json({ message: 'Validation Failed' }, 422);
      const release = { id: this.nextId++, tag_name, name, body, assets: [] };
      repo.releases.push(release);
      return json(this.#release(full, release), 201);
    });
    s.onMatch('GET', new RegExp(`/repos/${REPO}/releases/latest`), (request, [, full]) => {
      const release = this.repos.get(full)?.releases.at(-1);
      return release ? json(this.#release(full, release)) : missing;
    });
    s.onMatch('POST', new RegExp(`/uploads/${REPO}/releases/(\\d+)/assets`), (request, [, full, id]) => {
      const release = this.repos.get(full)?.releases.find((r) => r.id === Number(id));
      if (!this.#authorised(request) || !release) return missing;
      const name = new URLSearchParams(request.query).get('name');
      const asset = { id: this.nextId++, name, data: request.raw };
      release.assets.push(asset);
      return json({ id: asset.id, name }, 201);
    });
    s.onMatch('GET', new RegExp(`/download/${REPO}/([^/]+)/([^/]+)`), (request, [, full, tag, name]) => {
      const asset = this.repos
        .get(full)
        ?.releases.find((r) => r.tag_name === tag)
        ?.assets.find((a) => a.name === name);
      return asset ? { type: 'application/octet-stream', body: asset.data } : missing;
    });
    // Every repository carrying a topic named in the query, as the search service lists them.
    s.on('GET', '/search/repositories', (request) => {
      const query = new URLSearchParams(request.query).get('q') ?? '';
      const items = [...this.repos]
        .filter(([, repo]) => repo.topics.some((topic) => query.includes(`topic:${topic}`)))
        .map(([full, repo]) => ({
          id: 1,
          name: full.split('/')[1],
          full_name: full,
          owner: { login: full.split('/')[0], avatar_url: null },
          description: repo.description,
          stargazers_count: 0,
          topics: repo.topics,
        }));
      return json({ total_count: items.length, incomplete_results: false, items });
    });
  }
}
