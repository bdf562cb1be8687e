// The launcher's store records as the tests write them into a fresh home:
// plain data, free of the browser, so that the benches can build their
// stores with them too.

import { join } from 'node:path';

// An installed modpack as "modpacks.json" stores it, every field written.
export function modpackRecord(fields) {
  return {
    id: 'pack',
    modrinth_project_id: '',
    title: 'Pack',
    icon_url: null,
    version_number: '1.0.0',
    game_version: '1.20.1',
    loader: 'fabric',
    loader_version: null,
    mods_dir: '/nonexistent/pack',
    source: 'custom',
    items: [],
    velmora_repo: null,
    velmora_release_tag: null,
    velmora_is_publisher: null,
    ...fields,
  };
}

// A content item of a modpack as "modpacks.json" stores it, every field written.
export function contentItem(fields) {
  return {
    id: 'item',
    title: 'Item',
    description: null,
    icon_url: null,
    project_type: 'mod',
    filename: 'item.jar',
    version_number: null,
    source: 'modrinth',
    client_side: null,
    server_side: null,
    ...fields,
  };
}

export function modpacksFile(records) {
  return { 'config/modpacks.json': JSON.stringify({ modpacks: records.map(modpackRecord) }, null, 2) };
}

// The store file of `packs` with each modpack's folder under `data` (the
// "data" folder beside "config"), holding its items' files, so that a
// deletion shows on disk.
export function modpackFolderFiles(data, packs) {
  const files = modpacksFile(packs.map((pack) => ({ ...pack, mods_dir: join(data, 'modpacks', pack.id) })));
  for (const pack of packs) {
    files[`data/modpacks/${pack.id}/.keep`] = '';
    for (const item of pack.items ?? []) files[`data/modpacks/${pack.id}/mods/${item.filename}`] = 'contenu';
  }
  return files;
}
