// Velmora Launcher: the page's one script.
//
// The page keeps its state in the variables below and nothing in the browser's
// storage; each view asks the core again when it is shown. Every text that
// comes from the core or from a service (names, titles, versions, errors,
// progress) is written with textContent or as an attribute value, never parsed
// as markup.
'use strict';

// ---------- The shell ----------

const shell = window.velmora;
const invoke = (name, args = {}) => shell.invoke(name, args);
const listen = (event, handler) => shell.listen(event, handler);
const openFileDialog = (options) => shell.openFileDialog(options);

const $ = (id) => document.getElementById(id);

// A rejection carries the core's French text; anything else is shown as text too.
function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// ---------- Frame ----------

const views = {
  home: $('view-home'),
  profiles: $('view-profiles'),
  settings: $('view-settings'),
  mods: $('view-mods'),
};
let installedModpacksCache = [];
let allVersions = [];

function switchView(viewName) {
  for (const button of document.querySelectorAll('.nav-btn')) {
    button.classList.toggle('active', button.dataset.view === viewName);
  }
  for (const view of Object.values(views)) view.classList.add('hidden');
  if (views[viewName]) views[viewName].classList.remove('hidden');
  if (viewName === 'profiles') refreshProfileGrid();
  else if (viewName === 'settings') loadSettings();
  else if (viewName === 'mods') loadModsView();
}

function bindNavigation() {
  for (const button of document.querySelectorAll('.nav-btn')) {
    button.addEventListener('click', () => switchView(button.dataset.view));
  }
  $('active-profile-chip').addEventListener('click', () => switchView('profiles'));
}

// The Mods view's content is not built yet: showing it loads nothing.
function loadModsView() {}

// ---------- Home ----------

const READABILITY_GRADIENT =
  'linear-gradient(90deg, rgba(10, 12, 15, 0.92) 0%, rgba(10, 12, 15, 0.55) 30%, rgba(10, 12, 15, 0.15) 60%)';

const globalBg = $('global-bg');
const playBtn = $('play-btn');
const versionList = $('version-list');
const versionPopover = $('version-popover');
const versionSearch = $('version-search');
const versionDropdown = $('version-dropdown');
const versionDropdownBtn = $('version-dropdown-btn');

let selectedMode = 'vanilla';
let selectedVersion = null;
let selectedModpackId = null;
let installedModpacksForHome = [];
let activeFilter = 'all';

const frenchShortDate = new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });

// The release time as day/month/year in local time; a text that is no date is shown as it is.
function releaseDate(text) {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : frenchShortDate.format(date);
}

