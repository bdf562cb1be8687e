// Where things lie on the launcher page, for Playwright pages.

// The centre of a modpack's "Supprimer" that the open overlay's panel leaves
// under its dim layer, with that modpack's id; null when there is none.
export function deleteUnderDimLayer(page) {
  return page.evaluate(() => {
    const panel = document.getElementById('modpack-detail-panel').getBoundingClientRect();
    for (const button of document.querySelectorAll('#installed-modpack-grid [data-delete]')) {
      const box = button.getBoundingClientRect();
      const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      const onPanel = point.x >= panel.left && point.x <= panel.right && point.y >= panel.top && point.y <= panel.bottom;
      if (!onPanel && point.y < window.innerHeight) return { ...point, id: button.dataset.delete };
    }
    return null;
  });
}
