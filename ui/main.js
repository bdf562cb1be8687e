// Velmora Launcher: the page's one script.
//
// Contents
//    1. The shell and small helpers
//    2. The installed modpacks: one list, two setters
//    3. Announcements: what a screen reader is told
//    4. Keyboard focus
//    5. Deliberate presses: the press guard
//    6. Layers: the version popover and the detail overlay
//    7. Frame: the table of views
//    8. Home
//    9. Profiles
//   10. Settings
//   11. Mods: labels, badges and icons
//   12. Mods: the table of tabs
//   13. Mods: installed modpacks
//   14. Mods: the create form
//   15. Mods: the CurseForge import
//   16. Mods: the detail overlay
//   17. Mods: browse panels
//   18. Mods: the publish row
//   19. Start-up
//
// Each view keeps its state in the variables of its section and nothing in
// the browser's storage; it asks the core again when it is shown. A view is
// drawn by its renderers alone (the functions named render..., show... and
// those of its `...View` object), which never call the core; the functions
// that call the core change the state and hand it to the renderers. A list
// takes its clicks through one listener on the list itself. Every text that
// comes from the core or from a service (names, titles, versions, errors,
// progress) is written with textContent or as an attribute value, never
// parsed as markup.
'use strict';

// ---------- 1. The shell and small helpers ----------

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

function button(className, text) {
  const node = element('button', className, text);
  node.type = 'button';
  return node;
}

function option(value, text) {
  const node = document.createElement('option');
  node.value = value;
  node.textContent = text;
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

// Runs `work` once the next frame has been drawn.
const afterNextPaint = (work) => requestAnimationFrame(() => setTimeout(work, 0));

// Whether a node is rendered, from its style alone: no layout of a long list
// (a geometry question would lay out every card of it, on every Tab).
const shownNode = (node) => node.checkVisibility();

// A text cut by its box shows whole in the tooltip; a text shown whole has none.
function tooltipWhenCut(node, text, box = node) {
  const cut = box.scrollHeight > box.clientHeight + 1 || box.scrollWidth > box.clientWidth + 1;
  if (cut) node.title = text;
  else node.removeAttribute('title');
}

// A text placed inside a CSS string: quotes, backslashes and line breaks escaped.
function cssString(text) {
  return String(text).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\a ').replace(/\r/g, '\\d ').replace(/\f/g, '\\c ');
}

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

// "fabric 0.15.0 — MC 1.20.1", or "forge — MC 1.20.1" without a loader version.
function loaderLine(pack) {
  const loader = pack.loader_version ? `${pack.loader} ${pack.loader_version}` : `${pack.loader}`;
  return `${loader} — MC ${pack.game_version}`;
}

// ---------- 2. The installed modpacks: one list, two setters ----------

// The installed modpacks as the core gave them last, whoever asked: Home's
// dropdown, the Mods grid, the browse panels' and the publish row's selects
// all read this one list.
let installedModpacksCache = [];
let allVersions = [];

// A whole list read from the core.
function setInstalledModpacks(modpacks) {
  installedModpacksCache = modpacks;
}

// One record the core gave back after changing it.
function putInstalledModpack(modpack) {
  if (!modpack) return;
  installedModpacksCache = installedModpacksCache.map((m) => (m.id === modpack.id ? modpack : m));
}

const findInstalledModpack = (id) => (id === null || id === '' ? undefined : installedModpacksCache.find((m) => m.id === id));

// ---------- 3. Announcements: what a screen reader is told ----------

// Two live regions outside the page's frame (an open overlay makes the frame
// inert): progress and status texts are told politely, errors at once. The
// texts stay where the views show them; these regions only carry them.
const statusRegion = $('page-status');
const alertRegion = $('page-alert');

function announce(text) {
  statusRegion.textContent = text;
}

function announceError(text) {
  alertRegion.textContent = text;
}

// A line standing for a list (a wait, a hint, an empty result, a failure),
// told as it shows when the list is on screen: a list refreshed in a hidden
// view does not talk over what the player is following.
function showLine(list, text, { error = false } = {}) {
  const line = element('div', 'loading-text', text);
  list.replaceChildren(line);
  if (list.getClientRects().length === 0) return line;
  if (error) announceError(text);
  else announce(text);
  return line;
}

// ---------- 4. Keyboard focus ----------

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

// A click made with a key (Enter or Space), or by the script, rather than with the pointer.
const byKeyboard = (event) => event.detail === 0;

// The focus ring follows the keyboard, whatever moves the focus. WebKitGTK
// draws no :focus-visible ring on an element the script focuses after a
// pointer press, even once Tab is used, so the page marks keyboard use on the
// root itself (the stylesheet draws the ring on any focus while it is marked).
function markKeyboardUse() {
  document.addEventListener('keydown', () => document.documentElement.classList.add('keyboard-used'), true);
  document.addEventListener('pointerdown', () => document.documentElement.classList.remove('keyboard-used'), true);
}

// A control closed while its work runs, and open again after.
function showWorking(control, working) {
  control.disabled = working;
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

// ---------- 5. Deliberate presses: the press guard ----------

// Every rule on presses that the player did not mean lives here:
// - a destructive control (a modpack's "Supprimer", an item's or a profile's
//   cross) that a change of the page brings under a pointer at rest (a
//   redraw, a card or an item removed, an overlay or a popover closed) takes
//   no pointer click for a second, and looks inert meanwhile: the second
//   press of a slow double click, or a click that slipped, lands on
//   something the player never aimed at. After that second it acts on any
//   click, at rest or not; every other control acts at once. Controls are
//   told apart by their key, so one redrawn in place is still the same one;
// - the further clicks of a multi-click whose first click closed a layer are
//   not for what lay beneath it;
// - a key held down acts once: its repeats never press a control (a card
//   would open its overlay, then its close button close it, and so on at the
//   keyboard's repeat rate), though they still type into a text field.
const pressGuard = (() => {
  const DESTRUCTIVE = '[data-delete], [data-remove-item]';
  // The delay browsers give the buttons of their security prompts against the same slip.
  const SETTLING_MS = 1000;
  const ACTIVATION_KEYS = new Set(['Enter', ' ']);

  // Where the pointer rests on the page, null when it is out of the window.
  let pointer = null;
  // The key of the destructive control under the pointer when the page last changed or the pointer moved.
  let underKey = null;
  // The control that slid under the pointer, and until when it takes no click.
  let settling = { key: null, until: 0 };
  let settledTimer = 0;
  // The first click of the current multi-click closed a layer.
  let closingMultiClick = false;

  function keyOf(node) {
    const control = node instanceof Element ? node.closest(DESTRUCTIVE) : null;
    if (!control) return null;
    return control.dataset.removeItem !== undefined ? `item ${control.dataset.removeItem}` : `delete ${control.dataset.delete}`;
  }

  // The destructive control under `point`. The item groups drawn with the
  // grid are always laid out (style.css), so the engine's hit test reaches
  // the control inside them.
  const controlAt = (point) => document.elementFromPoint(point.x, point.y)?.closest(DESTRUCTIVE) ?? null;

  const showSettled = () => {
    for (const node of document.querySelectorAll('[data-settling]')) delete node.dataset.settling;
  };

  // Runs after each change of the page, before the next input event is dispatched.
  function followChange() {
    const control = pointer && controlAt(pointer);
    const key = keyOf(control);
    const now = performance.now();
    if (key !== null && key !== underKey) {
      settling = { key, until: now + SETTLING_MS };
      clearTimeout(settledTimer);
      settledTimer = setTimeout(showSettled, SETTLING_MS);
    }
    underKey = key;
    if (key !== null && key === settling.key && now < settling.until) control.dataset.settling = '';
  }

  const settlingAt = (key, time) => key !== null && key === settling.key && time < settling.until;

  // A pointer click not meant for what it landed on.
  function strayClick(event) {
    if (byKeyboard(event)) return false;
    if (event.detail <= 1) closingMultiClick = false;
    return closingMultiClick || settlingAt(keyOf(event.target), event.timeStamp);
  }

  // A repeat of a held activation key; Space still types into a text field.
  function heldKey(event) {
    if (!event.repeat || !ACTIVATION_KEYS.has(event.key)) return false;
    const typing = event.target instanceof Element && event.target.matches('input:not([type="range"]), textarea');
    return !(typing && event.key === ' ');
  }

  const refuse = (event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
  };

  function bind() {
    const moved = (event) => {
      pointer = { x: event.clientX, y: event.clientY };
      underKey = keyOf(event.target);
    };
    document.addEventListener('pointermove', moved, true);
    document.addEventListener('pointerdown', moved, true);
    // Out of the window, the pointer lies over nothing of the page.
    document.documentElement.addEventListener('pointerleave', () => {
      pointer = null;
      underKey = null;
    });
    new MutationObserver(followChange).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['class'],
    });
    document.addEventListener('click', (event) => strayClick(event) && refuse(event), true);
    document.addEventListener('keydown', (event) => heldKey(event) && refuse(event), true);
  }

  return {
    bind,
    // The click `event` closed a layer: the further clicks of its multi-click are not taken beneath.
    layerClosedBy(event) {
      if (event && !byKeyboard(event)) closingMultiClick = true;
    },
  };
})();

