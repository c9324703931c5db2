// Every example of the API guide (frontend/public/Quillmere-API.md), run
// against the real host as an agent would run it: its requests, its curl and
// shell lines, and the answers it shows. The guide's own files (/home/me/...,
// report.docx, doc.json) are made in a temporary folder. An example whose
// route answers 501 is not built yet: it is reported as skipped with the
// reason, and counts once the route answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { hasDisplay, hostExe, makeProfile, startHost, stopAll, waitFor, readText, tagged, bannerPort } from './lib/host.mjs';

const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
const repo = join(frontendDir, '..');
const guide = readFileSync(join(frontendDir, 'public', 'Quillmere-API.md'), 'utf8');

// ---- reading the guide -------------------------------------------------------

// Fenced code blocks with the heading of the section they stand in.
function codeBlocks(text) {
  const out = [];
  let section = '';
  let block = null;
  for (const line of text.split('\n')) {
    if (block) {
      if (/^\s*```/.test(line)) { out.push(block); block = null; } else block.lines.push(line.replace(/^ {2}/, ''));
      continue;
    }
    const h = /^##\s+(.*)/.exec(line);
    if (h) section = h[1];
    const f = /^\s*```(\w*)/.exec(line);
    if (f) block = { section, lang: f[1], lines: [] };
  }
  return out;
}

// The examples: request lines ("GET BASE/...", "POST BASE/..."), curl and
// shell lines in code blocks, each with the answer the guide shows after it
// ("→ ..."), and the routes of the generation table.
function examples(text) {
  const out = [];
  for (const b of codeBlocks(text)) {
    for (let i = 0; i < b.lines.length; ++i) {
      const line = b.lines[i].trim();
      if (!/^(GET|POST) BASE\/|^curl |^echo /.test(line)) continue;
      let shown = '';
      const inline = line.indexOf('→');
      if (inline >= 0) shown = line.slice(inline + 1).trim();
      else if ((b.lines[i + 1] || '').trim().startsWith('→')) shown = b.lines[i + 1].trim().slice(1).trim();
      out.push({ line: inline >= 0 ? line.slice(0, inline).trim() : line, shown, section: b.section });
    }
  }
  for (const m of text.matchAll(/^\|\s*(GET|POST)\s*\|\s*`(\/api\/lib\/[^`]+)`\s*\|/gm))
    out.push({ line: `${m[1]} BASE${m[2]}`, shown: '', section: 'table' });
  return out;
}

// The guide's answer as a pattern: "{...}" any object, "[...]" any list,
// a trailing "…" in a list: more entries may stand around the ones shown.
function shownPattern(text) {
  const marked = text
    .replace(/\{\.\.\.\}/g, '"\\u0001object"')
    .replace(/\[\.\.\.\]/g, '"\\u0001list"')
    .replace(/,\s*…\s*\]/g, ', "\\u0001more"]');
  return JSON.parse(marked);
}

// Compares an answer with the guide's pattern; `place` maps the guide's
// example paths to this run's. Returns the first difference, or ''.
function differs(actual, want, place, at = '$') {
  if (want === '\u0001object') return actual && typeof actual === 'object' && !Array.isArray(actual) ? '' : `${at}: not an object`;
  if (want === '\u0001list') return Array.isArray(actual) ? '' : `${at}: not a list`;
  if (typeof want === 'string') {
    if (typeof actual !== 'string') return `${at}: ${JSON.stringify(actual)} is not text`;
    // Long digit runs are time stamps.
    const re = new RegExp('^' + place(want).split(/\d{13,}/).map((p) => p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('\\d+') + '$');
    return re.test(actual) ? '' : `${at}: ${JSON.stringify(actual)} is not ${JSON.stringify(place(want))}`;
  }
  if (Array.isArray(want)) {
    if (!Array.isArray(actual)) return `${at}: not a list`;
    const more = want.at(-1) === '\u0001more';
    const items = more ? want.slice(0, -1) : want;
    if (!more && actual.length !== items.length) return `${at}: ${actual.length} entries, the guide shows ${items.length}`;
    let j = 0;
    for (const [k, w] of items.entries()) {
      if (!more) { const d = differs(actual[k], w, place, `${at}[${k}]`); if (d) return d; continue; }
      while (j < actual.length && differs(actual[j], w, place)) ++j;
      if (j++ >= actual.length) return `${at}: no entry like ${JSON.stringify(w)} (in order) in ${JSON.stringify(actual)}`;
    }
    return '';
  }
  if (want && typeof want === 'object') {
    if (!actual || typeof actual !== 'object' || Array.isArray(actual)) return `${at}: not an object`;
    const keys = (o) => Object.keys(o).sort().join(',');
    if (keys(actual) !== keys(want)) return `${at}: keys ${keys(actual)}, the guide shows ${keys(want)}`;
    for (const k of Object.keys(want)) { const d = differs(actual[k], want[k], place, `${at}.${k}`); if (d) return d; }
    return '';
  }
  return Object.is(actual, want) ? '' : `${at}: ${JSON.stringify(actual)} is not ${JSON.stringify(want)}`;
}

function expectShown(status, body, shown, place) {
  const m = /^(\d{3})\s+(.*)$/s.exec(shown);
  assert.ok(m, `the guide shows no status: ${shown}`);
  assert.equal(status, Number(m[1]), body);
  const d = differs(JSON.parse(body), shownPattern(m[2]), place);
  assert.equal(d, '', `${d}\nanswer: ${body}`);
}

// The minimal document of section 7 (the guide's doc.json).
function minimalDocument() {
  const b = codeBlocks(guide).find((x) => x.lang === 'json');
  assert.ok(b, 'the guide has a JSON example');
  return b.lines.join('\n');
}

// Section 7's block and inline examples, with their placeholders filled.
function modelExamples() {
  const part = guide.slice(guide.indexOf('## 7.'), guide.indexOf('## 8.'));
  const blocks = part.slice(part.indexOf('块（'), part.indexOf('行内元素'));
  const inlines = part.slice(part.indexOf('行内元素'), part.indexOf('最小示例'));
  const pick = (text) => [...text.matchAll(/`(\{[^`]*\})`/g)].map((m) =>
    JSON.parse(m[1].replace(/\[(块|单元格|文本)…\], …/g, '').replace(/\[(块|单元格|文本)…\]/g, '[]')
      .replace(/\[\.\.\.\]/g, '[]').replace(/\{\.\.\.\}/g, '{}')));
  return { blocks: pick(blocks), inlines: pick(inlines) };
}

// ---- the run ------------------------------------------------------------------

let host;
let profile;
let base;
let work;   // stands for /home/me and holds the example files
const place = (s) => s.replaceAll('/home/me', work).replaceAll('/tmp/quillmere-uploads', join(profile.tmp, 'quillmere-uploads'));

async function call(method, target, body = undefined, headers = {}) {
  const r = await fetch(base + target, { method, body, headers, redirect: 'manual' });
  return { status: r.status, headers: r.headers, bytes: Buffer.from(await r.arrayBuffer()) };
}

function sh(line) {
  const r = spawnSync('bash', ['-c', place(line).replaceAll('BASE', base)], {
    cwd: work, encoding: 'buffer', timeout: 60000, env: { ...process.env, HOME: profile.home },
  });
  assert.equal(r.status, 0, `${line}: ${r.stderr}`);
  return r.stdout.toString('utf8');
}

function pdfPages(file) {
  const r = spawnSync('pdfinfo', [file], { encoding: 'utf8' });
  return Number(/Pages:\s+(\d+)/.exec(r.stdout)?.[1]);
}

// Ways to run each kind of example; the key is the example's line without
// its answer. Every example of the guide needs one, and every entry here an
// example (the test fails both ways).
const RUN = {
  'GET BASE/api/health': async (ex) => {
    const r = await call('GET', '/api/health');
    expectShown(r.status, r.bytes.toString(), ex.shown, place);
  },
  'POST BASE/api/doc/open': async () => {
    // Described by the curl line after it; the same upload without curl.
    const form = new FormData();
    form.append('file', new Blob([readFileSync(join(work, 'report.docx'))]), 'report.docx');
    const r = await call('POST', '/api/doc/open', form);
    assert.equal(r.status, 200, r.bytes.toString());
  },
  'curl -F "file=@report.docx" BASE/api/doc/open': async (ex) => {
    const out = sh(ex.line + ' -s -w "\\n%{http_code}"');
    const [body, status] = [out.slice(0, out.lastIndexOf('\n')), Number(out.slice(out.lastIndexOf('\n') + 1))];
    expectShown(status, body, ex.shown, place);
    assert.equal(JSON.parse(body).document.meta.title, 'Quarterly Field Notes');
  },
  'GET BASE/api/doc/local?path=/home/me/notes.md': async (ex) => {
    const r = await call('GET', place('/api/doc/local?path=/home/me/notes.md'));
    expectShown(r.status, r.bytes.toString(), ex.shown, place);
  },
  'POST BASE/api/doc/save          正文：一个文档的模型 JSON': async (ex) => {
    assert.equal(ex.shown, '.docx 文件下载');
    const r = await call('POST', '/api/doc/save', minimalDocument());
    assert.equal(r.status, 200, r.bytes.toString());
    assert.equal(r.headers.get('content-type'), 'application/vnd.openxmlformats-officedocument.wordprocessingml.document');
    // Header bytes reach fetch as Latin-1; the server sends UTF-8.
    assert.equal(Buffer.from(r.headers.get('content-disposition'), 'latin1').toString('utf8'),
      `attachment; filename="__.docx"; filename*=UTF-8''${encodeURIComponent('周报.docx')}`);
    assert.equal(r.bytes.subarray(0, 2).toString(), 'PK');
  },
  'POST BASE/api/doc/export-pdf    正文：一个文档的模型 JSON': async (ex) => {
    assert.equal(ex.shown, 'PDF 文件下载');
    const r = await call('POST', '/api/doc/export-pdf', minimalDocument());
    assert.equal(r.status, 200, r.bytes.toString());
    assert.equal(r.headers.get('content-type'), 'application/pdf');
    writeFileSync(join(work, 'weekly.pdf'), r.bytes);
    assert.equal(pdfPages(join(work, 'weekly.pdf')), 1);
  },
  'curl -X POST --data-binary @doc.json -o out.docx BASE/api/doc/save': async (ex) => {
    sh(ex.line + ' -s -f');
    // Read back: the document the guide built.
    const r = await call('GET', '/api/doc/local?path=' + encodeURIComponent(join(work, 'out.docx')));
    assert.equal(r.status, 200, r.bytes.toString());
    const blocks = JSON.parse(r.bytes.toString()).document.blocks;
    assert.deepEqual(blocks[0].inline, [{ content: '周报' }]);
    assert.deepEqual(blocks[1].inline.map((i) => i.content).join(''), '本周完成 三项任务。');
    assert.equal(blocks[2].items.length, 2);
  },
  'GET BASE/api/xlsx/read?path=/home/me/budget.xlsx': async (ex, t) => {
    const r = await call('GET', place('/api/xlsx/read?path=/home/me/budget.xlsx'));
    const body = r.bytes.toString();
    if (r.status === 422 && /not available/.test(body)) return t.skip(`the workbook reader is not built yet: ${body}`);
    assert.match(ex.shown, /^200 /);
    assert.equal(r.status, 200, body);
    assert.equal(r.headers.get('content-type'), 'text/plain; charset=utf-8');
    assert.ok(Array.isArray(JSON.parse(body).sheets), body);
  },
  'GET BASE/api/dict/check?text=hellp%20world&lang=en': async (ex) => {
    const r = await call('GET', '/api/dict/check?text=hellp%20world&lang=en');
    expectShown(r.status, r.bytes.toString(), ex.shown, place);
  },
  'GET BASE/api/dict/suggest?word=hellp&lang=en&n=5': async (ex) => {
    const r = await call('GET', '/api/dict/suggest?word=hellp&lang=en&n=5');
    expectShown(r.status, r.bytes.toString(), ex.shown, place);
    assert.ok(JSON.parse(r.bytes.toString()).candidates.length <= 5);
  },
  'POST BASE/api/dict/learn   {"word": "Quillmere", "lang": "en", "source": "agent"}': async (ex) => {
    const r = await call('POST', '/api/dict/learn', '{"word": "Quillmere", "lang": "en", "source": "agent"}');
    expectShown(r.status, r.bytes.toString(), ex.shown, place);
    const check = await call('GET', '/api/dict/check?text=Quillmere&lang=en');
    assert.deepEqual(JSON.parse(check.bytes.toString()), { errors: [] });
  },
  'echo "/home/me/report.docx" >> ~/.cache/quillmere/pending_open.txt': async (ex) => {
    const before = tagged(profile, 'E2E_EVENT').length;
    sh(ex.line);
    const events = await waitFor(() => tagged(profile, 'E2E_EVENT').length > before && tagged(profile, 'E2E_EVENT'),
      'the page to be handed the file');
    assert.deepEqual(events.at(-1), [[join(work, 'report.docx')]]);
    await waitFor(() => readText(join(profile.home, '.cache', 'quillmere', 'pending_open.txt')) === '', 'the line to be removed');
  },
};
// The generation table: each route answers 501 until its generator is built;
// the built ones are run with the host's own example requests.
for (const route of ['doc/create', 'xls/create', 'ppt/create', 'pdf/create', 'doc/print', 'ppt/print', 'xls/print'])
  RUN[`POST BASE/api/lib/${route}`] = generationRoute('POST', `/api/lib/${route}`);
RUN['GET BASE/api/lib/examples'] = generationRoute('GET', '/api/lib/examples');

const BUILT = {
  '/api/lib/examples': (r) => {
    const all = JSON.parse(r.bytes.toString());
    for (const key of ['doc', 'xls', 'ppt', 'pdf']) assert.ok(all[key], `the examples hold "${key}"`);
  },
  '/api/lib/doc/create': (r) => {
    assert.equal(r.bytes.subarray(0, 2).toString(), 'PK', 'a .docx package');
  },
  '/api/lib/ppt/create': (r) => {
    assert.equal(r.bytes.subarray(0, 2).toString(), 'PK', 'a .pptx package');
  },
  '/api/lib/xls/create': (r) => {
    assert.equal(r.bytes.subarray(0, 2).toString(), 'PK', 'an .xlsx workbook');
  },
};
for (const route of ['/api/lib/pdf/create', '/api/lib/doc/print', '/api/lib/ppt/print', '/api/lib/xls/print'])
  BUILT[route] = (r) => assert.equal(r.bytes.subarray(0, 5).toString(), '%PDF-', 'a PDF');
const EXAMPLE_KEY = {
  '/api/lib/doc/create': 'doc', '/api/lib/xls/create': 'xls', '/api/lib/ppt/create': 'ppt', '/api/lib/pdf/create': 'pdf',
  '/api/lib/doc/print': 'print_doc', '/api/lib/ppt/print': 'print_ppt', '/api/lib/xls/print': 'print_xls',
};

function generationRoute(method, target) {
  return async (_ex, t) => {
    let request;
    if (method === 'POST') {
      const examples = await call('GET', '/api/lib/examples');
      const key = EXAMPLE_KEY[target];
      // The print examples wrap their request with a description.
      const ex = examples.status === 200 && key ? JSON.parse(examples.bytes.toString())[key] : undefined;
      request = ex ? JSON.stringify(ex.example ?? ex) : '{}';
    }
    const r = await call(method, target, request);
    const body = r.bytes.toString();
    if (r.status === 501) {
      assert.match(JSON.parse(body).error, /^not implemented/);
      return t.skip(`${target} answers 501: its generator is not built yet`);
    }
    assert.ok(BUILT[target], `${target} answers ${r.status} now: give the guide's run a check for it (${body.slice(0, 200)})`);
    assert.equal(r.status, 200, body.slice(0, 300));
    BUILT[target](r);
  };
}

before(async () => {
  if (skip) return;
  profile = makeProfile();
  // The guide's hand-over line uses ~/.cache: the cache folder under HOME.
  profile.cache = join(profile.home, '.cache');
  mkdirSync(profile.cache, { recursive: true });
  work = join(profile.root, 'me');
  mkdirSync(work);
  writeFileSync(join(work, 'notes.md'), '# Title\n');
  copyFileSync(join(repo, 'tests', 'fixtures', 'docx', 'pandoc.docx'), join(work, 'report.docx'));
  copyFileSync(join(repo, 'tests', 'fixtures', 'guide', 'budget.xlsx'), join(work, 'budget.xlsx'));
  writeFileSync(join(work, 'doc.json'), minimalDocument());
  // The page loads the dictionaries through the bound call first, so the
  // spelling examples never wait for them; it reports the bound operations
  // and the files handed to it.
  const script = `(async () => {
    const A = window.host.App;
    window.host.runtime.EventsOn('second-instance-open', (...args) => A.LogError('E2E_EVENT: ' + JSON.stringify(args)));
    await A.SpellCheck('hello', 'en');
    await A.LogError('E2E_READY: ' + JSON.stringify(Object.keys(A).sort()));
  })();`;
  host = startHost(profile, { args: ['--new-window'], script });
  await waitFor(() => bannerPort(host) !== null || host.exit, 'the banner');
  base = `http://127.0.0.1:${bannerPort(host)}`;
  await waitFor(() => tagged(profile, 'E2E_READY').length, 'the page', 60000);
});
after(stopAll);

test('every example of the guide has a run, and every run an example', { skip }, () => {
  const lines = examples(guide).map((e) => e.line);
  assert.deepEqual(lines.filter((l) => !RUN[l]), [], 'examples without a run');
  assert.deepEqual(Object.keys(RUN).filter((k) => !lines.includes(k)), [], 'runs without an example');
});

for (const ex of examples(guide)) {
  test(`guide example: ${ex.line}`, { skip, timeout: 60000 }, async (t) => {
    const run = RUN[ex.line];
    assert.ok(run, 'no run for this example');
    await run(ex, t);
  });
}

test('the start-up banner is as the guide shows it', { skip }, () => {
  const b = codeBlocks(guide).find((x) => x.lines.some((l) => l.startsWith('Quillmere starting')));
  const shown = b.lines.filter(Boolean).join('\n').replace('43125', String(bannerPort(host))) + '\n';
  assert.equal(host.stdout.slice(0, shown.length), shown);
});

test('the bound operations are the ones the guide lists', { skip }, () => {
  const part = guide.slice(guide.indexOf('## 9.'), guide.indexOf('## 10.'));
  const listed = [...part.slice(part.indexOf('它们是')).matchAll(/`(\w+)`/g)].map((m) => m[1]).sort();
  assert.deepEqual(listed, tagged(profile, 'E2E_READY')[0]);
});

test('the model examples of section 7 save and export; the footnote keeps its text', { skip }, async () => {
  const { blocks, inlines } = modelExamples();
  assert.ok(blocks.length >= 10 && inlines.length >= 6, `${blocks.length} blocks, ${inlines.length} inlines`);
  const doc = { meta: { title: 'examples' }, blocks: [...blocks, ...inlines.map((i) => ({ inline: [i] }))] };
  const pdf = await call('POST', '/api/doc/export-pdf', JSON.stringify(doc));
  assert.equal(pdf.status, 200, pdf.bytes.toString());
  assert.equal(pdf.bytes.subarray(0, 5).toString(), '%PDF-');
  const docx = await call('POST', '/api/doc/save', JSON.stringify(doc));
  assert.equal(docx.status, 200, docx.bytes.toString());
  writeFileSync(join(work, 'examples.docx'), docx.bytes);
  const back = await call('GET', '/api/doc/local?path=' + encodeURIComponent(join(work, 'examples.docx')));
  const read = JSON.parse(back.bytes.toString()).document.blocks;
  const note = inlines.find((i) => i.type === 'footnote');
  const section = read.find((b) => b.type === 'footnote_section');
  assert.ok(note.content, 'the guide\'s footnote example carries its text');
  assert.ok(section, JSON.stringify(read));
  assert.equal(section.items[0].inline[0].content.trim(), note.content);
  // The plain page break of the examples is a page break, the empty object is not.
  assert.ok(blocks.some((b) => Object.keys(b).length === 1 && b.restart === false));
});

// Section 7's table of top-level keys: the meta and comment keys it names
// are the model's (a save and a read keep every one), and page numbers show
// only when enabled.
test('the meta, comment and page-number keys of section 7 are what the model keeps', { skip }, async () => {
  const part = guide.slice(guide.indexOf('## 7.'), guide.indexOf('## 8.'));
  const row = (key) => part.split('\n').find((l) => l.startsWith(`| \`${key}\` |`));
  const keysOf = (line) => [...line.split('|')[2].split('；')[0].matchAll(/`(\w+)`/g)].map((m) => m[1]);
  const metaKeys = keysOf(row('meta'));
  const commentKeys = keysOf(row('comments'));
  const meta = Object.fromEntries(metaKeys.map((k) => [k, /At$/.test(k) ? '2026-01-02T03:04:05Z' : `${k} value`]));
  const comment = Object.fromEntries(commentKeys.map((k) => [k, k === 'id' ? '1' : `${k} value`]));
  const doc = { meta, comments: [comment], blocks: [{ inline: [{ content: 'noted' }, { content: '', commentId: '1' }] }] };
  const saved = await call('POST', '/api/doc/save', JSON.stringify(doc));
  assert.equal(saved.status, 200);
  writeFileSync(join(work, 'keys.docx'), saved.bytes);
  const back = JSON.parse((await call('GET', '/api/doc/local?path=' + encodeURIComponent(join(work, 'keys.docx')))).bytes.toString());
  assert.deepEqual(back.document.meta, meta);
  // The writer numbers comment ids its own way; the keys and texts stay.
  assert.deepEqual(Object.keys(back.document.comments[0]).sort(), [...commentKeys].sort());
  for (const k of commentKeys.filter((k) => k !== 'id')) assert.equal(back.document.comments[0][k], comment[k]);

  const pageText = async (pageNumber) => {
    const r = await call('POST', '/api/doc/export-pdf', JSON.stringify({ blocks: [{ inline: [{ content: 'x' }] }], pageNumber }));
    writeFileSync(join(work, 'pn.pdf'), r.bytes);
    return spawnSync('pdftotext', [join(work, 'pn.pdf'), '-'], { encoding: 'utf8' }).stdout;
  };
  assert.match(row('pageNumber'), /"enabled": true/);
  assert.doesNotMatch(await pageText({ format: '第 {n} 页' }), /第 ?1 ?页/);
  assert.match(await pageText({ enabled: true, format: '第 {n} 页' }), /第 ?1 ?页/);
  assert.match(await pageText({ enabled: true, format: '' }), /^x\n+1\n/);
});
