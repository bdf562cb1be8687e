// Modrinth's documents as the fakes serve them: a search hit, a project
// version whose primary file the fake serves at /files/NAME, and a modpack.
import { createHash } from 'node:crypto';
import { sha1 } from './fake_services.mjs';
import { zipArchive } from './zip.mjs';

// A search hit as the search service gives it.
export const modrinthHit = (fields) => ({
  slug: fields.project_id,
  title: 'Projet',
  description: '',
  categories: [],
  client_side: 'required',
  server_side: 'optional',
  project_type: 'modpack',
  downloads: 0,
  icon_url: null,
  author: 'auteur',
  versions: ['1.20.1'],
  follows: 0,
  date_created: '2023-01-01T00:00:00Z',
  date_modified: '2023-01-01T00:00:00Z',
  latest_version: '1',
  license: 'MIT',
  gallery: [],
  ...fields,
});

// A project version whose primary file, `data`, is served by `service` at /files/NAME.
export function modrinthVersion(service, name, data, fields = {}) {
  return {
    id: `v-${name}`,
    project_id: fields.project_id ?? name,
    name: `${name} 1.2.3`,
    version_number: '1.2.3',
    game_versions: ['1.20.1'],
    loaders: ['fabric'],
    version_type: 'release',
    dependencies: [],
    files: [
      {
        url: `${service.url}/files/${name}`,
        filename: name,
        primary: true,
        size: data.length,
        hashes: { sha1: sha1(data), sha512: createHash('sha512').update(data).digest('hex') },
      },
    ],
    ...fields,
  };
}

// A ".mrpack" archive, "Pack du test" for Fabric 0.15.0 on 1.20.1: the override
// "config/reglage.txt" and one index file, "mods/inclus.jar" = `mod`, which
// `service` is to serve at /files/inclus.jar.
export function modrinthPack(service, mod) {
  const index = {
    formatVersion: 1,
    game: 'minecraft',
    versionId: '1.2.3',
    name: 'Pack du test',
    dependencies: { minecraft: '1.20.1', 'fabric-loader': '0.15.0' },
    files: [
      {
        path: 'mods/inclus.jar',
        hashes: { sha1: sha1(mod), sha512: createHash('sha512').update(mod).digest('hex') },
        downloads: [`${service.url}/files/inclus.jar`],
        fileSize: mod.length,
      },
    ],
  };
  return zipArchive({ 'modrinth.index.json': JSON.stringify(index), 'overrides/config/reglage.txt': 'oui' });
}
