// The page side of bench/window_doc_bench.mjs: one script that runs in the
// real window's page (QUILLMERE_TEST_SCRIPT) and, unchanged, in Chromium's
// testbed page, and reports through the bound LogError as "WBENCH {json}"
// lines. Once armed it waits for the editor's hand-over mark of a document
// (`qm-doc-handover`) and for the first painted frame that shows it, then:
// - "paginate": notes every decoration set the engine shows (its breaks: the
//   positions of block breaks, line-break widgets and row translations) until
//   the engine has been quiet for a while, and reports when the first set
//   with every break where the last one has it was shown, with the busy gaps
//   between frames; then, with `scroll`, scrolls from the first page to the
//   last, 1 200 px a frame, and reports the intervals between the frames'
//   own time stamps;
// - "type": puts the caret at the end of the first paragraph with text from
//   the middle top-level block on, and times every key from its event's time
//   stamp to the end of the first painted frame after which no pass or check
//   is pending (a task queued from a frame's callbacks runs once that frame
//   has painted).

export const TAG = 'WBENCH ';

/** The page code; `cfg` = { mode: 'paginate' | 'type', scroll, quietMs, minBlocks, armed }. */
function probe(cfg) {
  const report = (kind, o) => {
    try {
      window.host.App.LogError('WBENCH ' + JSON.stringify({ kind, ...o }));
    } catch (e) {
      /* no bridge: nothing reported */
    }
  };
  const wall = (t) => performance.timeOrigin + t;
  const editor = () => document.querySelector('[data-testid=document-host] .ProseMirror');
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const afterPaint = () => new Promise((r) => setTimeout(r));
  // The breaks of a set's signature ("from:to:style" sorted, "|" between):
  // where each one is and of which kind, without its amount.
  const breaksOf = (sig) =>
    sig
      .split('|')
      .map((e) => {
        const a = e.indexOf(':');
        const b = e.indexOf(':', a + 1);
        const style = e.slice(b + 1);
        const kind = e.slice(0, a) === e.slice(a + 1, b) ? 'w' : /translateY/.test(style) ? 'r' : /margin-top/.test(style) ? 'b' : '';
        return kind ? `${e.slice(0, b)}${kind}` : '';
      })
      .filter(Boolean)
      .join('|');

  async function shownDocument(armedAt) {
    for (;;) {
      await frame();
      const marks = performance.getEntriesByName('qm-doc-handover').filter((m) => m.startTime >= armedAt);
      const ed = editor();
      const inFrame = marks.length > 0 && !!ed && ed.childElementCount >= cfg.minBlocks;
      await afterPaint();
      if (inFrame) return { handover: marks[marks.length - 1].startTime, shown: performance.now() };
    }
  }

  async function paginate(t) {
    const sets = [];
    const gaps = [];
    let stats = null;
    let lastD = -1;
    let last = performance.now();
    let quietSince = last;
    for (;;) {
      const stamp = await frame();
      const s = window.__pgStats;
      let changed = null;
      if (s && s !== stats) {
        stats = s;
        lastD = -1;
      }
      if (s && s.dispatches !== lastD) {
        lastD = s.dispatches;
        changed = { pass: s.lastDispatchAt ?? s.lastPassAt, frame: stamp, breaks: breaksOf(s.signature), pages: s.pageCount };
      }
      const pending = !s || s.pending || s.confirming;
      await afterPaint();
      const now = performance.now();
      if (now - last > 80) gaps.push([Math.round(last - t.handover), Math.round(now - last)]);
      if (now - last > 80 || pending || changed) quietSince = now;
      last = now;
      if (changed) sets.push({ ...changed, painted: now });
      if (sets.length && now - quietSince > cfg.quietMs) break;
    }
    const final = sets[sets.length - 1];
    const same = (x) => x.breaks === final.breaks && x.pages === final.pages;
    const first = sets.findIndex(same);
    let stable = sets.length - 1;
    while (stable > 0 && same(sets[stable - 1])) stable--;
    const rel = (x) => Math.round(x - t.handover);
    report('paginated', {
      shown: rel(t.shown),
      pages: final.pages,
      breaks: final.breaks ? final.breaks.split('|').length : 0,
      sets: sets.length,
      firstSet: { pass: rel(sets[0].pass), painted: rel(sets[0].painted) },
      firstRight: { pass: rel(sets[first].pass), frame: rel(sets[first].frame), painted: rel(sets[first].painted) },
      rightFromThen: { pass: rel(sets[stable].pass), painted: rel(sets[stable].painted) },
      settled: rel(quietSince),
      passes: stats.passes,
      checks: stats.checks,
      gaps: gaps.filter(([at]) => at >= rel(t.shown) - 1),
      standIns: document.querySelectorAll('.pg-standin').length,
    });
    if (!cfg.scroll) return;
    const el = document.querySelector('[data-testid=doc-scroll]');
    el.scrollTop = 0;
    await frame();
    await frame();
    const intervals = [];
    let prev = await frame();
    while (el.scrollTop + el.clientHeight < el.scrollHeight - 1) {
      el.scrollTop += 1200;
      const stamp = await frame();
      intervals.push(Math.round((stamp - prev) * 10) / 10);
      prev = stamp;
    }
    report('scrolled', { intervals });
  }

  function type(t) {
    const ed = editor();
    const kids = ed.children;
    let at = -1;
    let text = null;
    for (let i = Math.floor(kids.length / 2); i < kids.length && !text; i++) {
      if (kids[i].tagName !== 'P') continue;
      const walker = document.createTreeWalker(kids[i], NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.data.trim()) text = n;
      at = i;
    }
    let n = 0;
    window.addEventListener(
      'keydown',
      (e) => {
        const stamp = e.timeStamp;
        const got = performance.now();
        const k = n++;
        const loop = () =>
          requestAnimationFrame(() =>
            setTimeout(() => {
              if (window.__pgStats && window.__pgStats.pending) return loop();
              const end = performance.now();
              report('key', { n: k, ms: Math.round((end - stamp) * 10) / 10, lag: Math.round((got - stamp) * 10) / 10, end: Math.round(wall(end)), sinceShown: Math.round(stamp - t.shown) });
            }),
          );
        loop();
      },
      true,
    );
    ed.focus();
    window.getSelection().collapse(text, text.length);
    kids[at].scrollIntoView({ block: 'center' });
    report('shown', { at: Math.round(wall(t.shown)), handover: Math.round(t.shown - t.handover), block: at, blocks: kids.length });
    // Which page the caret's block lands on, once the engine has placed it.
    const later = () =>
      setTimeout(() => {
        const s = window.__pgStats;
        if (s && !s.pending && s.blockPages.length === kids.length) report('caret', { page: s.blockPages[at] + 1, pages: s.pageCount });
        else later();
      }, 500);
    later();
  }

  async function run() {
    const t = await shownDocument(performance.now());
    if (cfg.mode === 'type') type(t);
    else await paginate(t);
  }
  window.__wbenchArm = run;
  if (cfg.armed) run();
}

/** The probe as page code for `cfg`. */
export const probeScript = (cfg) => `(${probe.toString()})(${JSON.stringify(cfg)});`;

/** The WBENCH records of `kind` in the lines of a page log. */
export const records = (lines, kind) =>
  lines
    .filter((l) => l.startsWith(TAG))
    .map((l) => JSON.parse(l.slice(TAG.length)))
    .filter((r) => r.kind === kind);
