// Opening the spreadsheet editor's testbed demo on a fixture workbook.

/** A new context and page on `?demo=spreadsheet&fixture=…`, once the editor has handed its workbook back; page.errors collects page errors. */
export async function openSheetDemo(session, fixture, { viewport = { width: 1200, height: 800 }, clipboard = false } = {}) {
  const context = await session.browser.newContext({ viewport });
  if (clipboard) await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.server.url });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${session.server.url}/?demo=spreadsheet&fixture=${fixture}`);
  await page.waitForSelector('[data-cell="0-0"]');
  await page.waitForFunction(() => (window.__sheetChanges ?? 0) > 0);
  page.errors = errors;
  return { page, context };
}

/**
 * Page code for window tests: `waitSaved(log, name)` reports "E2E_SAVED" once
 * the save toast shows (naming the file `name`, when given) and the tab is no
 * longer marked as changed, or "E2E_FAIL" with the toast of a failed save, or
 * when none comes within 15 s.
 */
export const pageWaitSaved = `function waitSaved(log, name) {
  const q = (s) => document.querySelector(s);
  (function saved(k) {
    const toast = q('[data-testid=toast]')?.textContent ?? '';
    if (/Saved/.test(toast) && (!name || toast === 'Saved: ' + name) && !q('[data-testid=tab-dirty]')) return log('E2E_SAVED', toast);
    if (/failed/i.test(toast)) return log('E2E_FAIL', toast);
    return k > 0 ? setTimeout(() => saved(k - 1), 100) : log('E2E_FAIL', 'no save: ' + toast);
  })(150);
}`;
