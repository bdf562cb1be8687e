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

// "The newest answer wins", for calls that may overlap. Each call takes a
// turn; `start()` gives a turn that owns the output at once and returns a
// check that stays true until a newer turn owns it or `drop()` is called.
// `take()` gives a turn that claims the output later: its claim is refused
// once a newer turn has claimed.
function newestWins() {
  let taken = 0;
  let owner = 0;
  const take = () => {
    const turn = ++taken;
    return {
      claim() {
        if (turn < owner) return false;
        owner = turn;
        return true;
      },
      owns: () => owner === turn,
    };
  };
  return {
    take,
    start() {
      const turn = take();
      turn.claim();
      return turn.owns;
    },
    // No call still running owns the output any more.
    drop() {
      owner = ++taken;
    },
  };
}

// ---------- State, by view ----------

// Frame: shared by the views.
const views = {
  home: $('view-home'),
  profiles: $('view-profiles'),
  settings: $('view-settings'),
  mods: $('view-mods'),
};
let installedModpacksCache = [];
let allVersions = [];

// Home.
let selectedMode = 'vanilla';
let selectedVersion = null;
let selectedModpackId = null;
let installedModpacksForHome = [];
let activeFilter = 'all';

// Profiles: sign-ins may overlap (each click starts one). The code box
// belongs to the newest attempt that has shown its code; only that attempt
// may hide it.
const signIns = newestWins();

// Mods.
let modsCurrentTab = 'installed';
let currentDetailModpackId = null;
let importRunning = false;
let publishRunning = false;
// The three browse panels by their sub-tab name, made at start-up.
const browsePanels = {};
const installedGridReads = newestWins();
const loaderLookups = newestWins();
const loaderVersionLookups = newestWins();
// Drawings of the detail overlay: a late side refresh never draws an older record over a newer one.
const detailDrawings = newestWins();
// Fillings of the item grid: a newer drawing stops an older one's late groups.
const detailGridFills = newestWins();
// Where the focus was in the installed grid when a redraw of it began.
let installedGridFocus = null;

// ---------- Keyboard focus ----------

// A list that is redrawn keeps the keyboard focus where the player is. The
// list's entries are told apart by `entries`: their selector, their key, and
// the element of an entry that takes the focus.

// Where the focus is in `list`: the key and place of the entry holding it, or null.
function focusSpot(list, entries) {
  const focused = document.activeElement;
  if (!focused || !list.contains(focused)) return null;
  const entry = focused.closest(entries.selector);
  const index = [...list.querySelectorAll(entries.selector)].indexOf(entry);
  return index < 0 ? null : { key: entries.key(entry), index };
}

// Puts the focus back into the redrawn list, unless the player has moved it
// elsewhere meanwhile: on the entry of the same key, else on the one now at
// its place (the next one), else on the last, else on `fallback`.
function refocus(list, entries, spot, fallback = null) {
  if (spot === null) return;
  const focused = document.activeElement;
  if (focused && focused !== document.body && !list.contains(focused)) return;
  const all = [...list.querySelectorAll(entries.selector)];
  const entry = all.find((node) => entries.key(node) === spot.key) ?? all[Math.min(spot.index, all.length - 1)];
  const target = entry ? entries.target(entry) : fallback;
  target?.focus();
}

// The Tab key, with or without Shift: WebKitGTK names Shift+Tab "Unidentified", its code stays "Tab".
const isTabKey = (event) => event.key === 'Tab' || event.code === 'Tab';

// The focus ring follows the keyboard, whatever moves the focus. WebKitGTK
// draws no :focus-visible ring on an element the script focuses after a
// pointer press, even once Tab is used, so the page marks keyboard use on the
// root itself (the stylesheet draws the ring on any focus while it is marked).
function markKeyboardUse() {
  document.addEventListener('keydown', () => document.documentElement.classList.add('keyboard-used'), true);
  document.addEventListener('pointerdown', () => document.documentElement.classList.remove('keyboard-used'), true);
}

// Taken while `control` has the focus it is about to lose to some work (a
// disabled control loses it). The function returned puts the focus on
// `target` (`control` itself by default, or what stands for it now) when the
// focus is still on `control` or has fallen to the document meanwhile: the
// player has not moved it elsewhere.
function focusKeeper(control) {
  const had = document.activeElement === control;
  return (target = control) => {
    const now = document.activeElement;
    const fallen = now === null || now === document.body || now === control;
    if (had && fallen && target?.isConnected && !target.disabled) target.focus();
  };
}

// ---------- Deliberate presses ----------

// A destructive control (a modpack's "Supprimer", an item's or a profile's
// cross) that a change of the page brings under a pointer at rest (a redraw,
// a card or an item removed, an overlay or a popover closed) takes no
// pointer click for a second, and looks inert meanwhile: the second press of
// a slow double click, or a click that slipped, lands on something the player
// never aimed at. After that second it acts on any click, at rest or not;
// every other control acts at once. Controls are told apart by their key, so
// one redrawn in place is still the same control.
const DESTRUCTIVE = '[data-delete], [data-remove-item]';
// The delay browsers give the buttons of their security prompts against the same slip.
const SETTLING_MS = 1000;

function destructiveKey(node) {
  const control = node instanceof Element ? node.closest(DESTRUCTIVE) : null;
  if (!control) return null;
  return control.dataset.removeItem !== undefined ? `item ${control.dataset.removeItem}` : `delete ${control.dataset.delete}`;
}

// A click made with a key (Enter or Space), or by the script, rather than with the pointer.
const byKeyboard = (event) => event.detail === 0;

const ACTIVATION_KEYS = new Set(['Enter', ' ']);
// The held activation key was first pressed on a destructive control.
let heldOnDestructive = false;
// The first click of the current multi-click closed a layer: its further clicks are not for what lay beneath.
let closingMultiClick = false;

// The click `event` closed an overlay or a popover.
function closedByClick(event) {
  if (!byKeyboard(event)) closingMultiClick = true;
}

// The destructive control under a pointer at rest, followed through every
// change of the page; `holds(key, time)` tells whether the control of `key`
// is still settling at `time` (an event's timeStamp, on the page's clock).
function settlingUnderPointer() {
  let pointer = null;
  let underKey = null;
  let settling = { key: null, until: 0 };
  let timer = 0;

  const controlAt = () => {
    const node = pointer && document.elementFromPoint(pointer.x, pointer.y);
    return node ? node.closest(DESTRUCTIVE) : null;
  };
  const showSettled = () => {
    for (const node of document.querySelectorAll('[data-settling]')) delete node.dataset.settling;
  };
  const follow = () => {
    const control = controlAt();
    const key = destructiveKey(control);
    const now = performance.now();
    if (key !== null && key !== underKey) {
      settling = { key, until: now + SETTLING_MS };
      clearTimeout(timer);
      timer = setTimeout(showSettled, SETTLING_MS);
    }
    underKey = key;
    if (key !== null && key === settling.key && now < settling.until) control.dataset.settling = '';
  };
  const moved = (event) => {
    pointer = { x: event.clientX, y: event.clientY };
    underKey = destructiveKey(event.target);
  };
  document.addEventListener('pointermove', moved, true);
  document.addEventListener('pointerdown', moved, true);
  // Out of the window, the pointer lies over nothing of the page.
  document.documentElement.addEventListener('pointerleave', () => {
    pointer = null;
    underKey = null;
  });
  // Runs after each change, before the next input event is dispatched.
  new MutationObserver(follow).observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['class'],
  });
  return { holds: (key, time) => key !== null && key === settling.key && time < settling.until };
}

