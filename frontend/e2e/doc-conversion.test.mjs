// The project's .docx files through the editor's conversion as through the
// host alone: M1 is the host's model of the file, E the document the editor
// emits for it (Chromium, the testbed), M2 = open(save(M1)) and
// M3 = open(save(E)). M3 equals M2 once adjacent runs of equal formatting are
// joined, as the editor joins them. E is a committed golden; set
// QM_UPDATE_GOLDEN=1 to rewrite it after a deliberate change.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { frontendDir, launchBrowser, serveTestbed } from './lib/harness.mjs';
import { bannerPort, hasDisplay, hostExe, makeProfile, startHost, stopHost, waitFor } from './lib/host.mjs';

const fixtures = join(frontendDir, '..', 'tests', 'fixtures', 'docx');
const goldenDir = join(frontendDir, 'e2e', 'golden');
const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;

let host;
let api;
let server;
let browser;
let page;

before(async () => {
  if (skip) return;
  host = startHost(makeProfile(), { args: ['--new-window'] });
  const port = await waitFor(() => bannerPort(host), 'the host banner');
  api = `http://127.0.0.1:${port}`;
  server = await serveTestbed();
  browser = await launchBrowser();
  page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${server.url}/?demo=doc-conversion`);
  await page.waitForFunction(() => window.__docConversion);
  assert.deepEqual(errors, []);
});
after(async () => {
  await browser?.close();
  await server?.close();
  await stopHost(host);
});

const emit = (model) => page.evaluate((m) => window.__docConversion.emit(m), model);

async function local(path) {
  const res = await fetch(`${api}/api/doc/local?path=${encodeURIComponent(path)}`);
  assert.equal(res.status, 200, await res.clone().text());
  return (await res.json()).document;
}

async function save(doc) {
  const res = await fetch(`${api}/api/doc/save`, { method: 'POST', body: JSON.stringify(doc) });
  assert.equal(res.status, 200, await res.clone().text());
  return Buffer.from(await res.arrayBuffer());
}

async function open(bytes, name) {
  const form = new FormData();
  form.append('file', new Blob([bytes]), name);
  const res = await fetch(`${api}/api/doc/open`, { method: 'POST', body: form });
  assert.equal(res.status, 200, await res.clone().text());
  return (await res.json()).document;
}

// A document without creation and change times gets the time of its save in
// both, so two saves a second apart differ there: each stamp is checked
// against the clock around its own save, then set aside for the comparison.
const STAMPED = ['createdAt', 'modifiedAt'];
async function saveAndOpen(doc, name) {
  const from = Math.floor(Date.now() / 1000) * 1000; // the stamp has whole seconds
  const back = await open(await save(doc), name);
  const to = Date.now();
  for (const key of STAMPED) {
    if (doc.meta?.[key]) continue;
    const at = Date.parse(back.meta?.[key]);
    assert.ok(at >= from && at <= to, `${key} ${back.meta?.[key]} is not the time of the save`);
    back.meta[key] = 'the time of the save';
  }
  return back;
}

const FORMAT_FREE = new Set(['content']);
const isPlainRun = (r) => r && typeof r === 'object' && typeof r.content === 'string' && !('url' in r) && !('src' in r) && !('type' in r) && !('track' in r) && !('commentId' in r);
const sameFormat = (a, b) => {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)].filter((k) => !FORMAT_FREE.has(k)));
  return [...keys].every((k) => JSON.stringify(a[k]) === JSON.stringify(b[k]));
};

/** Adjacent plain runs of equal formatting as one run, everywhere in the tree. */
function joinRuns(value) {
  if (Array.isArray(value)) {
    const out = [];
    for (const item of value.map(joinRuns)) {
      const last = out[out.length - 1];
      if (isPlainRun(last) && isPlainRun(item) && sameFormat(last, item)) out[out.length - 1] = { ...last, content: last.content + item.content };
      else out.push(item);
    }
    return out;
  }
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, joinRuns(v)]));
  return value;
}

/** The paths at which two JSON values differ. */
function differences(a, b, path = '') {
  if (JSON.stringify(a) === JSON.stringify(b)) return [];
  if (a && b && typeof a === 'object' && typeof b === 'object' && Array.isArray(a) === Array.isArray(b)) {
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    return [...keys].flatMap((k) => differences(a[k], b[k], `${path}/${k}`));
  }
  return [`${path}: ${JSON.stringify(a)} ≠ ${JSON.stringify(b)}`];
}

for (const name of ['lo.docx', 'pandoc.docx']) {
  test(`${name}: the editor's document saves as the host's own`, { skip }, async () => {
    const file = join(fixtures, name);
    const m1 = await local(file);
    const e = await emit(m1);

    const golden = join(goldenDir, name.replace(/\.docx$/, '.editor.json'));
    if (process.env.QM_UPDATE_GOLDEN === '1') writeFileSync(golden, JSON.stringify(e, null, 1) + '\n');
    assert.deepEqual(e, JSON.parse(readFileSync(golden, 'utf8')), 'the emitted document differs from its golden');

    // The document-level records travel unchanged.
    for (const key of ['meta', 'styles', 'protect', 'header', 'footer', 'pageSetup', 'pageNumber']) assert.deepEqual(e[key], m1[key], key);

    const m2 = await saveAndOpen(m1, name);
    const m3 = await saveAndOpen(e, name);
    assert.deepEqual(differences(joinRuns(m3), joinRuns(m2)), []);
  });
}

// Reads a saved package with python-docx (Debian's python3) and answers JSON.
function pythonDocx(file) {
  const script = `
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
body = d.element.body
runs_with_br = [r for r in body.iter(qn('w:r')) if r.find(qn('w:br')) is not None]
out = {
  'brInRun': len(runs_with_br),
  'brText': [''.join(t.text or '' for t in p.iter(qn('w:t'))) for p in body.iter(qn('w:p')) if any(r in runs_with_br for r in p.iter(qn('w:r')))],
  'topBottom': len(body.findall('.//' + qn('wp:wrapTopAndBottom'))),
  'extents': [[int(e.get('cx')), int(e.get('cy'))] for e in body.iter(qn('wp:extent'))],
}
print(json.dumps(out))
`;
  const r = spawnSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

const PIC =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAKUlEQVR42mM4o6RENlJyOUM2Yhi1eNTiUYtHLR61eNTiUYtHLR45FgMAdr2HTqBhkj0AAAAASUVORK5CYII=';

const MENDED = {
  meta: { title: 'Mended saves' },
  blocks: [
    { inline: [{ content: 'first line\nsecond line' }] },
    { src: PIC, width: 40, height: 20, float: 'topBottom' },
    { type: 'textbox', w: 6, h: 3, inline: [{ inline: [{ content: 'boxed' }] }] },
  ],
};

async function savedThroughEditor() {
  const e = await emit(MENDED);
  const dir = mkdtempSync(join(tmpdir(), 'qm-mended-'));
  const file = join(dir, 'mended.docx');
  writeFileSync(file, await save(e));
  return { e, info: pythonDocx(file) };
}

test('a topBottom picture and a 6 × 3 cm text box reach the .docx through the editor', { skip }, async () => {
  const { e, info } = await savedThroughEditor();
  assert.equal(e.blocks[1].float, 'topBottom');
  assert.deepEqual([e.blocks[2].w, e.blocks[2].h], [6, 3]);
  // The picture and the text box each wrap top and bottom; the box is 2160000 × 1080000 EMU.
  assert.ok(info.topBottom >= 1, JSON.stringify(info));
  assert.ok(info.extents.some(([cx, cy]) => cx === 2160000 && cy === 1080000), JSON.stringify(info.extents));
  assert.ok(info.extents.some(([cx, cy]) => cx === 40 * 9525 && cy === 20 * 9525), JSON.stringify(info.extents));
});

test(
  'a hard break reaches the .docx as a w:br inside its run',
  { skip },
  async () => {
    const { e, info } = await savedThroughEditor();
    assert.deepEqual(e.blocks[0].inline, [{ content: 'first line' }, { content: '\n' }, { content: 'second line' }]);
    assert.ok(info.brInRun >= 1, JSON.stringify(info));
    assert.deepEqual(info.brText, ['first linesecond line']);
  },
);
