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