// A text placed inside a CSS string: quotes, backslashes and line breaks escaped.
function cssString(text) {
  return String(text)
    .replace(/\\/g, '\\\\')
    .replace(/"/g, '\\"')
    .replace(/\n/g, '\\a ')
    .replace(/\r/g, '\\d ')
    .replace(/\f/g, '\\c ');
}

function findHomeModpack(id) {
  return id === null ? undefined : installedModpacksForHome.find((pack) => pack.id === id);
}

// "fabric 0.15.0 — MC 1.20.1", or "forge — MC 1.20.1" without a loader version.
function loaderLine(pack) {
  const loader = pack.loader_version ? `${pack.loader} ${pack.loader_version}` : `${pack.loader}`;
  return `${loader} — MC ${pack.game_version}`;
}

// The play button as the current mode and choice want it.
function showPlayButtonForSelection() {
  let label = null;
  if (selectedMode === 'vanilla' && selectedVersion !== null) {
    label = `Jouer en ${selectedVersion}`;
  } else if (selectedMode === 'modded' && selectedModpackId !== null) {
    const pack = findHomeModpack(selectedModpackId);
    label = `Jouer sur ${pack ? pack.title : ''}`;
  }
  playBtn.disabled = label === null;
  if (label !== null) playBtn.textContent = label;
  else playBtn.textContent = selectedMode === 'vanilla' ? 'Sélectionne une version' : 'Sélectionne un modpack';
}

function setListLine(text) {
  versionList.replaceChildren(element('div', 'loading-text', text));
}

function updateHero() {
  globalBg.dataset.mode = selectedMode;
  $('hero-tag').textContent = selectedMode === 'vanilla' ? 'VANILLA' : 'MODDÉ';
  if (selectedMode === 'vanilla') updateVanillaHero();
  else updateModdedHero();
}

function updateVanillaHero() {
  const chosen = selectedVersion;
  $('hero-title').textContent = chosen !== null ? chosen : 'Minecraft';
  $('hero-desc').textContent =
    chosen !== null ? 'Prêt à lancer en solo, LAN ou serveur.' : 'Choisis une version pour commencer.';
  $('version-dropdown-label').textContent = chosen !== null ? chosen : 'Choisir une version';
  versionDropdownBtn.classList.toggle('has-selection', chosen !== null);
  const entry = chosen !== null ? allVersions.find((v) => v.id === chosen) : undefined;
  $('version-info-text').textContent = entry
    ? `${entry.id} — ${entry.version_type} — sortie le ${releaseDate(entry.release_time)}`
    : 'Sélectionne une version pour voir sa date de sortie et son type.';
  delete globalBg.dataset.theme;
  clearInlineBackground();
}

function updateModdedHero() {
  const pack = findHomeModpack(selectedModpackId);
  $('hero-title').textContent = pack ? pack.title : 'Minecraft moddé';
  $('hero-desc').textContent = pack
    ? loaderLine(pack)
    : 'Choisis un modpack installé, ou vas dans Mods pour en ajouter un.';
  $('version-dropdown-label').textContent = pack ? pack.title : 'Choisir un modpack';
  versionDropdownBtn.classList.toggle('has-selection', selectedModpackId !== null);
  $('version-info-text').textContent = pack
    ? `${pack.title} — v${pack.version_number} — ${loaderLine(pack)}`
    : 'Sélectionne un modpack installé pour voir ses détails.';
  updateModdedBackground(pack);
}

function clearInlineBackground() {
  globalBg.style.removeProperty('background');
  globalBg.style.removeProperty('background-blend-mode');
}

function updateModdedBackground(pack) {
  if (pack && pack.loader) globalBg.dataset.theme = pack.loader;
  else delete globalBg.dataset.theme;
  if (pack && pack.icon_url) {
    globalBg.style.background = `${READABILITY_GRADIENT}, url("${cssString(pack.icon_url)}") center / cover no-repeat`;
    globalBg.style.backgroundBlendMode = 'normal';
  } else {
    clearInlineBackground();
  }
}

async function loadVersions() {
  setListLine('Chargement des versions...');
  try {
    allVersions = await invoke('fetch_versions');
  } catch (error) {
    if (selectedMode === 'vanilla') {
      setListLine(`Impossible de récupérer les versions (${errorText(error)}). Vérifie ta connexion.`);
    }
    return;
  }
  renderVersionList();
}

async function loadInstalledModpacksForHome() {
  setListLine('Chargement des modpacks installés...');
  try {
    installedModpacksForHome = await invoke('list_installed_modpacks');
  } catch (error) {
    if (selectedMode === 'modded') setListLine(`Impossible de récupérer les modpacks (${errorText(error)}).`);
    return;
  }
  renderVersionList();
}

function renderVersionList() {
  const search = versionSearch.value.toLowerCase();
  if (selectedMode === 'vanilla') renderVanillaVersionList(search);
  else renderModpackDropdownList(search);
}

function listRow(name, tag, selected, onChoose) {
  const row = element('button', selected ? 'version-row selected' : 'version-row');
  row.type = 'button';
  row.append(element('span', 'version-row-name', name), element('span', 'tag', tag));
  row.addEventListener('click', onChoose);
  return row;
}

function renderVanillaVersionList(search) {
  const shown = allVersions.filter(
    (v) => (activeFilter === 'all' || v.version_type === activeFilter) && v.id.toLowerCase().includes(search),
  );
  if (shown.length === 0) {
    setListLine('Aucune version ne correspond.');
    return;
  }
  versionList.replaceChildren(
    ...shown.map((v) => listRow(v.id, v.version_type, v.id === selectedVersion, () => chooseVersion(v.id))),
  );
}

function renderModpackDropdownList(search) {
  const shown = installedModpacksForHome.filter((pack) => pack.title.toLowerCase().includes(search));
  if (shown.length === 0) {
    setListLine(
      installedModpacksForHome.length === 0
        ? 'Aucun modpack installé. Va dans "Mods" > "Modrinth" ou "CurseForge" pour en ajouter un.'
        : 'Aucun modpack ne correspond.',
    );
    return;
  }
  versionList.replaceChildren(
    ...shown.map((pack) => listRow(pack.title, pack.loader, pack.id === selectedModpackId, () => chooseModpack(pack.id))),
  );
}

function chooseVersion(id) {
  selectedVersion = id;
  renderVersionList();
  updateHero();
  showPlayButtonForSelection();
  versionPopover.classList.add('hidden');
}

function chooseModpack(id) {
  selectedModpackId = id;
  renderVersionList();
  updateHero();
  showPlayButtonForSelection();
  versionPopover.classList.add('hidden');
}

function onModeClick(button) {
  for (const other of document.querySelectorAll('.mode-icon-btn')) other.classList.toggle('active', other === button);
  selectedMode = button.dataset.mode === 'modded' ? 'modded' : 'vanilla';
  selectedVersion = null;
  selectedModpackId = null;
  showPlayButtonForSelection();
  $('version-filters').classList.toggle('hidden', selectedMode !== 'vanilla');
  versionSearch.placeholder = selectedMode === 'vanilla' ? 'Rechercher...' : 'Rechercher un modpack installé...';
  updateHero();
  switchView('home');
  if (selectedMode === 'modded') loadInstalledModpacksForHome();
  else if (allVersions.length === 0) loadVersions();
  else renderVersionList();
}

// What launch_game gets for the current choice, or null when nothing is chosen.
function launchArguments() {
  if (selectedMode === 'vanilla') {
    return selectedVersion === null ? null : { version: selectedVersion, modpackId: null };
  }
  if (selectedModpackId === null) return null;
  const pack = findHomeModpack(selectedModpackId);
  return { version: pack ? pack.game_version : '', modpackId: selectedModpackId };
}

async function onPlayClick() {
  let active;
  try {
    active = await invoke('get_active_profile');
  } catch {
    return;
  }
  if (!active) {
    alert("Crée ou sélectionne d'abord un profil dans l'onglet Profils.");
    return;
  }
  const choice = launchArguments();
  if (choice === null) return;
  playBtn.disabled = true;
  playBtn.textContent = 'Préparation...';
  try {
    await invoke('launch_game', { profileId: active.id, version: choice.version, modpackId: choice.modpackId });
  } catch (error) {
    alert(`Erreur au lancement : ${errorText(error)}`);
  }
  // The player may have changed mode or choice meanwhile: follow what is chosen now.
  showPlayButtonForSelection();
}

function bindHome() {
  for (const button of document.querySelectorAll('.mode-icon-btn')) {
    button.addEventListener('click', () => onModeClick(button));
  }
  updateHero();
  loadVersions();
  for (const chip of document.querySelectorAll('#version-filters .chip')) {
    chip.addEventListener('click', () => {
      for (const other of document.querySelectorAll('#version-filters .chip')) other.classList.toggle('active', other === chip);
      activeFilter = chip.dataset.filter;
      renderVersionList();
    });
  }
  versionSearch.addEventListener('input', renderVersionList);
  versionDropdownBtn.addEventListener('click', () => versionPopover.classList.toggle('hidden'));
  // The path is taken at dispatch, so a row replaced by its own click still counts as inside.
  document.addEventListener('click', (event) => {
    if (!event.composedPath().includes(versionDropdown)) versionPopover.classList.add('hidden');
  });
  listen('download-progress', (payload) => {
    playBtn.textContent = String(payload);
  });
  playBtn.addEventListener('click', onPlayClick);
}

// ---------- Profiles ----------

function initialsOf(username) {
  return Array.from(String(username)).slice(0, 2).join('').toUpperCase();
}

function kindLabel(kind) {
  return kind === 'Microsoft' ? 'Microsoft' : 'Hors ligne';
}

function profileCard(profile, active) {
  const card = element('div', active ? 'profile-card active' : 'profile-card');
  const cross = element('button', 'delete-btn', '✕');
  cross.type = 'button';
  cross.dataset.delete = profile.id;
  cross.addEventListener('click', async (event) => {
    event.stopPropagation();
    try {
      await invoke('delete_profile', { id: cross.dataset.delete });
    } catch {
      return;
    }
    refreshProfileGrid();
    refreshActiveProfileChip();
  });
  const badge = element('span', profile.kind === 'Microsoft' ? 'badge microsoft' : 'badge offline', kindLabel(profile.kind));
  card.append(cross, element('div', 'slot avatar-slot', initialsOf(profile.username)), element('div', 'p-name', profile.username), badge);
  card.addEventListener('click', async () => {
    try {
      await invoke('set_active_profile', { id: profile.id });
    } catch {
      return;
    }
    refreshProfileGrid();
    refreshActiveProfileChip();
  });
  return card;
}

async function refreshProfileGrid() {
  let profiles;
  let active;
  try {
    [profiles, active] = await Promise.all([invoke('list_profiles'), invoke('get_active_profile')]);
  } catch {
    return;
  }
  const activeId = active ? active.id : null;
  $('profile-grid').replaceChildren(...profiles.map((profile) => profileCard(profile, profile.id === activeId)));
}

async function refreshActiveProfileChip() {
  let active;
  try {
    active = await invoke('get_active_profile');
  } catch {
    return;
  }
  const chip = $('active-profile-chip');
  if (!active) {
    $('active-profile-avatar').textContent = '?';
    $('active-profile-status').classList.remove('online');
    chip.title = 'Aucun profil actif — clique pour en créer un';
    $('home-avatar-slot').textContent = '?';
    $('home-profile-name').textContent = 'Aucun profil';
    $('home-profile-kind').textContent = 'Crée-en un dans Profils';
    return;
  }
  const initials = initialsOf(active.username);
  const label = kindLabel(active.kind);
  $('active-profile-avatar').textContent = initials;
  $('active-profile-status').classList.add('online');
  chip.title = `${active.username} (${label})`;
  $('home-avatar-slot').textContent = initials;
  $('home-profile-name').textContent = active.username;
  $('home-profile-kind').textContent = label;
}

async function onOfflineCreate() {
  const input = $('offline-username');
  const username = input.value.trim();
  if (!username) return;
  try {
    await invoke('create_offline_profile', { username });
  } catch {
    return;
  }
  input.value = '';
  refreshProfileGrid();
  refreshActiveProfileChip();
}

// Sign-ins may overlap (each click starts one). The code box belongs to the
// newest attempt that has shown its code; only that attempt may hide it.
let signInAttempts = 0;
let codeBoxOwner = 0;

async function onMicrosoftLogin() {
  const attempt = ++signInAttempts;
  let info;
  try {
    info = await invoke('start_microsoft_login');
  } catch {
    return;
  }
  // A newer attempt already shows its code: this older code is never seen, so it is not polled.
  if (attempt < codeBoxOwner) return;
  codeBoxOwner = attempt;
  $('ms-verif-url').textContent = info.verification_uri;
  $('ms-user-code').textContent = info.user_code;
  const codeBox = $('ms-code-box');
  codeBox.classList.remove('hidden');
  try {
    await invoke('poll_microsoft_login', { deviceCode: info.device_code, interval: info.interval });
  } catch (error) {
    alert(`Connexion échouée : ${errorText(error)}`);
    if (codeBoxOwner === attempt) codeBox.classList.add('hidden');
    return;
  }
  if (codeBoxOwner === attempt) codeBox.classList.add('hidden');
  refreshProfileGrid();
  refreshActiveProfileChip();
}

function bindProfiles() {
  $('offline-create-btn').addEventListener('click', onOfflineCreate);
  $('ms-login-btn').addEventListener('click', onMicrosoftLogin);
}

// ---------- Settings ----------

async function loadSettings() {
  let settings;
  try {
    settings = await invoke('get_settings');
  } catch {
    return;
  }
  $('ram-slider').value = String(settings.ram_mb);
  $('ram-value').textContent = `${settings.ram_mb} Mo`;
  $('game-dir-input').value = settings.game_dir;
  $('github-token-input').value = settings.github_token || '';
}

function bindSettings() {
  $('ram-slider').addEventListener('input', (event) => {
    $('ram-value').textContent = `${event.target.value} Mo`;
  });
  $('save-settings-btn').addEventListener('click', () => {
    invoke('save_settings', {
      ramMb: Number.parseInt($('ram-slider').value, 10),
      gameDir: $('game-dir-input').value,
      githubToken: $('github-token-input').value,
    }).catch(() => {});
  });
}

// ---------- Start-up ----------

bindNavigation();
bindProfiles();
bindHome();
bindSettings();
refreshActiveProfileChip();
