// CurseForge's API documents as the fakes serve them (under /v1): a search
// hit, and a project file whose bytes the fake serves at /files/NAME.
import { sha1 } from './fake_services.mjs';

// The key the fakes expect in "x-api-key"; a launcher gets it in services.json.
export const CURSEFORGE_KEY = 'cle-de-test';

// A hit of GET /v1/mods/search.
export const curseforgeHit = (fields) => ({
  id: 1,
  name: 'Projet',
  summary: '',
  logo: null,
  authors: [{ name: 'auteur' }],
  downloadCount: 0,
  ...fields,
});

// A file record of GET /v1/mods/ID/files, served by `service` at /files/NAME.
export const curseforgeFile = (service, name, data, fields = {}) => ({
  id: 1,
  fileName: name,
  displayName: name,
  downloadUrl: `${service.url}/files/${name}`,
  hashes: [{ value: sha1(data), algo: 1 }],
  ...fields,
});