// ---------- 6. Layers: the version popover and the detail overlay ----------

// A layer shows over the page until it is closed: by Escape (one listener for
// both), by a click that closes it (outside the popover; on the overlay's dim
// layer or its close button), or by the page's own work. Each closes through
// `closeLayer` alone, where a click that closed a layer is kept from the
// page beneath.

// The detail overlay holds the keyboard while it shows: the page behind is
// inert, Tab and Shift+Tab go round the overlay's controls, and on closing
// the focus goes back to what opened it (or to `returnTo()` when that element
// has been redrawn meanwhile).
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
      layer.classList.add('hidden');
      frame.inert = false;
      const back = opener && opener !== document.body && opener.isConnected ? opener : returnTo();
      opener = null;
      if (giveFocusBack) back?.focus();
    },
  };
}

const versionPopover = $('version-popover');
const versionDropdown = $('version-dropdown');
const versionDropdownBtn = $('version-dropdown-btn');
const detailOverlay = $('modpack-detail-overlay');

// The card of the modpack shown, when the one that opened the overlay has been redrawn since.
const detailLayer = modalLayer(detailOverlay, () => {
  const card = installedGrid.querySelector(`.installed-modpack-card[data-modpack="${CSS.escape(String(currentDetailModpackId))}"]`);
  return card ? cardControl(card) : null;
});

// The layers, the one drawn on top first: `closesOn(event)` tells which clicks close it.
const LAYERS = {
  overlay: {
    shown: detailLayer.shown,
    close: (options) => detailLayer.close(options),
    closesOn: (event) => event.target === detailOverlay || Boolean(event.target.closest?.('#modpack-detail-close')),
  },
  popover: {
    shown: () => !versionPopover.classList.contains('hidden'),
    close: ({ byEscape = false } = {}) => {
      versionPopover.classList.add('hidden');
      if (byEscape) versionDropdownBtn.focus();
    },
    // The path is taken at dispatch, so a row replaced by its own click still counts as inside.
    closesOn: (event) => !event.composedPath().includes(versionDropdown),
  },
};

// The one way a layer closes; `event` is the click that closed it, if any.
function closeLayer(layer, { event = null, ...options } = {}) {
  if (!layer.shown()) return;
  layer.close(options);
  pressGuard.layerClosedBy(event);
}

function bindLayers() {
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    const top = Object.values(LAYERS).find((layer) => layer.shown());
    if (top) closeLayer(top, { byEscape: true });
  });
  document.addEventListener('click', (event) => {
    for (const layer of Object.values(LAYERS)) {
      if (layer.shown() && layer.closesOn(event)) closeLayer(layer, { event });
    }
  });
}

// ---------- 7. Frame: the table of views ----------

// The four views by name: their section and what showing them reloads (Home reloads nothing).
const views = {
  home: { section: $('view-home'), show: () => {} },
  profiles: { section: $('view-profiles'), show: () => refreshProfileGrid() },
  settings: { section: $('view-settings'), show: () => loadSettings() },
  mods: { section: $('view-mods'), show: () => loadModsView() },
};

function renderFrame(viewName) {
  for (const navButton of document.querySelectorAll('.nav-btn')) {
    navButton.classList.toggle('active', navButton.dataset.view === viewName);
  }
  for (const [name, view] of Object.entries(views)) view.section.classList.toggle('hidden', name !== viewName);
}

function switchView(viewName) {
  renderFrame(viewName);
  views[viewName]?.show();
}

function bindNavigation() {
  for (const navButton of document.querySelectorAll('.nav-btn')) {
    navButton.addEventListener('click', () => switchView(navButton.dataset.view));
  }
  $('active-profile-chip').addEventListener('click', () => switchView('profiles'));
}

// ---------- 8. Home ----------

let selectedMode = 'vanilla';
let selectedVersion = null;
let selectedModpackId = null;
let activeFilter = 'all';

const READABILITY_GRADIENT = 'linear-gradient(90deg, rgba(10, 12, 15, 0.92) 0%, rgba(10, 12, 15, 0.55) 30%, rgba(10, 12, 15, 0.15) 60%)';

const globalBg = $('global-bg');
const playBtn = $('play-btn');
const playLabel = $('play-btn-label');
const versionList = $('version-list');
const versionSearch = $('version-search');

const frenchShortDate = new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });

// The release time as day/month/year in local time; a text that is no date is shown as it is.
function releaseDate(text) {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : frenchShortDate.format(date);
}

const chosenHomeModpack = () => findInstalledModpack(selectedModpackId);

// The label of the play button for the current mode and choice, null when nothing is chosen.
function playLabelForSelection() {
  if (selectedMode === 'vanilla') return selectedVersion === null ? null : `Jouer en ${selectedVersion}`;
  if (selectedModpackId === null) return null;
  const pack = chosenHomeModpack();
  return `Jouer sur ${pack ? pack.title : ''}`;
}

// The button keeps its height: a text too long for its two lines is cut with
// an ellipsis and shown whole in the tooltip.
function setPlayText(text) {
  playLabel.textContent = text;
  tooltipWhenCut(playBtn, text, playLabel);
}

// The play button as the current mode and choice want it.
function showPlayButtonForSelection() {
  const label = playLabelForSelection();
  playBtn.disabled = label === null;
  playBtn.classList.remove('busy');
  setPlayText(label ?? (selectedMode === 'vanilla' ? 'Sélectionne une version' : 'Sélectionne un modpack'));
}

// A progress text: the button keeps its active look while work runs.
function showPlayProgress(text) {
  playBtn.classList.add('busy');
  setPlayText(text);
  announce(text);
}

function showLaunchStarting() {
  playBtn.disabled = true;
  showPlayProgress('Préparation...');
}

// The title takes two lines at most; a longer one is cut and shown whole in the tooltip.
function setHeroTitle(text) {
  const title = $('hero-title');
  title.textContent = text;
  tooltipWhenCut(title, text);
}

