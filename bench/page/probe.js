// Packed after main.js into the pages of the page bench only, never into the
// launcher: it drives the Mods view of the real window by itself once the
// page has loaded, times it, and hands the figures back to the bench through
// the core, as the game folder of a saved settings record (the bench reads
// "settings.json"). It says so there too when it starts and before each step,
// outside the timed parts, so that the bench knows which step a silent page
// stopped in.
'use strict';

(() => {
  const ROUNDS = 5;
  const SCROLL_FRAMES = 120;
  const SCROLL_STEP = 40;
  const REPORT_PREFIX = 'velmora-bench:';
  // One wait for the DOM of a round: far longer than a slow page on a loaded
  // machine takes, shorter than the bench waits for a step.
  const STEP_WAIT_MS = 120_000;

  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

  // The moment the frame holding the DOM as it is now has been drawn: the
  // callback of the frame after it (the first callback runs before its paint).
  async function painted() {
    await frame();
    await frame();
    return performance.now();
  }

  // Resolves once `ready()` holds, checked after every change below `root`;
  // rejects naming `what` when it does not hold within STEP_WAIT_MS.
  function domReady(root, ready, what) {
    if (ready()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const observer = new MutationObserver(() => {
        if (!ready()) return;
        observer.disconnect();
        clearTimeout(timer);
        resolve();
      });
      const timer = setTimeout(() => {
        observer.disconnect();
        reject(new Error(`timed out waiting for ${what}`));
      }, STEP_WAIT_MS);
      observer.observe(root, { childList: true, subtree: true });
    });
  }

  // Milliseconds from `act()` to the paint of the DOM that `ready.holds()`
  // waits for, of them the part until that DOM was in place (the page's own
  // script), and until the paint of the DOM that `whole.holds()` waits for (a
  // page may draw a long list in steps). Each names what it waits for in `what`.
  async function timePaint(act, root, ready, whole = ready) {
    const start = performance.now();
    act();
    await domReady(root, ready.holds, ready.what);
    const script = performance.now() - start;
    const paint = (await painted()) - start;
    await domReady(root, whole.holds, whole.what);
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

  // Saves `record` where the bench reads it.
  async function tell(record) {
    await window.velmora.invoke('save_settings', {
      ramMb: 4096,
      gameDir: REPORT_PREFIX + JSON.stringify(record),
      githubToken: '',
    });
  }

  async function measure() {
    await tell({ step: 'the Mods view rounds' });
    const modpacks = await window.velmora.invoke('list_installed_modpacks');
    const big = modpacks.reduce((most, m) => (m.items.length > most.items.length ? m : most));
    const grid = $('installed-modpack-grid');
    const detailGrid = $('modpack-detail-grid');
    const report = { modpacks: modpacks.length, items: big.items.length, scrollFrames: SCROLL_FRAMES, mods: [], overlay: [] };
    // The rounded panel of the page before scrolled itself; the page now scrolls a box inside it.
    const overlayScroller = document.querySelector('.modpack-detail-scroll') ?? document.querySelector('.modpack-detail-panel');

    for (let round = 0; round < ROUNDS; round++) {
      await showHome();
      const cards = {
        what: `the ${modpacks.length} cards of the Mods view`,
        holds: () => grid.querySelectorAll('.installed-modpack-card').length === modpacks.length,
      };
      report.mods.push(await timePaint(click('#mods-nav-btn'), grid, cards));
    }
    await tell({ step: 'the Mods view scroll' });
    report.scroll = await scrollRate($('content'));
    await tell({ step: 'the overlay rounds' });

    for (let round = 0; round < ROUNDS; round++) {
      $('content').scrollTop = 0;
      await painted();
      const some = { what: 'the first card of the overlay', holds: () => detailGrid.querySelector('.content-item-card') !== null };
      const all = {
        what: `the ${big.items.length} cards of the overlay`,
        holds: () => detailGrid.querySelectorAll('.content-item-card').length === big.items.length,
      };
      report.overlay.push(await timePaint(click(`.installed-modpack-card[data-modpack="${big.id}"]`), detailGrid, some, all));
      if (round < ROUNDS - 1) {
        click('#modpack-detail-close')();
        await painted();
      }
    }
    await tell({ step: 'the overlay scroll' });
    report.overlayScroll = await scrollRate(overlayScroller);
    return report;
  }

  async function run() {
    let report;
    try {
      await tell({ step: 'the settling of the Home view' });
      // The Home view's own start-up work settles first.
      for (let i = 0; i < 30; i++) await frame();
      report = await measure();
    } catch (error) {
      report = { error: String(error && error.stack ? error.stack : error) };
    }
    await tell(report);
  }

  if (document.readyState === 'complete') run();
  else window.addEventListener('load', run, { once: true });
})();
