// Packed after main.js into the pages of the page bench only, never into the
// launcher: it drives the Mods view of the real window by itself once the
// page has loaded, times it, and hands the figures back to the bench through
// the core, as the game folder of a saved settings record (the bench reads
// "settings.json").
'use strict';

(() => {
  const ROUNDS = 5;
  const SCROLL_FRAMES = 120;
  const SCROLL_STEP = 40;
  const REPORT_PREFIX = 'velmora-bench:';

  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

  // The moment the frame holding the DOM as it is now has been drawn: the
  // callback of the frame after it (the first callback runs before its paint).
  async function painted() {
    await frame();
    await frame();
    return performance.now();
  }

  // Resolves once `ready()` holds, checked after every change below `root`.
  function domReady(root, ready) {
    if (ready()) return Promise.resolve();
    return new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (!ready()) return;
        observer.disconnect();
        resolve();
      });
      observer.observe(root, { childList: true, subtree: true });
    });
  }

  // Milliseconds from `act()` to the paint of the DOM that `ready()` waits for,
  // of them the part until that DOM was in place (the page's own script), and
  // until the paint of the DOM that `whole()` waits for (a page may draw a
  // long list in steps).
  async function timePaint(act, root, ready, whole = ready) {
    const start = performance.now();
    act();
    await domReady(root, ready);
    const script = performance.now() - start;
    const paint = (await painted()) - start;
    await domReady(root, whole);
    return { paint, script, whole: (await painted()) - start };
  }

  // Frames per second while `scroller` moves SCROLL_STEP pixels a frame,
  // turning back at either end.
  async function scrollRate(scroller) {
    scroller.scrollTop = 0;
    await painted();
    let step = SCROLL_STEP;
    const start = performance.now();
    for (let i = 0; i < SCROLL_FRAMES; i++) {
      const end = scroller.scrollHeight - scroller.clientHeight;
      if (scroller.scrollTop + step > end || scroller.scrollTop + step < 0) step = -step;
      scroller.scrollTop += step;
      await frame();
    }
    return (SCROLL_FRAMES * 1000) / (performance.now() - start);
  }

  const $ = (id) => document.getElementById(id);
  const click = (selector) => () => document.querySelector(selector).click();

  async function showHome() {
    click('.mode-icon-btn[data-mode="vanilla"]')();
    await painted();
  }

  async function measure() {
    const modpacks = await window.velmora.invoke('list_installed_modpacks');
    const big = modpacks.reduce((most, m) => (m.items.length > most.items.length ? m : most));
    const grid = $('installed-modpack-grid');
    const detailGrid = $('modpack-detail-grid');
    const report = { modpacks: modpacks.length, items: big.items.length, mods: [], overlay: [] };
    // The rounded panel of the page before scrolled itself; the page now scrolls a box inside it.
    const overlayScroller = document.querySelector('.modpack-detail-scroll') ?? document.querySelector('.modpack-detail-panel');

    for (let round = 0; round < ROUNDS; round++) {
      await showHome();
      const cards = () => grid.querySelectorAll('.installed-modpack-card').length === modpacks.length;
      report.mods.push(await timePaint(click('#mods-nav-btn'), grid, cards));
    }
    report.scroll = await scrollRate($('content'));

    for (let round = 0; round < ROUNDS; round++) {
      $('content').scrollTop = 0;
      await painted();
      const some = () => detailGrid.querySelector('.content-item-card') !== null;
      const all = () => detailGrid.querySelectorAll('.content-item-card').length === big.items.length;
      report.overlay.push(await timePaint(click(`.installed-modpack-card[data-modpack="${big.id}"]`), detailGrid, some, all));
      if (round < ROUNDS - 1) {
        click('#modpack-detail-close')();
        await painted();
      }
    }
    report.overlayScroll = await scrollRate(overlayScroller);
    return report;
  }

  async function run() {
    // The Home view's own start-up work settles first.
    for (let i = 0; i < 30; i++) await frame();
    let report;
    try {
      report = await measure();
    } catch (error) {
      report = { error: String(error && error.stack ? error.stack : error) };
    }
    await window.velmora.invoke('save_settings', {
      ramMb: 4096,
      gameDir: REPORT_PREFIX + JSON.stringify(report),
      githubToken: '',
    });
  }

  if (document.readyState === 'complete') run();
  else window.addEventListener('load', run, { once: true });
})();