function updateHero() {
  globalBg.dataset.mode = selectedMode;
  $('hero-tag').textContent = selectedMode === 'vanilla' ? 'VANILLA' : 'MODDÉ';
  if (selectedMode === 'vanilla') updateVanillaHero();
  else updateModdedHero();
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
  const pack = chosenHomeModpack();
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

// The mode buttons, the filter chips (Vanilla only) and the search field's placeholder.
function renderModeControls() {
  for (const modeButton of document.querySelectorAll('.mode-icon-btn')) {
    modeButton.classList.toggle('active', modeButton.dataset.mode === selectedMode);
  }
  $('version-filters').classList.toggle('hidden', selectedMode !== 'vanilla');
  versionSearch.placeholder = selectedMode === 'vanilla' ? 'Rechercher...' : 'Rechercher un modpack installé...';
}

function renderFilterChips() {
  for (const chip of document.querySelectorAll('#version-filters .chip')) chip.classList.toggle('active', chip.dataset.filter === activeFilter);
}

function renderVersionList() {
  const search = versionSearch.value.toLowerCase();
  if (selectedMode === 'vanilla') renderVanillaVersionList(search);
  else renderModpackDropdownList(search);
}

// Rows are reached with the arrow keys, not with Tab, as in a list box.
function listRow(choice, name, tag, selected) {
  const row = button(selected ? 'version-row selected' : 'version-row');
  row.dataset.choice = choice;
  row.tabIndex = -1;
  row.append(element('span', 'version-row-name', name), element('span', 'tag', tag));
  return row;
}

function renderVanillaVersionList(search) {
  const shown = allVersions.filter((v) => (activeFilter === 'all' || v.version_type === activeFilter) && v.id.toLowerCase().includes(search));
  if (shown.length === 0) {
    showLine(versionList, 'Aucune version ne correspond.');
    return;
  }
  versionList.replaceChildren(...shown.map((v) => listRow(v.id, v.id, v.version_type, v.id === selectedVersion)));
}

function renderModpackDropdownList(search) {
  const shown = installedModpacksCache.filter((pack) => pack.title.toLowerCase().includes(search));
  if (shown.length === 0) {
    const text =
      installedModpacksCache.length === 0
        ? 'Aucun modpack installé. Va dans "Mods" > "Modrinth" ou "CurseForge" pour en ajouter un.'
        : 'Aucun modpack ne correspond.';
    showLine(versionList, text);
    return;
  }
  versionList.replaceChildren(...shown.map((pack) => listRow(pack.id, pack.title, pack.loader, pack.id === selectedModpackId)));
}

// The gap between the button and the popover, and the margin kept to the window's edges.
const POPOVER_GAP = 8;
const POPOVER_MARGIN = 8;

// The popover opens on the side of the button with more room and is never
// taller than that room: its list scrolls instead, so it stays in the window.
function placeVersionPopover() {
  versionPopover.style.removeProperty('max-height');
  const box = versionDropdownBtn.getBoundingClientRect();
  const below = window.innerHeight - box.bottom - POPOVER_GAP - POPOVER_MARGIN;
  const above = box.top - POPOVER_GAP - POPOVER_MARGIN;
  // Judged on the popover with its list at full height, so that it does not change sides as the list fills.
  const listMax = Number.parseFloat(getComputedStyle(versionList).maxHeight) || versionList.offsetHeight;
  const wanted = versionPopover.offsetHeight - versionList.offsetHeight + listMax;
  const opensBelow = wanted <= below || below >= above;
  versionPopover.classList.toggle('opens-below', opensBelow);
  versionPopover.style.maxHeight = `${Math.max(0, Math.floor(opensBelow ? below : above))}px`;
}

// Opened from the keyboard, the popover takes the focus on its search field.
function openVersionPopover(withFocus) {
  versionPopover.classList.remove('hidden');
  placeVersionPopover();
  if (withFocus) versionSearch.focus();
}

// Home's whole drawing for a new mode or choice.
function renderHome() {
  renderModeControls();
  updateHero();
  showPlayButtonForSelection();
}

// The answer of `command` for the list of `mode`, its wait shown meanwhile;
// null on a failure, which the list shows while that mode is still chosen.
async function fetchForVersionList(mode, command, waitText, failText) {
  showLine(versionList, waitText);
  try {
    return await invoke(command);
  } catch (error) {
    if (selectedMode === mode) showLine(versionList, failText(errorText(error)), { error: true });
    return null;
  }
}

async function loadVersions() {
  const versions = await fetchForVersionList(
    'vanilla',
    'fetch_versions',
    'Chargement des versions...',
    (error) => `Impossible de récupérer les versions (${error}). Vérifie ta connexion.`,
  );
  if (versions === null) return;
  allVersions = versions;
  renderVersionList();
}

// A fresh list on every click of the Modded button.
async function loadInstalledModpacksForHome() {
  const modpacks = await fetchForVersionList(
    'modded',
    'list_installed_modpacks',
    'Chargement des modpacks installés...',
    (error) => `Impossible de récupérer les modpacks (${error}).`,
  );
  if (modpacks === null) return;
  setInstalledModpacks(modpacks);
  renderVersionList();
}

// Either mode button, also the one already active: the choice is cleared.
function onModeClick(mode) {
  selectedMode = mode === 'modded' ? 'modded' : 'vanilla';
  selectedVersion = null;
  selectedModpackId = null;
  renderHome();
  switchView('home');
  if (selectedMode === 'modded') loadInstalledModpacksForHome();
  else if (allVersions.length === 0) loadVersions();
  else renderVersionList();
}

// A row chosen: a version in Vanilla mode, a modpack in Modded mode.
function onRowChosen(choice) {
  if (selectedMode === 'vanilla') selectedVersion = choice;
  else selectedModpackId = choice;
  renderVersionList();
  renderHome();
  closeLayer(LAYERS.popover);
}

// What launch_game gets for the current choice, or null when nothing is chosen.
function launchArguments() {
  if (selectedMode === 'vanilla') {
    return selectedVersion === null ? null : { version: selectedVersion, modpackId: null };
  }
  if (selectedModpackId === null) return null;
  const pack = chosenHomeModpack();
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
  showLaunchStarting();
  try {
    await invoke('launch_game', { profileId: active.id, version: choice.version, modpackId: choice.modpackId });
  } catch (error) {
    alert(`Erreur au lancement : ${errorText(error)}`);
  }
  // The player may have changed mode or choice meanwhile: follow what is chosen now.
  showPlayButtonForSelection();
  giveFocusBack();
}

// ArrowDown and ArrowUp walk from the search field through the rows and back;
// Tab out of the popover closes it, the focus going on to what comes next.
function onVersionPopoverKey(event) {
  if (isTabKey(event)) {
    setTimeout(() => {
      if (!versionPopover.contains(document.activeElement)) closeLayer(LAYERS.popover);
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

function bindHome() {
  $('mode-icons').addEventListener('click', (event) => {
    const modeButton = event.target.closest('.mode-icon-btn');
    if (modeButton) onModeClick(modeButton.dataset.mode);
  });
  $('version-filters').addEventListener('click', (event) => {
    const chip = event.target.closest('.chip');
    if (!chip) return;
    activeFilter = chip.dataset.filter;
    renderFilterChips();
    renderVersionList();
  });
  versionSearch.addEventListener('input', renderVersionList);
  versionDropdownBtn.addEventListener('click', (event) => {
    if (LAYERS.popover.shown()) closeLayer(LAYERS.popover);
    else openVersionPopover(byKeyboard(event));
  });
  versionPopover.addEventListener('keydown', onVersionPopoverKey);
  // A row chosen from the keyboard gives the focus back to the dropdown button.
  versionList.addEventListener('click', (event) => {
    const row = event.target.closest('.version-row');
    if (!row) return;
    onRowChosen(row.dataset.choice);
    if (byKeyboard(event)) versionDropdownBtn.focus();
  });
  // The list scrolls, but its rows are reached with the arrow keys: Tab passes it by.
  versionList.tabIndex = -1;
  window.addEventListener('resize', () => {
    if (LAYERS.popover.shown()) placeVersionPopover();
  });
  // Every progress text of the core, whichever work sends it and whatever view shows.
  listen('download-progress', (payload) => showPlayProgress(String(payload)));
  playBtn.addEventListener('click', onPlayClick);
  // A text written while the view was hidden could not be measured then.
  playBtn.addEventListener('pointerenter', () => tooltipWhenCut(playBtn, playLabel.textContent, playLabel));
  $('hero-title').addEventListener('pointerenter', (event) => tooltipWhenCut(event.currentTarget, event.currentTarget.textContent));
  updateHero();
  loadVersions();
}

// ---------- 9. Profiles ----------

// Sign-ins may overlap (each click starts one). The code box belongs to the
// newest attempt that has shown its code; only that attempt may hide it.
const signIns = newestWins();

const profileGrid = $('profile-grid');
const PROFILE_ENTRIES = {
  selector: '.profile-card',
  key: (card) => card.dataset.profile,
  target: (card) => card.querySelector('.profile-select'),
};

function initialsOf(username) {
  return Array.from(String(username)).slice(0, 2).join('').toUpperCase();
}

function kindLabel(kind) {
  return kind === 'Microsoft' ? 'Microsoft' : 'Hors ligne';
}

function profileCard(profile, active) {
  const card = element('div', active ? 'profile-card active' : 'profile-card');
  card.dataset.profile = profile.id;
  const cross = button('delete-btn', '✕');
  cross.dataset.delete = profile.id;
  cross.setAttribute('aria-label', `Supprimer ${profile.username}`);
  const badge = element('span', profile.kind === 'Microsoft' ? 'badge microsoft' : 'badge offline', kindLabel(profile.kind));
  // The control that makes the profile active, beside the cross rather than around it; named by the name, not the initials.
  const choose = button('profile-select');
  const avatar = element('span', 'slot avatar-slot', initialsOf(profile.username));
  avatar.setAttribute('aria-hidden', 'true');
  choose.append(avatar, element('span', 'p-name', profile.username), badge);
  card.append(choose, cross);
  return card;
}

function renderProfileGrid(profiles, activeId) {
  const spot = focusSpot(profileGrid, PROFILE_ENTRIES);
  profileGrid.replaceChildren(...profiles.map((profile) => profileCard(profile, profile.id === activeId)));
  // Without cards, the focus goes to the field that makes one.
  refocus(profileGrid, PROFILE_ENTRIES, spot, $('offline-username'));
}

// The sidebar's chip and Home's "Profil actif" card; the chip is named as its tooltip reads.
function renderActiveProfile(active) {
  const chip = $('active-profile-chip');
  const initials = active ? initialsOf(active.username) : '?';
  const label = active ? kindLabel(active.kind) : null;
  const name = active ? `${active.username} (${label})` : 'Aucun profil actif — clique pour en créer un';
  $('active-profile-avatar').textContent = initials;
  $('active-profile-status').classList.toggle('online', Boolean(active));
  chip.title = name;
  chip.setAttribute('aria-label', name);
  $('home-avatar-slot').textContent = initials;
  $('home-profile-name').textContent = active ? active.username : 'Aucun profil';
  $('home-profile-kind').textContent = active ? label : 'Crée-en un dans Profils';
}

function clearOfflineName() {
  $('offline-username').value = '';
}

function showSignInCode(info) {
  $('ms-verif-url').textContent = info.verification_uri;
  $('ms-user-code').textContent = info.user_code;
  const codeBox = $('ms-code-box');
  codeBox.classList.remove('hidden');
  // Under a long list of profiles the box opens below the fold: bring it into view.
  codeBox.scrollIntoView({ block: 'nearest' });
}

function hideSignInCode() {
  $('ms-code-box').classList.add('hidden');
}

async function refreshProfileGrid() {
  let profiles;
  let active;
  try {
    [profiles, active] = await Promise.all([invoke('list_profiles'), invoke('get_active_profile')]);
  } catch {
    return;
  }
  renderProfileGrid(profiles, active ? active.id : null);
}

async function refreshActiveProfileChip() {
  let active;
  try {
    active = await invoke('get_active_profile');
  } catch {
    return;
  }
  renderActiveProfile(active);
}

// Runs `command` with `args`; once it has succeeded, the cards and the chip are read again.
async function changeProfiles(command, args) {
  try {
    await invoke(command, args);
  } catch {
    return false;
  }
  refreshProfileGrid();
  refreshActiveProfileChip();
  return true;
}

async function onOfflineCreate() {
  const username = $('offline-username').value.trim();
  if (!username) return;
  if (await changeProfiles('create_offline_profile', { username })) clearOfflineName();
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
  showSignInCode(info);
  try {
    await invoke('poll_microsoft_login', { deviceCode: info.device_code, interval: info.interval });
  } catch (error) {
    alert(`Connexion échouée : ${errorText(error)}`);
    if (attempt.owns()) hideSignInCode();
    return;
  }
  if (attempt.owns()) hideSignInCode();
  refreshProfileGrid();
  refreshActiveProfileChip();
}

function bindProfiles() {
  // A click anywhere on a card selects it, as Enter or Space on its control does; its cross deletes it.
  profileGrid.addEventListener('click', (event) => {
    const cross = event.target.closest('[data-delete]');
    if (cross) {
      changeProfiles('delete_profile', { id: cross.dataset.delete });
      return;
    }
    const card = event.target.closest('.profile-card');
    if (card) changeProfiles('set_active_profile', { id: card.dataset.profile });
  });
  $('offline-create-btn').addEventListener('click', onOfflineCreate);
  $('offline-username').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') onOfflineCreate();
  });
  $('ms-login-btn').addEventListener('click', onMicrosoftLogin);
}

// ---------- 10. Settings ----------

function showRamValue(megabytes) {
  $('ram-value').textContent = `${megabytes} Mo`;
}

function renderSettings(settings) {
  $('ram-slider').value = String(settings.ram_mb);
  showRamValue(settings.ram_mb);
  $('game-dir-input').value = settings.game_dir;
  $('github-token-input').value = settings.github_token || '';
}

function settingsForm() {
  return {
    ramMb: Number.parseInt($('ram-slider').value, 10),
    gameDir: $('game-dir-input').value,
    githubToken: $('github-token-input').value,
  };
}

async function loadSettings() {
  let settings;
  try {
    settings = await invoke('get_settings');
  } catch {
    return;
  }
  renderSettings(settings);
}

function bindSettings() {
  $('ram-slider').addEventListener('input', (event) => showRamValue(event.target.value));
  $('save-settings-btn').addEventListener('click', () => {
    invoke('save_settings', settingsForm()).catch(() => {});
  });
}

// ---------- 11. Mods: labels, badges and icons ----------

const CONTENT_TYPE_LABELS = {
  mod: 'Mods',
  resourcepack: 'Resource Packs',
  datapack: 'Data Packs',
  shader: 'Shaders',
  modpack: 'Modpacks',
};
const LOADER_LABELS = { fabric: 'Fabric', quilt: 'Quilt', forge: 'Forge', neoforge: 'NeoForge' };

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

// A select reduced to one line (a hint, a wait or an error); the select keeps
// its width, so a long line shows whole in the tooltip.
function setSelectLine(select, text, { error = false } = {}) {
  select.replaceChildren(option('', text));
  select.disabled = true;
  select.title = text;
  if (error) announceError(text);
}

// A select filled with choices, enabled: its tooltip of a single line goes.
function setSelectChoices(select, options) {
  select.replaceChildren(...options);
  select.removeAttribute('title');
  select.disabled = false;
}

// The installed modpacks as a select's choices; the previous choice is lost.
function fillModpackSelect(select, modpacks) {
  if (modpacks.length === 0) {
    select.replaceChildren(option('', 'Aucun modpack — crée-en un dans "Mes Modpacks"'));
    return;
  }
  select.replaceChildren(option('', 'Choisir un modpack...'), ...modpacks.map((m) => option(m.id, m.title)));
}

// A function that reads the installed modpacks into `select` (and the list),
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
    setInstalledModpacks(modpacks);
    fillModpackSelect(select, modpacks);
    then();
  };
}

function showUnresolvedModsAlert(unresolvedMods) {
  if (!Array.isArray(unresolvedMods) || unresolvedMods.length === 0) return;
  alert(
    `${unresolvedMods.length} mod(s) n'ont pas pu être récupérés (téléchargement tiers désactivé sur CurseForge, et introuvables sur Modrinth) :\n\n` +
      unresolvedMods.map((name) => `- ${name}`).join('\n') +
      '\n\nÀ télécharger manuellement depuis leur page CurseForge et à déposer dans le dossier "mods" du modpack.',
  );
}

// ---------- 12. Mods: the table of tabs ----------

let modsCurrentTab = 'installed';
// The three browse panels by their sub-tab name, made at start-up.
const browsePanels = {};

// The four sub-tabs by name: what showing each reloads.
const MODS_TABS = {
  installed: () => refreshInstalledModpackGrid(),
  modrinth: () => browsePanels.modrinth.onShow(),
  curseforge: () => browsePanels.curseforge.onShow(),
  velmora: () => {
    browsePanels.velmora.onShow();
    refreshVelmoraPublishSelect();
  },
};

function renderModsTabs(tab) {
  for (const tabButton of document.querySelectorAll('.subnav-btn')) tabButton.classList.toggle('active', tabButton.dataset.modstab === tab);
  for (const container of document.querySelectorAll('.mods-tab')) container.classList.toggle('hidden', container.id !== `mods-tab-${tab}`);
}

function switchModsTab(tab) {
  modsCurrentTab = tab;
  renderModsTabs(tab);
  MODS_TABS[tab]?.();
}

// The Mods view reopens on the last tab shown.
function loadModsView() {
  switchModsTab(modsCurrentTab);
}

// ---------- 13. Mods: installed modpacks ----------

let importRunning = false;
const installedGridReads = newestWins();
// Where the focus was in the installed grid when a redraw of it began.
let installedGridFocus = null;

const installedGrid = $('installed-modpack-grid');
// The control of a card that takes the focus: the add and import cards are
// buttons themselves; a modpack's card opens through its header.
const cardControl = (card) => card.querySelector('.modpack-card-open') ?? card;
const INSTALLED_ENTRIES = {
  selector: '.modpack-card',
  key: (card) => card.dataset.modpack ?? card.dataset.action,
  target: cardControl,
};
const NEW_MODPACK = 'Nouveau modpack';

function actionCard(icon, text) {
  const card = button('modpack-card add-modpack-card');
  card.dataset.action = text;
  const mark = element('span', 'add-icon', icon);
  mark.setAttribute('aria-hidden', 'true');
  card.append(mark, element('span', 'add-card-text', text));
  return card;
}

function importModpackCard() {
  const card = actionCard('⤒', 'Importer un modpack CurseForge (.zip)');
  card.id = 'curseforge-import-btn';
  card.disabled = importRunning;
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
  remove.setAttribute('aria-label', `Supprimer ${m.title}`);
  const footer = element('div', 'modpack-card-footer');
  footer.append(element('span', 'modpack-card-count', `${m.items.length} élément(s)`), remove);
  card.append(header, footer);
  return card;
}

// Starts a redraw: the focus spot is kept for its end (`lostSpot`: where the
// focus was before the caller's own action took it away).
function showInstalledGridLoading(lostSpot) {
  installedGridFocus = focusSpot(installedGrid, INSTALLED_ENTRIES) ?? lostSpot ?? installedGridFocus;
  showLine(installedGrid, 'Chargement...');
}

function showInstalledGridFailure(text) {
  installedGridFocus = null;
  showLine(installedGrid, `Impossible de charger les modpacks (${text}).`, { error: true });
}

function renderInstalledModpackGrid(modpacks) {
  installedGrid.replaceChildren(actionCard('+', NEW_MODPACK), importModpackCard(), ...modpacks.map(buildInstalledModpackCard));
  refocus(installedGrid, INSTALLED_ENTRIES, installedGridFocus);
  installedGridFocus = null;
}

async function refreshInstalledModpackGrid(lostSpot = null) {
  const current = installedGridReads.start();
  showInstalledGridLoading(lostSpot);
  let modpacks;
  try {
    modpacks = await invoke('list_installed_modpacks');
  } catch (error) {
    if (current()) showInstalledGridFailure(errorText(error));
    return;
  }
  // An older read that answers late never replaces a newer one.
  if (!current()) return;
  setInstalledModpacks(modpacks);
  renderInstalledModpackGrid(modpacks);
}

// No confirmation: the modpack and its folder go at once.
async function deleteModpack(remove) {
  // Taken before the button is disabled, which may take the focus away.
  const spot = focusSpot(installedGrid, INSTALLED_ENTRIES);
  const giveFocusBack = focusKeeper(remove);
  showWorking(remove, true);
  try {
    await invoke('delete_modpack', { id: remove.dataset.delete });
  } catch {
    showWorking(remove, false);
    giveFocusBack();
    return;
  }
  refreshInstalledModpackGrid(spot);
}

function bindInstalledGrid() {
  installedGrid.addEventListener('click', (event) => {
    const target = event.target;
    const remove = target.closest('[data-delete]');
    if (remove) {
      deleteModpack(remove);
      return;
    }
    const actionCardNode = target.closest('.add-modpack-card');
    if (actionCardNode) {
      if (actionCardNode.id === 'curseforge-import-btn') importCurseforgeModpack();
      else toggleModpackForm();
      return;
    }
    // A click anywhere on a modpack's card opens it, as Enter or Space on its header does.
    const card = target.closest('.installed-modpack-card');
    const modpack = card && findInstalledModpack(card.dataset.modpack);
    if (modpack) openModpackDetail(modpack);
  });
}

// ---------- 14. Mods: the create form ----------

const createForm = $('create-modpack-form');
const newTitle = $('new-modpack-title');
const newVersion = $('new-modpack-version');
const newLoader = $('new-modpack-loader');
const newLoaderVersion = $('new-modpack-loader-version');
const loaderLookups = newestWins();
const loaderVersionLookups = newestWins();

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

// Opening the form takes the focus to its title field; closing it gives the focus back to the card.
function toggleModpackForm() {
  if (!createForm.classList.contains('hidden')) {
    closeModpackForm();
    return;
  }
  resetModpackForm();
  createForm.classList.remove('hidden');
  newTitle.focus();
}

// After a creation: the form reset and hidden; whether its button had the focus, which it loses.
function closeCreatedModpackForm() {
  const create = $('new-modpack-create-btn');
  const hadFocus = document.activeElement === create;
  resetModpackForm();
  createForm.classList.add('hidden');
  if (hadFocus) create.blur();
  return hadFocus;
}

function closeModpackForm() {
  createForm.classList.add('hidden');
  [...installedGrid.querySelectorAll('.add-modpack-card')].find((card) => card.dataset.action === NEW_MODPACK)?.focus();
}

function renderLoaders(loaders) {
  if (loaders.length === 0) setSelectLine(newLoader, 'Aucun loader disponible pour cette version');
  else setSelectChoices(newLoader, [option('', 'Choisir un modloader...'), ...loaders.map((l) => option(l, LOADER_LABELS[l] ?? l))]);
}

function renderLoaderVersions(versions) {
  if (versions.length === 0) {
    setSelectLine(newLoaderVersion, 'Aucune version disponible');
    return;
  }
  setSelectChoices(
    newLoaderVersion,
    versions.map((v) => option(v, v)),
  );
  newLoaderVersion.selectedIndex = 0;
}

// The form's values, with null for a loader version when none could be chosen.
function modpackFormValues() {
  return {
    title: newTitle.value.trim(),
    gameVersion: newVersion.value,
    loader: newLoader.disabled ? '' : newLoader.value,
    loaderVersion: !newLoaderVersion.disabled && newLoaderVersion.value ? newLoaderVersion.value : null,
  };
}

// Runs the lookup `read` for the select `select` (showing `waiting` meanwhile), then `render` with its answer.
async function lookUp(lookups, select, waiting, read, render) {
  const current = lookups.start();
  setSelectLine(select, waiting);
  let answer;
  try {
    answer = await read();
  } catch (error) {
    if (current()) setSelectLine(select, `Erreur (${errorText(error)})`, { error: true });
    return;
  }
  if (current()) render(answer);
}

function onModpackVersionChange() {
  resetModpackLoaderSelects();
  const gameVersion = newVersion.value;
  if (!gameVersion) return;
  lookUp(loaderLookups, newLoader, 'Recherche des loaders...', () => invoke('get_loaders_for_version', { gameVersion }), renderLoaders);
}

function onModpackLoaderChange() {
  resetModpackLoaderVersionSelect();
  const loader = newLoader.value;
  if (!loader) return;
  const gameVersion = newVersion.value;
  lookUp(loaderVersionLookups, newLoaderVersion, 'Chargement...', () => invoke('get_loader_versions', { gameVersion, loader }), renderLoaderVersions);
}

async function onModpackCreate() {
  const values = modpackFormValues();
  if (!values.title || !values.gameVersion || !values.loader) {
    alert('Indique un nom, une version Minecraft et un modloader pour le modpack.');
    return;
  }
  const create = $('new-modpack-create-btn');
  const giveFocusBack = focusKeeper(create);
  showWorking(create, true);
  let created;
  try {
    created = await invoke('create_custom_modpack', values);
  } catch {
    return; // the form stays open with its values
  } finally {
    showWorking(create, false);
    giveFocusBack();
  }
  // The button goes with the form: the focus it held goes to the new modpack's card.
  const hadFocus = closeCreatedModpackForm();
  refreshInstalledModpackGrid(hadFocus && created ? { key: created.id, index: 0 } : null);
}

function bindCreateForm() {
  newVersion.addEventListener('change', onModpackVersionChange);
  newLoader.addEventListener('change', onModpackLoaderChange);
  $('new-modpack-create-btn').addEventListener('click', onModpackCreate);
  $('new-modpack-cancel-btn').addEventListener('click', closeModpackForm);
}

// ---------- 15. Mods: the CurseForge import ----------

function setImportCardDisabled(disabled) {
  const card = $('curseforge-import-btn');
  if (card) card.disabled = disabled;
}

function showImportStatus(text, { error = false, progress = false } = {}) {
  const status = $('curseforge-import-status');
  status.classList.remove('hidden');
  status.textContent = text;
  // Progress texts are told as they reach the play button.
  if (error) announceError(text);
  else if (!progress) announce(text);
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
  showImportStatus('Import en cours...');
  const stopListening = listen('download-progress', (payload) => showImportStatus(String(payload), { progress: true }));
  try {
    let outcome;
    try {
      outcome = await invoke('import_curseforge_modpack', { zipPath: String(zipPath) });
    } finally {
      stopListening();
    }
    showImportStatus('Modpack importé avec succès.');
    await refreshInstalledModpackGrid();
    showUnresolvedModsAlert(outcome.unresolved_mods);
  } catch (error) {
    showImportStatus(`Échec de l'import : ${errorText(error)}`, { error: true });
  } finally {
    importRunning = false;
    setImportCardDisabled(false);
    // The card may have been redrawn meanwhile: the one in the grid now.
    giveFocusBack($('curseforge-import-btn'));
  }
}

// ---------- 16. Mods: the detail overlay ----------

let currentDetailModpackId = null;
const detailGrid = $('modpack-detail-grid');
// Drawings of the detail overlay: a late side refresh never draws an older record over a newer one.
const detailDrawings = newestWins();
// Fillings of the item grid: a newer drawing stops an older one's late groups.
const detailGridFills = newestWins();
const ITEM_ENTRIES = {
  selector: '.content-item-card',
  key: (card) => card.dataset.item,
  target: (card) => card.querySelector('.content-item-remove'),
};

// Cards in groups of whole rows (24 fills rows of 1, 2, 3, 4, 6 or 8 columns).
// A later group out of view is neither laid out nor painted; the grid is drawn with
// its first groups and, for the one holding the focus, those up to it; the
// others follow after that first frame, as many a frame as fit in a short
// part of it. A modpack of hundreds of items then opens about as fast as a
// small one, and fills in a few frames whatever the frame rate.
const ITEM_GROUP_SIZE = 24;
const ITEM_GROUPS_AT_ONCE = 2;
const ITEM_FILL_MS_PER_FRAME = 12;

function writeModpackDetailHeader(m) {
  const text = element('div', 'modpack-detail-text');
  const title = element('div', 'modpack-detail-title', m.title);
  // The dialog's name (its aria-labelledby).
  title.id = 'modpack-detail-title';
  text.append(title, element('div', 'modpack-detail-meta', `${loaderLine(m)} — v${m.version_number}`));
  $('modpack-detail-header').replaceChildren(iconElement(m.icon_url, 'modpack-detail-icon'), text);
}

function contentItemCard(item) {
  const card = element('div', 'content-item-card');
  card.dataset.item = item.id;
  const remove = button('remove-item-btn content-item-remove', '✕');
  remove.dataset.removeItem = item.id;
  remove.title = 'Retirer du modpack';
  remove.setAttribute('aria-label', `Retirer ${item.title}`);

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

function itemGroup(items, later = false) {
  const group = element('div', later ? 'content-item-group later' : 'content-item-group');
  group.append(...items.map(contentItemCard));
  return group;
}

// The remaining groups after each frame drawn, while no newer drawing of the grid has begun.
function appendItemGroups(groups, filling) {
  if (groups.length === 0) return;
  afterNextPaint(() => {
    if (!filling()) return;
    const start = performance.now();
    let next = 0;
    do detailGrid.append(itemGroup(groups[next++], true));
    while (next < groups.length && performance.now() - start < ITEM_FILL_MS_PER_FRAME);
    appendItemGroups(groups.slice(next), filling);
  });
}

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
    detailGrid.replaceChildren(...groups.slice(0, atOnce).map(itemGroup));
    appendItemGroups(groups.slice(atOnce), filling);
  }
  refocus(detailGrid, ITEM_ENTRIES, spot, $('modpack-detail-add-btn'));
}

