// Why the sheet's print HTML prints slower inside the app page than on a bare
// page: the testbed page with 10 000 rows, Print pressed, then page.pdf() (A4)
// with one difference to a bare page taken away at a time (each put back
// afterwards), and the same print element pasted into bare pages with parts
// of the app page added. ms per variant, rounds alternate.
//
//   node bench/sheet_print_app_probe.mjs [rows] [rounds] [variant,...]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveTestbed } from '../frontend/e2e/lib/harness.mjs';
import { openSheetPage, printFromDialog } from './sheet_page.mjs';

const ROWS = Number(process.argv[2] ?? 10000);
const ROUNDS = Number(process.argv[3] ?? 2);
const ONLY = process.argv[4]?.split(',');
const out = mkdtempSync(join(tmpdir(), 'qm-sheet-print-probe-'));
const words = 'north south east west river bridge county harvest season report'.split(' ');
let seed = 11; const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
const cells = {};
for (let r = 0; r < ROWS; r++) for (let c = 0; c < 10; c++) {
  const v = c === 0 || c === 7 ? r * 10 + c : c === 6 || c === 9 ? `${words[Math.floor(rnd() * 10)]} ${words[Math.floor(rnd() * 10)]}` : (rnd() * 100000).toFixed(2);
  cells[`${r}-${c}`] = { value: String(v) };
}
const server = await serveTestbed();
const browser = await launchBrowser();
const { page } = await openSheetPage(browser, server.url, JSON.stringify([{ name: 'Data', cells }]));
// page.pdf() ends with afterprint, which takes the table away: kept for every variant.
await page.evaluate(() => window.addEventListener('afterprint', (e) => e.stopImmediatePropagation(), { capture: true }));
await printFromDialog(page, { pdf: false });
const info = await page.evaluate(() => {
  const el = document.querySelector('[data-testid="sheet-print"]');
  const css = [...document.styleSheets].map((s) => { try { return [...s.cssRules].map((r) => r.cssText).join('\n'); } catch { return ''; } });
  return {
    el: el.outerHTML,
    css,
    htmlAttrs: [...document.documentElement.attributes].map((a) => [a.name, a.value]),
    bodyAttrs: [...document.body.attributes].map((a) => [a.name, a.value]),
    nodes: document.getElementsByTagName('*').length,
    inPrint: el.getElementsByTagName('*').length,
    fonts: [...document.fonts].map((f) => `${f.family}:${f.status}`).length,
    fontsLoaded: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
  };
});
process.stderr.write(`html ${JSON.stringify(info.htmlAttrs)} body ${JSON.stringify(info.bodyAttrs)} nodes ${info.nodes} (print ${info.inPrint}) sheets ${info.css.length} fonts ${info.fonts} loaded ${JSON.stringify(info.fontsLoaded)}\n`);

// Differences taken away in the app page; each returns nothing, undone after.
const APP = {
  app: '',
  nolang: `const v = document.documentElement.lang; document.documentElement.lang = 'en'; undo = () => { document.documentElement.lang = v; };`,
  nolangattr: `const v = document.documentElement.getAttribute('lang'); document.documentElement.removeAttribute('lang'); undo = () => { document.documentElement.setAttribute('lang', v); };`,
  noclass: `const h = document.documentElement.className, b = document.body.className; document.documentElement.className = ''; document.body.className = ''; undo = () => { document.documentElement.className = h; document.body.className = b; };`,
  noroot: `const root = document.getElementById('root'); const ph = document.createComment('r'); root.replaceWith(ph); undo = () => ph.replaceWith(root);`,
  nooutside: `const el = document.querySelector('[data-testid="sheet-print"]'); const kept = [...document.body.childNodes].filter((n) => n !== el && !(n.contains && n.contains(el)) && n.nodeName !== 'STYLE'); const ph = kept.map((n) => { const c = document.createComment('x'); n.replaceWith(c); return c; }); undo = () => ph.forEach((c, i) => c.replaceWith(kept[i]));`,
  nosheets: `const el = document.querySelector('[data-testid="sheet-print"]'); const own = el.previousElementSibling; const s = [...document.styleSheets].filter((x) => x.ownerNode !== own); s.forEach((x) => { x.disabled = true; }); undo = () => s.forEach((x) => { x.disabled = false; });`,
  nolinked: `const s = [...document.styleSheets].filter((x) => x.href); s.forEach((x) => { x.disabled = true; }); undo = () => s.forEach((x) => { x.disabled = false; });`,
  nodialog: `const s = [...document.styleSheets].filter((x) => !x.href && x.ownerNode.textContent.includes('visibility: hidden')); s.forEach((x) => { x.disabled = true; }); undo = () => s.forEach((x) => { x.disabled = false; });`,
};
const pdfOnce = async (p, name) => {
  await p.emulateMedia({ media: 'print' });
  // As the parts bench does: the print media laid out before the clock starts (COLD=1: not).
  if (!process.env.COLD) await p.evaluate(() => document.body.offsetHeight);
  const t0 = performance.now();
  const pdf = await p.pdf({ format: 'A4' });
  const ms = performance.now() - t0;
  writeFileSync(join(out, `${name}.pdf`), pdf);
  const pages = /Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [join(out, `${name}.pdf`)], { encoding: 'utf8' }).stdout)?.[1];
  return `${ms.toFixed(0)} ms ${pages} p`;
};
// Bare pages: the print element alone, then with parts of the app page.
const printCss = info.css.filter((c) => c.includes('#root'));
const attrs = (list) => list.filter(([n]) => n !== 'style').map(([n, v]) => ` ${n}="${v}"`).join('');
const BARE = {
  bare: () => `<!doctype html><html><head><style>${printCss.join('\n')}</style></head><body>${info.el}</body></html>`,
  barelang: () => `<!doctype html><html lang="zh-CN"><head><style>${printCss.join('\n')}</style></head><body>${info.el}</body></html>`,
  bareattrs: () => `<!doctype html><html${attrs(info.htmlAttrs)}><head><style>${printCss.join('\n')}</style></head><body${attrs(info.bodyAttrs)}>${info.el}</body></html>`,
  barecss: () => `<!doctype html><html><head><style>${info.css.join('\n')}</style></head><body>${info.el}</body></html>`,
  barecsslang: () => `<!doctype html><html lang="zh-CN"><head><style>${info.css.join('\n')}</style></head><body>${info.el}</body></html>`,
};
const names = ONLY ?? [...Object.keys(APP), ...Object.keys(BARE)];
for (let round = 0; round < ROUNDS; round++) {
  for (const v of names) {
    let res;
    if (v in APP) {
      await page.evaluate((code) => { window.__undo = (0, eval)(`(() => { let undo = () => {}; ${code}; return undo; })()`); }, APP[v]);
      res = await pdfOnce(page, v);
      await page.evaluate(() => window.__undo());
      await page.emulateMedia({ media: 'screen' });
    } else {
      const p = await browser.newPage();
      await p.setContent(BARE[v]());
      await p.evaluate(() => document.body.offsetHeight);
      res = await pdfOnce(p, v);
      await p.close();
    }
    console.log(`round ${round + 1} ${v}: ${res}`);
  }
}
await browser.close();
await server.close?.();
rmSync(out, { recursive: true, force: true });