function bindDeliberatePresses() {
  const settling = settlingUnderPointer();
  // A pointer click not meant for what it landed on: a further click of a
  // multi-click that closed a layer, or one on a control still settling.
  const strayClick = (event) => {
    if (byKeyboard(event)) return false;
    if (event.detail <= 1) closingMultiClick = false;
    return closingMultiClick || settling.holds(destructiveKey(event.target), event.timeStamp);
  };
  document.addEventListener(
    'click',
    (event) => {
      if (!strayClick(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    true,
  );
  document.addEventListener(
    'keydown',
    (event) => {
      if (!ACTIVATION_KEYS.has(event.key)) return;
      if (!event.repeat) {
        heldOnDestructive = destructiveKey(event.target) !== null;
        return;
      }
      if (!heldOnDestructive && destructiveKey(event.target) === null) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    true,
  );
}

// A text cut by its box shows whole in the tooltip; a text shown whole has none.
function tooltipWhenCut(node, text, box = node) {
  const cut = box.scrollHeight > box.clientHeight + 1 || box.scrollWidth > box.clientWidth + 1;
  if (cut) node.title = text;
  else node.removeAttribute('title');
}

// Whether a node is rendered, from its style alone: no layout of a long list
// (a geometry question would lay out every card of it, on every Tab).
const shownNode = (node) => node.checkVisibility();

// Runs `work` once the next frame has been drawn.
const afterNextPaint = (work) => requestAnimationFrame(() => setTimeout(work, 0));

// A layer over the whole page holds the keyboard while it shows: the page
// behind is inert, Tab and Shift+Tab go round the layer's controls, and on
// closing the focus goes back to what opened it (or to `returnTo()` when
// that element has been redrawn meanwhile).
function modalLayer(layer, returnTo) {
  const frame = document.querySelector('.app');
  let opener = null;
  const shown = () => !layer.classList.contains('hidden');
  const candidates = () => [...layer.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')];
  const usable = (node) => !node.disabled && node.tabIndex >= 0 && shownNode(node);
  const controls = () => candidates().filter(usable);
  document.addEventListener('keydown', (event) => {
    if (!isTabKey(event) || !shown()) return;
    const list = controls();
    event.preventDefault();
    if (list.length === 0) return;
    const at = list.indexOf(document.activeElement);
    const step = event.shiftKey ? -1 : 1;
    const next = at < 0 ? (event.shiftKey ? list.length - 1 : 0) : (at + step + list.length) % list.length;
    list[next].focus();
  });
  return {
    shown,
    open() {
      if (!shown()) opener = document.activeElement;
      layer.classList.remove('hidden');
      if (!layer.contains(document.activeElement)) candidates().find(usable)?.focus();
      // The page behind turns inert once the layer has been drawn: that
      // restyles the whole page, which would hold back the layer's first
      // frame. Until then the layer covers the page and holds the Tab key.
      afterNextPaint(() => {
        if (shown()) frame.inert = true;
      });
    },
    close({ giveFocusBack = true } = {}) {
      if (!shown()) return;
      layer.classList.add('hidden');
      frame.inert = false;
      const back = opener && opener !== document.body && opener.isConnected ? opener : returnTo();
      opener = null;
      if (giveFocusBack) back?.focus();
    },
  };
}

// ---------- Frame ----------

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

// ---------- Home ----------

const READABILITY_GRADIENT = 'linear-gradient(90deg, rgba(10, 12, 15, 0.92) 0%, rgba(10, 12, 15, 0.55) 30%, rgba(10, 12, 15, 0.15) 60%)';

const globalBg = $('global-bg');
const playBtn = $('play-btn');
const playLabel = $('play-btn-label');
const versionList = $('version-list');
const versionPopover = $('version-popover');
const versionSearch = $('version-search');
const versionDropdown = $('version-dropdown');
const versionDropdownBtn = $('version-dropdown-btn');

const frenchShortDate = new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });

// The release time as day/month/year in local time; a text that is no date is shown as it is.
function releaseDate(text) {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : frenchShortDate.format(date);
}

// A text placed inside a CSS string: quotes, backslashes and line breaks escaped.
function cssString(text) {
  return String(text).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\a ').replace(/\r/g, '\\d ').replace(/\f/g, '\\c ');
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
  playBtn.classList.remove('busy');
  if (label !== null) setPlayText(label);
  else setPlayText(selectedMode === 'vanilla' ? 'Sélectionne une version' : 'Sélectionne un modpack');
}

// The button keeps its height: a text too long for its two lines is cut with
// an ellipsis and shown whole in the tooltip.
function setPlayText(text) {
  playLabel.textContent = text;
  tooltipWhenCut(playBtn, text, playLabel);
}

// A progress text: the button keeps its active look while work runs.
function showPlayProgress(text) {
  playBtn.classList.add('busy');
  setPlayText(text);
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

// The title takes two lines at most; a longer one is cut and shown whole in the tooltip.
function setHeroTitle(text) {
  const title = $('hero-title');
  title.textContent = text;
  tooltipWhenCut(title, text);
}

function updateVanillaHero() {
  const chosen = selectedVersion;
  setHeroTitle(chosen !== null ? chosen : 'Minecraft');
  $('hero-desc').textContent = chosen !== null ? 'Prêt à lancer en solo, LAN ou serveur.' : 'Choisis une version pour commencer.';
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
  setHeroTitle(pack ? pack.title : 'Minecraft moddé');
  $('hero-desc').textContent = pack ? loaderLine(pack) : 'Choisis un modpack installé, ou vas dans Mods pour en ajouter un.';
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
  const icon = pack ? imageAddress(pack.icon_url) : null;
  if (icon !== null) {
    globalBg.style.background = `${READABILITY_GRADIENT}, url("${cssString(icon)}") center / cover no-repeat`;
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

// Rows are reached with the arrow keys, not with Tab, as in a list box; a
// row chosen from the keyboard gives the focus back to the dropdown button.
function listRow(name, tag, selected, onChoose) {
  const row = element('button', selected ? 'version-row selected' : 'version-row');
  row.type = 'button';
  row.tabIndex = -1;
  row.append(element('span', 'version-row-name', name), element('span', 'tag', tag));
  row.addEventListener('click', (event) => {
    onChoose();
    if (byKeyboard(event)) versionDropdownBtn.focus();
  });
  return row;
}

function renderVanillaVersionList(search) {
  const shown = allVersions.filter((v) => (activeFilter === 'all' || v.version_type === activeFilter) && v.id.toLowerCase().includes(search));
  if (shown.length === 0) {
    setListLine('Aucune version ne correspond.');
    return;
  }
  versionList.replaceChildren(...shown.map((v) => listRow(v.id, v.version_type, v.id === selectedVersion, () => chooseVersion(v.id))));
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
  versionList.replaceChildren(...shown.map((pack) => listRow(pack.title, pack.loader, pack.id === selectedModpackId, () => chooseModpack(pack.id))));
}

function chooseVersion(id) {
  selectedVersion = id;
  renderVersionList();
  updateHero();
  showPlayButtonForSelection();
  closeVersionPopover();
}

function chooseModpack(id) {
  selectedModpackId = id;
  renderVersionList();
  updateHero();
  showPlayButtonForSelection();
  closeVersionPopover();
}

// The gap between the button and the popover, and the margin kept to the window's edges.
const POPOVER_GAP = 8;
const POPOVER_MARGIN = 8;

// Opened from the keyboard, the popover takes the focus on its search field.
function openVersionPopover(withFocus) {
  versionPopover.classList.remove('hidden');
  placeVersionPopover();
  if (withFocus) versionSearch.focus();
}

// ArrowDown and ArrowUp walk from the search field through the rows and back;
// Tab out of the popover closes it, the focus going on to what comes next.
function onVersionPopoverKey(event) {
  if (isTabKey(event)) {
    setTimeout(() => {
      if (!versionPopover.contains(document.activeElement)) closeVersionPopover();
    });
    return;
  }
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  const rows = [...versionList.querySelectorAll('.version-row')];
  const at = rows.indexOf(document.activeElement);
  let next = null;
  if (event.key === 'ArrowDown') next = document.activeElement === versionSearch ? rows[0] : at >= 0 ? rows[at + 1] : null;
  else if (at >= 0) next = at === 0 ? versionSearch : rows[at - 1];
  if (at < 0 && document.activeElement !== versionSearch) return;
  event.preventDefault();
  next?.focus();
}

function closeVersionPopover() {
  versionPopover.classList.add('hidden');
}

// The popover opens on the side of the button with more room and is never
// taller than that room: its list scrolls instead, so it stays in the window.
function placeVersionPopover() {
  versionPopover.style.removeProperty('max-height');
  const button = versionDropdownBtn.getBoundingClientRect();
  const below = window.innerHeight - button.bottom - POPOVER_GAP - POPOVER_MARGIN;
  const above = button.top - POPOVER_GAP - POPOVER_MARGIN;
  // Judged on the popover with its list at full height, so that it does not change sides as the list fills.
  const listMax = Number.parseFloat(getComputedStyle(versionList).maxHeight) || versionList.offsetHeight;
  const wanted = versionPopover.offsetHeight - versionList.offsetHeight + listMax;
  const opensBelow = wanted <= below || below >= above;
  versionPopover.classList.toggle('opens-below', opensBelow);
  versionPopover.style.maxHeight = `${Math.max(0, Math.floor(opensBelow ? below : above))}px`;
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
  const giveFocusBack = focusKeeper(playBtn);
  playBtn.disabled = true;
  showPlayProgress('Préparation...');
  try {
    await invoke('launch_game', { profileId: active.id, version: choice.version, modpackId: choice.modpackId });
  } catch (error) {
    alert(`Erreur au lancement : ${errorText(error)}`);
  }
  // The player may have changed mode or choice meanwhile: follow what is chosen now.
  showPlayButtonForSelection();
  giveFocusBack();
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
  versionDropdownBtn.addEventListener('click', (event) => {
    if (versionPopover.classList.contains('hidden')) openVersionPopover(byKeyboard(event));
    else closeVersionPopover();
  });
  versionPopover.addEventListener('keydown', onVersionPopoverKey);
  // The list scrolls, but its rows are reached with the arrow keys: Tab passes it by.
  versionList.tabIndex = -1;
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || versionPopover.classList.contains('hidden')) return;
    closeVersionPopover();
    versionDropdownBtn.focus();
  });
  window.addEventListener('resize', () => {
    if (!versionPopover.classList.contains('hidden')) placeVersionPopover();
  });
  // The path is taken at dispatch, so a row replaced by its own click still counts as inside.
  document.addEventListener('click', (event) => {
    if (versionPopover.classList.contains('hidden') || event.composedPath().includes(versionDropdown)) return;
    closeVersionPopover();
    closedByClick(event);
  });
  listen('download-progress', (payload) => showPlayProgress(String(payload)));
  playBtn.addEventListener('click', onPlayClick);
  // A text written while the view was hidden could not be measured then.
  playBtn.addEventListener('pointerenter', () => tooltipWhenCut(playBtn, playLabel.textContent, playLabel));
  $('hero-title').addEventListener('pointerenter', (event) => tooltipWhenCut(event.currentTarget, event.currentTarget.textContent));
}

// ---------- Profiles ----------

function initialsOf(username) {
  return Array.from(String(username)).slice(0, 2).join('').toUpperCase();
}

function kindLabel(kind) {
  return kind === 'Microsoft' ? 'Microsoft' : 'Hors ligne';
}

const profileGrid = $('profile-grid');
const PROFILE_ENTRIES = {
  selector: '.profile-card',
  key: (card) => card.dataset.profile,
  target: (card) => card.querySelector('.profile-select'),
};

function profileCard(profile, active) {
  const card = element('div', active ? 'profile-card active' : 'profile-card');
  card.dataset.profile = profile.id;
  const cross = element('button', 'delete-btn', '✕');
  cross.type = 'button';
  cross.dataset.delete = profile.id;
  cross.setAttribute('aria-label', `Supprimer ${profile.username}`);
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
  // The control that makes the profile active, beside the cross rather than around it.
  const choose = button('profile-select');
  choose.append(element('span', 'slot avatar-slot', initialsOf(profile.username)), element('span', 'p-name', profile.username), badge);
  card.append(choose, cross);
  const select = async () => {
    try {
      await invoke('set_active_profile', { id: profile.id });
    } catch {
      return;
    }
    refreshProfileGrid();
    refreshActiveProfileChip();
  };
  // A click anywhere on the card selects it, as Enter or Space on its control does.
  card.addEventListener('click', select);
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
  const spot = focusSpot(profileGrid, PROFILE_ENTRIES);
  profileGrid.replaceChildren(...profiles.map((profile) => profileCard(profile, profile.id === activeId)));
  // Without cards, the focus goes to the field that makes one.
  refocus(profileGrid, PROFILE_ENTRIES, spot, $('offline-username'));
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

async function onMicrosoftLogin() {
  const attempt = signIns.take();
  let info;
  try {
    info = await invoke('start_microsoft_login');
  } catch {
    return;
  }
  // A newer attempt already shows its code: this older code is never seen, so it is not polled.
  if (!attempt.claim()) return;
  $('ms-verif-url').textContent = info.verification_uri;
  $('ms-user-code').textContent = info.user_code;
  const codeBox = $('ms-code-box');
  codeBox.classList.remove('hidden');
  // Under a long list of profiles the box opens below the fold: bring it into view.
  codeBox.scrollIntoView({ block: 'nearest' });
  try {
    await invoke('poll_microsoft_login', { deviceCode: info.device_code, interval: info.interval });
  } catch (error) {
    alert(`Connexion échouée : ${errorText(error)}`);
    if (attempt.owns()) codeBox.classList.add('hidden');
    return;
  }
  if (attempt.owns()) codeBox.classList.add('hidden');
  refreshProfileGrid();
  refreshActiveProfileChip();
}

function bindProfiles() {
  $('offline-create-btn').addEventListener('click', onOfflineCreate);
  $('offline-username').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') onOfflineCreate();
  });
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

// ---------- Mods: shared pieces ----------

const CONTENT_TYPE_LABELS = {
  mod: 'Mods',
  resourcepack: 'Resource Packs',
  datapack: 'Data Packs',
  shader: 'Shaders',
  modpack: 'Modpacks',
};
const LOADER_LABELS = { fabric: 'Fabric', quilt: 'Quilt', forge: 'Forge', neoforge: 'NeoForge' };

const NO_TARGET_TEXT = 'Choisis d\'abord un modpack dans "Ajouter à" pour rechercher du contenu compatible avec lui.';

// An icon address the page may load: http or https only, never script or data.
function imageAddress(url) {
  if (typeof url !== 'string' || !/^https?:\/\//i.test(url)) return null;
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

// The icon as an image, or an empty placeholder of the same size.
function iconElement(url, className) {
  const address = imageAddress(url);
  if (address === null) return element('div', `${className} icon-placeholder`);
  const image = element('img', className);
  image.alt = '';
  image.referrerPolicy = 'no-referrer';
  // Fetched when the card comes near the view: a long list starts no hundreds of loads at once.
  image.loading = 'lazy';
  // An icon that cannot be loaded leaves the empty placeholder, not a broken image.
  image.addEventListener('error', () => image.replaceWith(element('div', `${className} icon-placeholder`)), { once: true });
  image.src = address;
  return image;
}

function option(value, text) {
  const node = document.createElement('option');
  node.value = value;
  node.textContent = text;
  return node;
}

function button(className, text) {
  const node = element('button', className, text);
  node.type = 'button';
  return node;
}

// A select reduced to one line (a hint, a wait or an error); the select keeps
// its width, so a long line shows whole in the tooltip.
function setSelectLine(select, text) {
  select.replaceChildren(option('', text));
  select.disabled = true;
  select.title = text;
}

// A select filled with choices: its tooltip of a single line goes.
function setSelectChoices(select, options) {
  select.replaceChildren(...options);
  select.removeAttribute('title');
}

// The installed modpacks as a select's choices; the previous choice is lost.
function fillModpackSelect(select, modpacks) {
  if (modpacks.length === 0) {
    select.replaceChildren(option('', 'Aucun modpack — crée-en un dans "Mes Modpacks"'));
    return;
  }
  select.replaceChildren(option('', 'Choisir un modpack...'), ...modpacks.map((m) => option(m.id, m.title)));
}

// A function that reads the installed modpacks into `select` (and the cache),
// then runs `then`; when calls overlap, only the newest answer is used.
function modpackSelectRefresher(select, then) {
  const reads = newestWins();
  return async () => {
    const current = reads.start();
    let modpacks;
    try {
      modpacks = await invoke('list_installed_modpacks');
    } catch {
      return;
    }
    if (!current()) return;
    installedModpacksCache = modpacks;
    fillModpackSelect(select, modpacks);
    then();
  };
}

function replaceCachedModpack(modpack) {
  if (!modpack) return;
  installedModpacksCache = installedModpacksCache.map((m) => (m.id === modpack.id ? modpack : m));
}

// Returns an element (text only, never markup), or null when the source has no badge.
function sourceBadgeHtml(source) {
  if (source === 'curseforge') return element('span', 'tag source-badge source-curseforge', 'CurseForge');
  if (source === 'modrinth') return element('span', 'tag source-badge source-modrinth', 'Modrinth');
  return null;
}

function sideBadgeHtml(clientSide, serverSide) {
  const needed = (side) => side === 'required' || side === 'optional';
  let text = 'Client/Serveur inconnu';
  if (clientSide != null || serverSide != null) {
    if (needed(clientSide) && needed(serverSide)) text = 'Client + Serveur';
    else if (needed(clientSide)) text = 'Client uniquement';
    else if (needed(serverSide)) text = 'Serveur uniquement';
  }
  return element('span', 'tag side-badge', text);
}

function badgeRow(badges) {
  const row = element('div', 'badge-row');
  row.append(...badges.filter((badge) => badge !== null));
  return row;
}

function showUnresolvedModsAlert(unresolvedMods) {
  if (!Array.isArray(unresolvedMods) || unresolvedMods.length === 0) return;
  alert(
    `${unresolvedMods.length} mod(s) n'ont pas pu être récupérés (téléchargement tiers désactivé sur CurseForge, et introuvables sur Modrinth) :\n\n` +
      unresolvedMods.map((name) => `- ${name}`).join('\n') +
      '\n\nÀ télécharger manuellement depuis leur page CurseForge et à déposer dans le dossier "mods" du modpack.',
  );
}

// ---------- Mods: sub-tabs and installed modpacks ----------

function switchModsTab(tab) {
  modsCurrentTab = tab;
  for (const tabButton of document.querySelectorAll('.subnav-btn')) {
    tabButton.classList.toggle('active', tabButton.dataset.modstab === tab);
  }
  for (const container of document.querySelectorAll('.mods-tab')) {
    container.classList.toggle('hidden', container.id !== `mods-tab-${tab}`);
  }
  if (tab === 'installed') {
    refreshInstalledModpackGrid();
    return;
  }
  browsePanels[tab]?.onShow();
  if (tab === 'velmora') refreshVelmoraPublishSelect();
}

function loadModsView() {
  switchModsTab(modsCurrentTab);
}

const installedGrid = $('installed-modpack-grid');
// The control of a card that takes the focus: the add and import cards are
// buttons themselves; a modpack's card opens through its header.
const cardControl = (card) => card.querySelector('.modpack-card-open') ?? card;
const INSTALLED_ENTRIES = {
  selector: '.modpack-card',
  key: (card) => card.dataset.modpack ?? card.dataset.action,
  target: cardControl,
};

// `lostSpot`: where the focus was before the caller's own action took it away.
async function refreshInstalledModpackGrid(lostSpot = null) {
  const current = installedGridReads.start();
  installedGridFocus = focusSpot(installedGrid, INSTALLED_ENTRIES) ?? lostSpot ?? installedGridFocus;
  installedGrid.replaceChildren(element('div', 'loading-text', 'Chargement...'));
  let modpacks;
  try {
    modpacks = await invoke('list_installed_modpacks');
  } catch (error) {
    if (current()) {
      installedGridFocus = null;
      installedGrid.replaceChildren(element('div', 'loading-text', `Impossible de charger les modpacks (${errorText(error)}).`));
    }
    return;
  }
  // An older read that answers late never replaces a newer one.
  if (!current()) return;
  installedModpacksCache = modpacks;
  installedGrid.replaceChildren(addModpackCard(), importModpackCard(), ...modpacks.map(buildInstalledModpackCard));
  refocus(installedGrid, INSTALLED_ENTRIES, installedGridFocus);
  installedGridFocus = null;
}

function actionCard(icon, text) {
  const card = button('modpack-card add-modpack-card');
  card.dataset.action = text;
  card.append(element('span', 'add-icon', icon), element('span', 'add-card-text', text));
  return card;
}

const NEW_MODPACK = 'Nouveau modpack';

// Opening the create form takes the focus to its title field; closing it gives the focus back to the card.
function addModpackCard() {
  const card = actionCard('+', NEW_MODPACK);
  card.addEventListener('click', () => {
    const form = $('create-modpack-form');
    if (form.classList.contains('hidden')) {
      resetModpackForm();
      form.classList.remove('hidden');
      newTitle.focus();
    } else {
      closeModpackForm();
    }
  });
  return card;
}

function closeModpackForm() {
  $('create-modpack-form').classList.add('hidden');
  [...installedGrid.querySelectorAll('.add-modpack-card')].find((card) => card.dataset.action === NEW_MODPACK)?.focus();
}

function importModpackCard() {
  const card = actionCard('⤒', 'Importer un modpack CurseForge (.zip)');
  card.id = 'curseforge-import-btn';
  card.disabled = importRunning;
  card.addEventListener('click', importCurseforgeModpack);
  return card;
}

function buildInstalledModpackCard(m) {
  const card = element('div', 'modpack-card installed-modpack-card');
  card.dataset.modpack = m.id;
  const text = element('span', 'modpack-card-text');
  text.append(element('span', 'modpack-card-title', m.title), element('span', 'modpack-card-meta', loaderLine(m)));
  // The header is the card's own control, beside "Supprimer" rather than around it.
  const header = button('modpack-card-header modpack-card-open');
  header.append(iconElement(m.icon_url, 'modpack-card-icon'), text);

  const remove = button('card-btn danger', 'Supprimer');
  remove.dataset.delete = m.id;
  remove.addEventListener('click', async (event) => {
    event.stopPropagation();
    // Taken before the button is disabled, which may take the focus away.
    const spot = focusSpot(installedGrid, INSTALLED_ENTRIES);
    const giveFocusBack = focusKeeper(remove);
    remove.disabled = true;
    try {
      await invoke('delete_modpack', { id: m.id });
    } catch {
      remove.disabled = false;
      giveFocusBack();
      return;
    }
    refreshInstalledModpackGrid(spot);
  });
  const footer = element('div', 'modpack-card-footer');
  footer.append(element('span', 'modpack-card-count', `${m.items.length} élément(s)`), remove);

  card.append(header, footer);
  // A click anywhere on the card opens it, as Enter or Space on its header does.
  card.addEventListener('click', () => openModpackDetail(m));
  return card;
}

// ---------- Mods: the create form ----------

const newTitle = $('new-modpack-title');
const newVersion = $('new-modpack-version');
const newLoader = $('new-modpack-loader');
const newLoaderVersion = $('new-modpack-loader-version');

function populateModpackVersionSelect() {
  const releases = allVersions.filter((v) => v.version_type === 'release');
  newVersion.replaceChildren(option('', 'Version Minecraft...'), ...releases.map((v) => option(v.id, v.id)));
}

function resetModpackLoaderVersionSelect() {
  loaderVersionLookups.drop();
  setSelectLine(newLoaderVersion, "Choisis d'abord un loader");
}

function resetModpackLoaderSelects() {
  loaderLookups.drop();
  setSelectLine(newLoader, "Choisis d'abord une version");
  resetModpackLoaderVersionSelect();
}

function resetModpackForm() {
  newTitle.value = '';
  populateModpackVersionSelect();
  resetModpackLoaderSelects();
}

async function onModpackVersionChange() {
  resetModpackLoaderSelects();
  const gameVersion = newVersion.value;
  if (!gameVersion) return;
  const current = loaderLookups.start();
  setSelectLine(newLoader, 'Recherche des loaders...');
  let loaders;
  try {
    loaders = await invoke('get_loaders_for_version', { gameVersion });
  } catch (error) {
    if (current()) setSelectLine(newLoader, `Erreur (${errorText(error)})`);
    return;
  }
  if (!current()) return;
  if (loaders.length === 0) {
    setSelectLine(newLoader, 'Aucun loader disponible pour cette version');
    return;
  }
  setSelectChoices(newLoader, [option('', 'Choisir un modloader...'), ...loaders.map((l) => option(l, LOADER_LABELS[l] ?? l))]);
  newLoader.disabled = false;
}

async function onModpackLoaderChange() {
  resetModpackLoaderVersionSelect();
  const loader = newLoader.value;
  if (!loader) return;
  const current = loaderVersionLookups.start();
  setSelectLine(newLoaderVersion, 'Chargement...');
  let versions;
  try {
    versions = await invoke('get_loader_versions', { gameVersion: newVersion.value, loader });
  } catch (error) {
    if (current()) setSelectLine(newLoaderVersion, `Erreur (${errorText(error)})`);
    return;
  }
  if (!current()) return;
  if (versions.length === 0) {
    setSelectLine(newLoaderVersion, 'Aucune version disponible');
    return;
  }
  setSelectChoices(
    newLoaderVersion,
    versions.map((v) => option(v, v)),
  );
  newLoaderVersion.selectedIndex = 0;
  newLoaderVersion.disabled = false;
}

async function onModpackCreate() {
  const title = newTitle.value.trim();
  const gameVersion = newVersion.value;
  const loader = newLoader.disabled ? '' : newLoader.value;
  if (!title || !gameVersion || !loader) {
    alert('Indique un nom, une version Minecraft et un modloader pour le modpack.');
    return;
  }
  const loaderVersion = !newLoaderVersion.disabled && newLoaderVersion.value ? newLoaderVersion.value : null;
  const create = $('new-modpack-create-btn');
  const giveFocusBack = focusKeeper(create);
  create.disabled = true;
  let created;
  try {
    created = await invoke('create_custom_modpack', { title, gameVersion, loader, loaderVersion });
  } catch {
    return; // the form stays open with its values
  } finally {
    create.disabled = false;
    giveFocusBack();
  }
  resetModpackForm();
  $('create-modpack-form').classList.add('hidden');
  // The button goes with the form: the focus it held goes to the new modpack's card.
  const hadFocus = document.activeElement === create;
  if (hadFocus) create.blur();
  refreshInstalledModpackGrid(hadFocus && created ? { key: created.id, index: 0 } : null);
}

// ---------- Mods: CurseForge import ----------

function setImportCardDisabled(disabled) {
  const card = $('curseforge-import-btn');
  if (card) card.disabled = disabled;
}

async function importCurseforgeModpack() {
  if (importRunning) return;
  let zipPath;
  try {
    zipPath = await openFileDialog({
      title: 'Importer un modpack CurseForge',
      filters: [{ name: 'Modpack CurseForge', extensions: ['zip'] }],
      multiple: false,
    });
  } catch {
    return;
  }
  if (!zipPath) return;
  importRunning = true;
  const giveFocusBack = focusKeeper($('curseforge-import-btn'));
  setImportCardDisabled(true);
  const status = $('curseforge-import-status');
  status.classList.remove('hidden');
  status.textContent = 'Import en cours...';
  const stopListening = listen('download-progress', (payload) => {
    status.textContent = String(payload);
  });
  try {
    let outcome;
    try {
      outcome = await invoke('import_curseforge_modpack', { zipPath: String(zipPath) });
    } finally {
      stopListening();
    }
    status.textContent = 'Modpack importé avec succès.';
    await refreshInstalledModpackGrid();
    showUnresolvedModsAlert(outcome.unresolved_mods);
  } catch (error) {
    status.textContent = `Échec de l'import : ${errorText(error)}`;
  } finally {
    importRunning = false;
    setImportCardDisabled(false);
    // The card may have been redrawn meanwhile: the one in the grid now.
    giveFocusBack($('curseforge-import-btn'));
  }
}

// ---------- Mods: the detail overlay ----------

const detailOverlay = $('modpack-detail-overlay');
const detailGrid = $('modpack-detail-grid');
// The card of the modpack shown, when the one that opened the overlay has been redrawn since.
const detailLayer = modalLayer(detailOverlay, () => {
  const card = [...installedGrid.querySelectorAll('.installed-modpack-card')].find((node) => node.dataset.modpack === currentDetailModpackId);
  return card ? cardControl(card) : null;
});
const ITEM_ENTRIES = {
  selector: '.content-item-card',
  key: (card) => card.dataset.item,
  target: (card) => card.querySelector('.content-item-remove'),
};

function openModpackDetail(m) {
  currentDetailModpackId = m.id;
  writeModpackDetailHeader(m);
  renderModpackDetailGrid(m);
  detailLayer.open();
  const current = detailDrawings.start();
  invoke('refresh_modpack_side_info', { modpackId: m.id }).then(
    (fresh) => {
      if (!fresh) return;
      replaceCachedModpack(fresh);
      const shown = detailLayer.shown() && currentDetailModpackId === fresh.id;
      if (shown && current()) renderModpackDetailGrid(fresh);
    },
    () => {},
  );
}

function closeModpackDetail(options) {
  detailLayer.close(options);
}

function writeModpackDetailHeader(m) {
  const text = element('div', 'modpack-detail-text');
  const title = element('div', 'modpack-detail-title', m.title);
  // The dialog's name (its aria-labelledby).
  title.id = 'modpack-detail-title';
  text.append(title, element('div', 'modpack-detail-meta', `${loaderLine(m)} — v${m.version_number}`));
  $('modpack-detail-header').replaceChildren(iconElement(m.icon_url, 'modpack-detail-icon'), text);
}

// Cards in groups of whole rows (24 fills rows of 1, 2, 3, 4, 6 or 8 columns).
// A group out of view is neither laid out nor painted; the grid is drawn with
// its first groups and, for the one holding the focus, those up to it; the
// others follow one a frame. A modpack of hundreds of items then opens about
// as fast as a small one.
const ITEM_GROUP_SIZE = 24;
const ITEM_GROUPS_AT_ONCE = 2;

// `lostSpot`: where the focus was before the caller's own action took it away.
function renderModpackDetailGrid(m, lostSpot = null) {
  const spot = focusSpot(detailGrid, ITEM_ENTRIES) ?? lostSpot;
  const filling = detailGridFills.start();
  if (m.items.length === 0) {
    detailGrid.replaceChildren(
      element('div', 'modpack-detail-empty', 'Aucun contenu pour l\'instant — clique sur "Ajouter du contenu" pour en chercher sur Modrinth.'),
    );
  } else {
    const groups = [];
    for (let at = 0; at < m.items.length; at += ITEM_GROUP_SIZE) groups.push(m.items.slice(at, at + ITEM_GROUP_SIZE));
    const atOnce = Math.max(ITEM_GROUPS_AT_ONCE, spot === null ? 0 : Math.floor(spot.index / ITEM_GROUP_SIZE) + 2);
    detailGrid.replaceChildren(...groups.slice(0, atOnce).map((items) => itemGroup(m, items)));
    appendItemGroups(m, groups.slice(atOnce), filling);
  }
  refocus(detailGrid, ITEM_ENTRIES, spot, $('modpack-detail-add-btn'));
}

// The remaining groups, one after each frame drawn, while no newer drawing of the grid has begun.
function appendItemGroups(m, groups, filling) {
  if (groups.length === 0) return;
  afterNextPaint(() => {
    if (!filling()) return;
    detailGrid.append(itemGroup(m, groups[0]));
    appendItemGroups(m, groups.slice(1), filling);
  });
}

function itemGroup(m, items) {
  const group = element('div', 'content-item-group');
  group.append(...items.map((item) => contentItemCard(m, item)));
  return group;
}

function contentItemCard(m, item) {
  const card = element('div', 'content-item-card');
  card.dataset.item = item.id;
  const remove = button('remove-item-btn content-item-remove', '✕');
  remove.dataset.removeItem = item.id;
  remove.title = 'Retirer du modpack';
  remove.addEventListener('click', () => removeItem(m, item, remove));

  const title = element('div', 'content-item-title', item.title);
  title.title = item.title;
  const header = element('div', 'content-item-header');
  header.append(iconElement(item.icon_url, 'content-item-icon'), title);
  card.append(remove, header);
  if (item.description) card.append(element('p', 'content-item-desc', item.description));
  const badges = [sourceBadgeHtml(item.source)];
  if (item.project_type === 'mod') badges.push(sideBadgeHtml(item.client_side, item.server_side));
  const row = badgeRow(badges);
  if (row.childElementCount > 0) card.append(row);

  const version = element('span', 'content-item-version', item.version_number ? `v${item.version_number}` : item.filename);
  version.title = item.version_number ? item.version_number : item.filename;
  const footer = element('div', 'content-item-footer');
  footer.append(element('span', 'tag content-type-tag', CONTENT_TYPE_LABELS[item.project_type] ?? item.project_type), version);
  card.append(footer);
  return card;
}

async function removeItem(m, item, remove) {
  // Taken before the button is disabled, which may take the focus away.
  const spot = focusSpot(detailGrid, ITEM_ENTRIES);
  const giveFocusBack = focusKeeper(remove);
  remove.disabled = true;
  let updated;
  try {
    updated = await invoke('remove_item_from_modpack', { modpackId: m.id, itemId: item.id });
  } catch (error) {
    alert(`Échec du retrait : ${errorText(error)}`);
    remove.disabled = false;
    giveFocusBack();
    return;
  }
  if (!updated) return;
  replaceCachedModpack(updated);
  if (currentDetailModpackId === updated.id) {
    detailDrawings.drop();
    renderModpackDetailGrid(updated, spot);
  }
  refreshInstalledModpackGrid();
}

function onAddContent() {
  const modpackId = currentDetailModpackId;
  // The card behind is about to be hidden with its tab.
  closeModpackDetail({ giveFocusBack: false });
  switchView('mods');
  switchModsTab('modrinth');
  browsePanels.modrinth.prepareForAddingTo(modpackId);
}

function bindMods() {
  for (const tabButton of document.querySelectorAll('.subnav-btn')) {
    tabButton.addEventListener('click', () => switchModsTab(tabButton.dataset.modstab));
  }
  newVersion.addEventListener('change', onModpackVersionChange);
  newLoader.addEventListener('change', onModpackLoaderChange);
  $('new-modpack-create-btn').addEventListener('click', onModpackCreate);
  $('new-modpack-cancel-btn').addEventListener('click', closeModpackForm);
  $('modpack-detail-close').addEventListener('click', (event) => {
    closeModpackDetail();
    closedByClick(event);
  });
  detailOverlay.addEventListener('click', (event) => {
    if (event.target !== detailOverlay) return;
    closeModpackDetail();
    closedByClick(event);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && detailLayer.shown()) closeModpackDetail();
  });
  $('modpack-detail-add-btn').addEventListener('click', onAddContent);
}

// ---------- Mods: browse panels ----------

const frenchNumber = new Intl.NumberFormat('fr-FR');

function searchPlaceholder(type, sourceLabel) {
  if (type === 'modpack') return `Rechercher un modpack sur ${sourceLabel}...`;
  return `Rechercher un ${(CONTENT_TYPE_LABELS[type] ?? type).toLowerCase()} sur ${sourceLabel}...`;
}

function hitCardStart(hit) {
  const card = element('div', 'modpack-card hit-card');
  const text = element('div', 'modpack-card-text');
  text.append(element('div', 'modpack-card-title', hit.title), element('div', 'modpack-card-meta', `par ${hit.author}`));
  const header = element('div', 'modpack-card-header');
  header.append(iconElement(hit.icon_url, 'modpack-card-icon'), text);
  card.append(header, element('p', 'modpack-card-desc', hit.description));
  return card;
}

function hitCardFooter(hit, action) {
  const footer = element('div', 'modpack-card-footer');
  footer.append(element('span', 'modpack-card-count', `${frenchNumber.format(hit.downloads)} téléchargements`), action);
  return footer;
}

// A card button's text; a progress text, which may be long, is cut on the
// button's one line and shown whole in the tooltip.
function setCardButtonText(cardButton, text, { progress = false } = {}) {
  cardButton.textContent = text;
  if (progress) cardButton.title = text;
  else cardButton.removeAttribute('title');
}

// A modpack hit card; "Installé" and closed when the project is installed from the panel's source.
function modpackHitCard(hit, installed, onInstall) {
  const card = hitCardStart(hit);
  const install = button('card-btn', installed ? 'Installé' : 'Installer');
  install.dataset.install = hit.project_id;
  install.disabled = installed;
  install.addEventListener('click', () => onInstall(install));
  card.append(hitCardFooter(hit, install));
  return card;
}

function contentHitCard(hit, onAdd) {
  const card = hitCardStart(hit);
  const add = button('card-btn', 'Ajouter');
  add.dataset.add = hit.project_id;
  add.addEventListener('click', () => onAdd(add));
  card.append(badgeRow([sideBadgeHtml(hit.client_side, hit.server_side)]), hitCardFooter(hit, add));
  return card;
}

// Installs a modpack hit with the panel's command, its progress on the hit's
// button. The button stays disabled once the hit is installed: the focus it
// held then goes to `fallback`.
async function installHit(config, hit, install, fallback) {
  const giveFocusBack = focusKeeper(install);
  install.disabled = true;
  setCardButtonText(install, 'Installation...');
  const stopListening = listen('download-progress', (payload) => setCardButtonText(install, String(payload), { progress: true }));
  let result;
  try {
    result = await invoke(config.installCommand, { projectId: hit.project_id, title: hit.title, iconUrl: hit.icon_url || null });
  } catch (error) {
    stopListening();
    alert(`Échec de l'installation : ${errorText(error)}`);
    install.disabled = false;
    setCardButtonText(install, 'Installer');
    giveFocusBack();
    return;
  }
  stopListening();
  setCardButtonText(install, 'Installé');
  giveFocusBack(fallback);
  await refreshInstalledModpackGrid();
  showUnresolvedModsAlert(result?.unresolved_mods);
}

// Adds a content hit to the modpack `modpackId` with the panel's command; as
// an install, the button stays disabled once done and the focus goes to `fallback`.
async function addHit(config, hit, projectType, modpackId, add, fallback) {
  if (!modpackId) {
    alert('Crée d\'abord un modpack dans l\'onglet "Mes Modpacks" (le "+"), ou choisis-en un dans le menu déroulant.');
    return;
  }
  const giveFocusBack = focusKeeper(add);
  add.disabled = true;
  add.textContent = 'Ajout...';
  let updated;
  try {
    updated = await invoke(config.addCommand, {
      modpackId,
      projectId: hit.project_id,
      projectType,
      title: hit.title,
      description: hit.description || null,
      iconUrl: hit.icon_url || null,
      clientSide: hit.client_side || null,
      serverSide: hit.server_side || null,
    });
  } catch (error) {
    alert(`Échec de l'ajout : ${errorText(error)}`);
    add.disabled = false;
    add.textContent = 'Ajouter';
    giveFocusBack();
    return;
  }
  add.textContent = 'Ajouté ✓';
  giveFocusBack(fallback);
  replaceCachedModpack(updated);
  refreshInstalledModpackGrid();
}

// The elements of a browse panel, by the ids of its configuration; the
// optional ones are null on a panel without them.
function browsePanelElements(config) {
  const optional = (id) => (id ? $(id) : null);
  return {
    typeSelect: optional(config.typeSelect),
    input: $(config.input),
    searchButton: $(config.button),
    addToRow: optional(config.addToRow),
    addToSelect: optional(config.addToSelect),
    grid: $(config.grid),
  };
}

// One browse panel over its elements and commands; see the table of panels below.
function createBrowsePanel(config) {
  const { typeSelect, input, searchButton, addToRow, addToSelect, grid } = browsePanelElements(config);
  let selectedContentType = 'modpack';
  // A search still running no longer owns the grid once a newer one starts or the grid shows something else.
  const searches = newestWins();

  const gridLine = (text) => {
    const line = element('div', 'loading-text', text);
    grid.replaceChildren(line);
    return line;
  };
  // The gating line while the grid shows it: it goes once a modpack is chosen.
  let gatingLine = null;
  const showGatingLine = () => {
    gatingLine = gridLine(NO_TARGET_TEXT);
  };

  function resetGridPlaceholder() {
    searches.drop();
    gridLine('Recherche pour commencer.');
  }

  function updateSearchGating() {
    if (selectedContentType === 'modpack' || addToSelect === null) {
      input.disabled = false;
      searchButton.disabled = false;
      return;
    }
    const chosen = addToSelect.value !== '';
    input.disabled = !chosen;
    searchButton.disabled = !chosen;
    if (!chosen) {
      searches.drop();
      showGatingLine();
    } else if (gatingLine?.isConnected) {
      resetGridPlaceholder();
    }
  }

  const refreshAddToSelect = addToSelect ? modpackSelectRefresher(addToSelect, () => updateSearchGating()) : async () => {};

  function setContentType(type, placeholder) {
    selectedContentType = type;
    if (typeSelect) typeSelect.value = type;
    if (addToRow) addToRow.classList.toggle('hidden', type === 'modpack');
    input.placeholder = placeholder;
  }

  function renderModpackSearchResults(results) {
    const installed = new Set(installedModpacksCache.filter((m) => m.source === config.source).map((m) => m.modrinth_project_id));
    grid.replaceChildren(...results.map((hit) => modpackHitCard(hit, installed.has(hit.project_id), (install) => installHit(config, hit, install, input))));
  }

  function renderContentSearchResults(results, projectType) {
    const targetId = () => (addToSelect ? addToSelect.value : '');
    grid.replaceChildren(...results.map((hit) => contentHitCard(hit, (add) => addHit(config, hit, projectType, targetId(), add, input))));
  }

  async function runSearch() {
    const current = searches.start();
    const projectType = selectedContentType;
    let target = null;
    if (projectType !== 'modpack') {
      const modpackId = addToSelect ? addToSelect.value : '';
      if (!modpackId) {
        showGatingLine();
        return;
      }
      target = installedModpacksCache.find((m) => m.id === modpackId) ?? null;
    }
    gridLine('Recherche en cours...');
    let results;
    try {
      results = await invoke(config.searchCommand, {
        query: input.value.trim(),
        projectType,
        gameVersion: target ? target.game_version : null,
        loader: target ? target.loader : null,
      });
    } catch (error) {
      if (current()) gridLine(`Recherche impossible (${errorText(error)}). Vérifie ta connexion.`);
      return;
    }
    // A newer search, or a change of type, owns the grid now.
    if (!current()) return;
    if (results.length === 0) gridLine('Aucun résultat ne correspond à cette recherche.');
    else if (projectType === 'modpack') renderModpackSearchResults(results);
    else renderContentSearchResults(results, projectType);
  }

  if (typeSelect) {
    typeSelect.addEventListener('change', () => {
      setContentType(typeSelect.value, searchPlaceholder(typeSelect.value, config.sourceLabel));
      resetGridPlaceholder();
      if (selectedContentType !== 'modpack') refreshAddToSelect();
      updateSearchGating();
    });
  }
  if (addToSelect) addToSelect.addEventListener('change', updateSearchGating);
  searchButton.addEventListener('click', runSearch);
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') runSearch();
  });

  return {
    onShow() {
      if (selectedContentType !== 'modpack') refreshAddToSelect();
    },
    // Ends with the focus on the search field, unless the player has moved it
    // meanwhile; until the field is enabled it waits on the type select.
    async prepareForAddingTo(modpackId) {
      if (selectedContentType === 'modpack') {
        setContentType('mod', `Rechercher un mod sur ${config.sourceLabel}...`);
        resetGridPlaceholder();
      }
      typeSelect.focus();
      const focusSearch = focusKeeper(typeSelect);
      await refreshAddToSelect();
      addToSelect.value = modpackId;
      updateSearchGating();
      focusSearch(input);
    },
  };
}

function createBrowsePanels() {
  browsePanels.modrinth = createBrowsePanel({
    source: 'modrinth',
    typeSelect: 'content-type-select',
    input: 'modpack-search-input',
    button: 'modpack-search-btn',
    addToRow: 'add-to-row',
    addToSelect: 'add-to-select',
    grid: 'browse-modpack-grid',
    searchCommand: 'search_content',
    installCommand: 'install_modpack',
    addCommand: 'add_item_to_modpack',
    sourceLabel: 'Modrinth',
  });
  browsePanels.curseforge = createBrowsePanel({
    source: 'curseforge',
    typeSelect: 'content-type-select-cf',
    input: 'modpack-search-input-cf',
    button: 'modpack-search-btn-cf',
    addToRow: 'add-to-row-cf',
    addToSelect: 'add-to-select-cf',
    grid: 'browse-modpack-grid-cf',
    searchCommand: 'search_curseforge_content',
    installCommand: 'install_curseforge_modpack',
    addCommand: 'add_curseforge_item_to_modpack',
    sourceLabel: 'CurseForge',
  });
  browsePanels.velmora = createBrowsePanel({
    source: 'velmora',
    input: 'modpack-search-input-velmora',
    button: 'modpack-search-btn-velmora',
    grid: 'browse-modpack-grid-velmora',
    searchCommand: 'search_velmora_modpacks',
    installCommand: 'install_velmora_modpack',
    sourceLabel: 'Velmora',
  });
}

// ---------- Mods: the publish row ----------

const publishSelect = $('velmora-publish-select');
const publishButton = $('velmora-publish-btn');
const publishStatus = $('velmora-publish-status');

// A repository's full name as the code-hosting service writes it ("owner/name"):
// only such a name becomes a link, so the address is always the service's page.
const REPOSITORY_NAME = /^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\/(?!\.\.?$)[A-Za-z0-9._-]+$/;

function repositoryLink(repo) {
  if (typeof repo !== 'string' || !REPOSITORY_NAME.test(repo)) return element('span', 'velmora-repo', String(repo));
  const link = element('a', 'velmora-repo', repo);
  link.href = `https://github.com/${repo}`;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  return link;
}

function chosenPublishModpack() {
  const id = publishSelect.value;
  return id ? installedModpacksCache.find((m) => m.id === id) : undefined;
}

const refreshVelmoraPublishSelect = modpackSelectRefresher(publishSelect, () => updateVelmoraPublishButtonLabel());

// Publishing (a first time, or an update by its publisher) or checking a copy of someone else's publication.
const publishes = (m) => !m.velmora_repo || m.velmora_is_publisher === true;

function updateVelmoraPublishButtonLabel() {
  const chosen = chosenPublishModpack();
  if (!publishRunning) publishButton.disabled = !chosen;
  if (!chosen || !chosen.velmora_repo) publishButton.textContent = 'Publier sur Velmora';
  else publishButton.textContent = chosen.velmora_is_publisher === true ? 'Publier une mise à jour' : 'Vérifier les mises à jour';
}

async function onVelmoraPublish() {
  const chosen = chosenPublishModpack();
  if (!chosen || publishRunning) return;
  publishRunning = true;
  const giveFocusBack = focusKeeper(publishButton);
  publishButton.disabled = true;
  publishStatus.classList.remove('hidden');
  try {
    if (publishes(chosen)) {
      publishStatus.textContent = 'Publication en cours...';
      const updated = await invoke('publish_velmora_modpack', { modpackId: chosen.id });
      replaceCachedModpack(updated);
      publishStatus.replaceChildren('Publié : ', repositoryLink(updated.velmora_repo), ` (${updated.velmora_release_tag})`);
    } else {
      publishStatus.textContent = 'Vérification des mises à jour...';
      const outcome = await invoke('check_and_update_velmora_modpack', { modpackId: chosen.id });
      if (outcome.status === 'already_up_to_date') {
        publishStatus.textContent = 'Déjà à jour.';
      } else {
        replaceCachedModpack(outcome.modpack);
        publishStatus.textContent = `Mis à jour : ${outcome.files_changed} fichier(s) changé(s) — tes ajouts locaux sont conservés.`;
      }
    }
    refreshInstalledModpackGrid();
  } catch (error) {
    publishStatus.textContent = `Échec : ${errorText(error)}`;
  } finally {
    publishRunning = false;
    updateVelmoraPublishButtonLabel();
    giveFocusBack();
  }
}

function bindPublishRow() {
  publishSelect.addEventListener('change', updateVelmoraPublishButtonLabel);
  publishButton.addEventListener('click', onVelmoraPublish);
}

// ---------- Start-up ----------

markKeyboardUse();
bindDeliberatePresses();
bindNavigation();
bindProfiles();
bindHome();
bindSettings();
bindMods();
createBrowsePanels();
bindPublishRow();
refreshActiveProfileChip();