function openModpackDetail(m) {
  currentDetailModpackId = m.id;
  writeModpackDetailHeader(m);
  renderModpackDetailGrid(m);
  detailLayer.open();
  refreshSideInfo(m.id);
}

// Without waiting: the sides found fill in the overlay if it still shows that modpack.
async function refreshSideInfo(modpackId) {
  const current = detailDrawings.start();
  let fresh;
  try {
    fresh = await invoke('refresh_modpack_side_info', { modpackId });
  } catch {
    return;
  }
  if (!fresh) return;
  putInstalledModpack(fresh);
  const shown = detailLayer.shown() && currentDetailModpackId === fresh.id;
  if (shown && current()) renderModpackDetailGrid(fresh);
}

async function removeItem(remove) {
  // Taken before the button is disabled, which may take the focus away.
  const spot = focusSpot(detailGrid, ITEM_ENTRIES);
  const giveFocusBack = focusKeeper(remove);
  showWorking(remove, true);
  let updated;
  try {
    updated = await invoke('remove_item_from_modpack', { modpackId: currentDetailModpackId, itemId: remove.dataset.removeItem });
  } catch (error) {
    alert(`Échec du retrait : ${errorText(error)}`);
    showWorking(remove, false);
    giveFocusBack();
    return;
  }
  if (!updated) return;
  putInstalledModpack(updated);
  if (currentDetailModpackId === updated.id) {
    detailDrawings.drop();
    renderModpackDetailGrid(updated, spot);
  }
  refreshInstalledModpackGrid();
}

function onAddContent() {
  const modpackId = currentDetailModpackId;
  // The card behind is about to be hidden with its tab.
  closeLayer(LAYERS.overlay, { giveFocusBack: false });
  switchView('mods');
  switchModsTab('modrinth');
  browsePanels.modrinth.prepareForAddingTo(modpackId);
}

function bindDetailOverlay() {
  detailGrid.addEventListener('click', (event) => {
    const remove = event.target.closest('[data-remove-item]');
    if (remove) removeItem(remove);
  });
  $('modpack-detail-add-btn').addEventListener('click', onAddContent);
}

// ---------- 17. Mods: browse panels ----------

const frenchNumber = new Intl.NumberFormat('fr-FR');
const NO_TARGET_TEXT = 'Choisis d\'abord un modpack dans "Ajouter à" pour rechercher du contenu compatible avec lui.';
const NO_TARGET_ALERT = 'Crée d\'abord un modpack dans l\'onglet "Mes Modpacks" (le "+"), ou choisis-en un dans le menu déroulant.';

function searchPlaceholder(type, sourceLabel) {
  if (type === 'modpack') return `Rechercher un modpack sur ${sourceLabel}...`;
  return `Rechercher un ${(CONTENT_TYPE_LABELS[type] ?? type).toLowerCase()} sur ${sourceLabel}...`;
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

// A card button's text, its name followed by the hit's title ("Installer
// Fabric API"). A progress text, which may be long, is cut on the button's
// one line and shown whole in the tooltip; the name keeps the last state.
function setCardButtonText(cardButton, text, { progress = false } = {}) {
  cardButton.textContent = text;
  if (progress) {
    cardButton.title = text;
    return;
  }
  cardButton.removeAttribute('title');
  cardButton.setAttribute('aria-label', `${text} ${cardButton.dataset.title}`);
}

// A card button's new state, told to a screen reader.
function showCardButtonState(cardButton, text, disabled) {
  cardButton.disabled = disabled;
  setCardButtonText(cardButton, text);
  announce(text);
}

function cardButton(hit, text) {
  const action = button('card-btn');
  action.dataset.title = hit.title;
  setCardButtonText(action, text);
  return action;
}

// A modpack hit card; "Installé" and closed when the project is installed from the panel's source.
function modpackHitCard(hit, installed) {
  const install = cardButton(hit, installed ? 'Installé' : 'Installer');
  install.dataset.install = hit.project_id;
  install.disabled = installed;
  const card = hitCardStart(hit);
  card.append(hitCardFooter(hit, install));
  return { card, action: install };
}

function contentHitCard(hit) {
  const add = cardButton(hit, 'Ajouter');
  add.dataset.add = hit.project_id;
  const card = hitCardStart(hit);
  card.append(badgeRow([sideBadgeHtml(hit.client_side, hit.server_side)]), hitCardFooter(hit, add));
  return { card, action: add };
}

// Draws the hits as cards; each card's button is remembered with its hit for the grid's one listener.
function renderHits(panel, results, makeCard) {
  panel.hitOf = new WeakMap();
  panel.elements.grid.replaceChildren(
    ...results.map((hit) => {
      const { card, action } = makeCard(hit);
      panel.hitOf.set(action, hit);
      return card;
    }),
  );
}

function renderModpackSearchResults(panel, results) {
  const installed = new Set(installedModpacksCache.filter((m) => m.source === panel.config.source).map((m) => m.modrinth_project_id));
  renderHits(panel, results, (hit) => modpackHitCard(hit, installed.has(hit.project_id)));
}

function renderContentSearchResults(panel, results) {
  renderHits(panel, results, contentHitCard);
}

// The panel's type, its add-to row and its search field's placeholder.
function renderContentType(panel, placeholder) {
  const { typeSelect, addToRow, input } = panel.elements;
  if (typeSelect) typeSelect.value = panel.selectedContentType;
  if (addToRow) addToRow.classList.toggle('hidden', panel.selectedContentType === 'modpack');
  input.placeholder = placeholder;
}

function resetGridPlaceholder(panel) {
  panel.searches.drop();
  showLine(panel.elements.grid, 'Recherche pour commencer.');
}

// The search gate: a content search needs the modpack it adds to. Without
// one chosen, the search is closed and the grid says why; the line goes once
// one is chosen.
function searchGate(panel) {
  let gatingLine = null;
  const { input, searchButton, addToSelect } = panel.elements;
  return {
    // The modpack a content search is for: its id, '' when none is chosen.
    target: () => (addToSelect ? addToSelect.value : ''),
    showClosed() {
      panel.searches.drop();
      gatingLine = showLine(panel.elements.grid, NO_TARGET_TEXT);
    },
    update() {
      const open = panel.selectedContentType === 'modpack' || addToSelect === null || addToSelect.value !== '';
      input.disabled = !open;
      searchButton.disabled = !open;
      if (!open) this.showClosed();
      else if (gatingLine?.isConnected) resetGridPlaceholder(panel);
    },
  };
}

// Installs a modpack hit with the panel's command, its progress on the hit's
// button. The button stays disabled once the hit is installed: the focus it
// held then goes to the search field.
async function installHit(panel, hit, install) {
  const giveFocusBack = focusKeeper(install);
  showCardButtonState(install, 'Installation...', true);
  const stopListening = listen('download-progress', (payload) => setCardButtonText(install, String(payload), { progress: true }));
  let result;
  try {
    result = await invoke(panel.config.installCommand, { projectId: hit.project_id, title: hit.title, iconUrl: hit.icon_url || null });
  } catch (error) {
    stopListening();
    alert(`Échec de l'installation : ${errorText(error)}`);
    showCardButtonState(install, 'Installer', false);
    giveFocusBack();
    return;
  }
  stopListening();
  showCardButtonState(install, 'Installé', true);
  giveFocusBack(panel.elements.input);
  await refreshInstalledModpackGrid();
  showUnresolvedModsAlert(result?.unresolved_mods);
}

// Adds a content hit to the chosen modpack with the panel's command; as an
// install, the button stays disabled once done and the focus goes to the search field.
async function addHit(panel, hit, add) {
  const modpackId = panel.gate.target();
  if (!modpackId) {
    alert(NO_TARGET_ALERT);
    return;
  }
  const giveFocusBack = focusKeeper(add);
  showCardButtonState(add, 'Ajout...', true);
  let updated;
  try {
    updated = await invoke(panel.config.addCommand, {
      modpackId,
      projectId: hit.project_id,
      projectType: panel.resultsType,
      title: hit.title,
      description: hit.description || null,
      iconUrl: hit.icon_url || null,
      clientSide: hit.client_side || null,
      serverSide: hit.server_side || null,
    });
  } catch (error) {
    alert(`Échec de l'ajout : ${errorText(error)}`);
    showCardButtonState(add, 'Ajouter', false);
    giveFocusBack();
    return;
  }
  showCardButtonState(add, 'Ajouté ✓', true);
  giveFocusBack(panel.elements.input);
  putInstalledModpack(updated);
  refreshInstalledModpackGrid();
}

async function runSearch(panel) {
  const current = panel.searches.start();
  const projectType = panel.selectedContentType;
  let target = null;
  if (projectType !== 'modpack') {
    const modpackId = panel.gate.target();
    if (!modpackId) {
      panel.gate.showClosed();
      return;
    }
    target = findInstalledModpack(modpackId) ?? null;
  }
  showLine(panel.elements.grid, 'Recherche en cours...');
  let results;
  try {
    results = await invoke(panel.config.searchCommand, {
      query: panel.elements.input.value.trim(),
      projectType,
      gameVersion: target ? target.game_version : null,
      loader: target ? target.loader : null,
    });
  } catch (error) {
    if (current()) showLine(panel.elements.grid, `Recherche impossible (${errorText(error)}). Vérifie ta connexion.`, { error: true });
    return;
  }
  // A newer search, or a change of type, owns the grid now.
  if (!current()) return;
  panel.resultsType = projectType;
  if (results.length === 0) showLine(panel.elements.grid, 'Aucun résultat ne correspond à cette recherche.');
  else if (projectType === 'modpack') renderModpackSearchResults(panel, results);
  else renderContentSearchResults(panel, results);
}

function setContentType(panel, type, placeholder) {
  panel.selectedContentType = type;
  renderContentType(panel, placeholder);
}

function bindBrowsePanel(panel) {
  const { typeSelect, input, searchButton, addToSelect, grid } = panel.elements;
  if (typeSelect) {
    typeSelect.addEventListener('change', () => {
      setContentType(panel, typeSelect.value, searchPlaceholder(typeSelect.value, panel.config.sourceLabel));
      resetGridPlaceholder(panel);
      if (panel.selectedContentType !== 'modpack') panel.refreshAddToSelect();
      panel.gate.update();
    });
  }
  if (addToSelect) addToSelect.addEventListener('change', () => panel.gate.update());
  searchButton.addEventListener('click', () => runSearch(panel));
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') runSearch(panel);
  });
  grid.addEventListener('click', (event) => {
    const action = event.target.closest('.card-btn');
    const hit = action && panel.hitOf.get(action);
    if (!hit) return;
    if (action.dataset.install !== undefined) installHit(panel, hit, action);
    else addHit(panel, hit, action);
  });
}

// One browse panel over its elements and commands; see the table of panels below.
function createBrowsePanel(config) {
  const panel = {
    config,
    elements: browsePanelElements(config),
    selectedContentType: 'modpack',
    // The type of the hits the grid shows.
    resultsType: 'modpack',
    // A search still running no longer owns the grid once a newer one starts or the grid shows something else.
    searches: newestWins(),
    hitOf: new WeakMap(),
  };
  panel.gate = searchGate(panel);
  const { addToSelect, typeSelect, input } = panel.elements;
  panel.refreshAddToSelect = addToSelect ? modpackSelectRefresher(addToSelect, () => panel.gate.update()) : async () => {};
  bindBrowsePanel(panel);
  return {
    onShow() {
      if (panel.selectedContentType !== 'modpack') panel.refreshAddToSelect();
    },
    // Ends with the focus on the search field, unless the player has moved it
    // meanwhile; until the field is enabled it waits on the type select.
    async prepareForAddingTo(modpackId) {
      if (panel.selectedContentType === 'modpack') {
        setContentType(panel, 'mod', `Rechercher un mod sur ${config.sourceLabel}...`);
        resetGridPlaceholder(panel);
      }
      typeSelect.focus();
      const focusSearch = focusKeeper(typeSelect);
      await panel.refreshAddToSelect();
      addToSelect.value = modpackId;
      panel.gate.update();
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

// ---------- 18. Mods: the publish row ----------

let publishRunning = false;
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

const chosenPublishModpack = () => findInstalledModpack(publishSelect.value);

// Publishing (a first time, or an update by its publisher) or checking a copy of someone else's publication.
const publishes = (m) => !m.velmora_repo || m.velmora_is_publisher === true;

function updateVelmoraPublishButtonLabel() {
  const chosen = chosenPublishModpack();
  if (!publishRunning) publishButton.disabled = !chosen;
  if (!chosen || !chosen.velmora_repo) publishButton.textContent = 'Publier sur Velmora';
  else publishButton.textContent = chosen.velmora_is_publisher === true ? 'Publier une mise à jour' : 'Vérifier les mises à jour';
}

// The status line's new content (texts and elements), told to a screen reader.
function showPublishStatus(parts, { error = false } = {}) {
  publishStatus.classList.remove('hidden');
  publishStatus.replaceChildren(...parts);
  if (error) announceError(publishStatus.textContent);
  else announce(publishStatus.textContent);
}

function showPublishRunning(running) {
  publishRunning = running;
  if (running) publishButton.disabled = true;
  else updateVelmoraPublishButtonLabel();
}

const refreshVelmoraPublishSelect = modpackSelectRefresher(publishSelect, () => updateVelmoraPublishButtonLabel());

async function publishModpack(chosen) {
  showPublishStatus(['Publication en cours...']);
  const updated = await invoke('publish_velmora_modpack', { modpackId: chosen.id });
  putInstalledModpack(updated);
  showPublishStatus(['Publié : ', repositoryLink(updated.velmora_repo), ` (${updated.velmora_release_tag})`]);
}

async function checkModpackUpdate(chosen) {
  showPublishStatus(['Vérification des mises à jour...']);
  const outcome = await invoke('check_and_update_velmora_modpack', { modpackId: chosen.id });
  if (outcome.status === 'already_up_to_date') {
    showPublishStatus(['Déjà à jour.']);
    return;
  }
  putInstalledModpack(outcome.modpack);
  showPublishStatus([`Mis à jour : ${outcome.files_changed} fichier(s) changé(s) — tes ajouts locaux sont conservés.`]);
}

async function onVelmoraPublish() {
  const chosen = chosenPublishModpack();
  if (!chosen || publishRunning) return;
  const giveFocusBack = focusKeeper(publishButton);
  showPublishRunning(true);
  try {
    await (publishes(chosen) ? publishModpack(chosen) : checkModpackUpdate(chosen));
    refreshInstalledModpackGrid();
  } catch (error) {
    showPublishStatus([`Échec : ${errorText(error)}`], { error: true });
  } finally {
    showPublishRunning(false);
    giveFocusBack();
  }
}

function bindPublishRow() {
  publishSelect.addEventListener('change', updateVelmoraPublishButtonLabel);
  publishButton.addEventListener('click', onVelmoraPublish);
}

// ---------- 19. Start-up ----------

markKeyboardUse();
pressGuard.bind();
bindLayers();
bindNavigation();
bindProfiles();
bindHome();
bindSettings();
for (const tabButton of document.querySelectorAll('.subnav-btn')) {
  tabButton.addEventListener('click', () => switchModsTab(tabButton.dataset.modstab));
}
bindInstalledGrid();
bindCreateForm();
bindDetailOverlay();
createBrowsePanels();
bindPublishRow();
refreshActiveProfileChip();
