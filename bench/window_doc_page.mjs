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
//   own time stamps, and the same over a plain box of the document's text
//   (the window's own floor); with `wheel`, each of the two is also scrolled
//   by the benchmark's X wheel clicks once the page asks for them;
// - "type": scrolls to the middle of the document, puts the caret at the end
//   of the first rendered paragraph with text in the lower two thirds of the
//   view, and times every key from its event's time
//   stamp to the end of the first painted frame after which no pass or check
//   is pending (a task queued from a frame's callbacks runs once that frame
//   has painted; in WebKit the next frame's callbacks may come first, and they
//   too begin after the paint).

export const TAG = 'WBENCH ';

/** The page code; `cfg` = { mode: 'paginate' | 'type', scroll, wheel, quietMs, minBlocks, armed }. */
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
  // Called in a frame's callbacks: resolves once that frame has painted, with
  // whether the next frame's callbacks have begun. A task queued from the
  // callbacks runs after the paint; WebKit may run the next frame first when
  // it is already due, and that frame's callbacks begin after the paint too.
  const afterPaint = () =>
    new Promise((r) => {
      let done = false;
      const end = (inNext) => {
        if (!done) r(inNext);
        done = true;
      };
      setTimeout(() => end(false));
      requestAnimationFrame(() => end(true));
    });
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
    let inNext = false;
    for (;;) {
      if (!inNext) await frame();
      const marks = performance.getEntriesByName('qm-doc-handover').filter((m) => m.startTime >= armedAt);
      const ed = editor();
      const inFrame = marks.length > 0 && !!ed && ed.childElementCount >= cfg.minBlocks;
      inNext = await afterPaint();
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
    let inNext = false;
    for (;;) {
      const stamp = inNext ? performance.now() : await frame();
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
      inNext = await afterPaint();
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
    // From the top to the end, 1 200 px a frame: the intervals between the frames' own stamps.
    const scrollDown = async (el) => {
      el.scrollTop = 0;
      await frame();
      await frame();
      const out = [];
      let prev = await frame();
      const began = prev;
      // At most two minutes: a build whose frames take seconds still reports.
      while (el.scrollTop + el.clientHeight < el.scrollHeight - 1 && prev - began < 120000) {
        el.scrollTop += 1200;
        const stamp = await frame();
        out.push(Math.round((stamp - prev) * 10) / 10);
        prev = stamp;
      }
      return { out, cut: el.scrollTop + el.clientHeight < el.scrollHeight - 1 };
    };
    // Scrolled by the benchmark's wheel clicks: the intervals between frames
    // from the first scroll up to the frame after the last one.
    const wheelFrames = (el, name) =>
      new Promise((resolve) => {
        el.scrollTop = 0;
        const gaps = [];
        let last = 0;
        let lastScroll = 0;
        const onScroll = () => (lastScroll = performance.now());
        el.addEventListener('scroll', onScroll);
        const tick = (now) => {
          if (lastScroll && last) gaps.push([now, Math.round((now - last) * 10) / 10]);
          last = now;
          if (!lastScroll || now - lastScroll <= 1000) return requestAnimationFrame(tick);
          el.removeEventListener('scroll', onScroll);
          const upTo = gaps.findIndex(([at]) => at > lastScroll);
          resolve({ gaps: gaps.slice(0, upTo < 0 ? gaps.length : upTo + 1).map(([, g]) => g), top: Math.round(el.scrollTop) });
        };
        requestAnimationFrame(() => requestAnimationFrame(tick));
        setTimeout(() => report('wheel-ready', { name }), 300);
      });
    const scroller = document.querySelector('[data-testid=doc-scroll]');
    const { out: intervals, cut } = await scrollDown(scroller);
    const wheel = cfg.wheel ? await wheelFrames(scroller, 'document') : null;
    // The window's own floor: the same scroll over a plain box of the document's
    // text as static paragraphs, page-wide, with no script or pagination behind
    // it, over the page hidden (painted on the CPU, a box over the page would
    // paint the page beneath it again).
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;z-index:99999';
    const sheet = document.createElement('div');
    sheet.style.cssText = 'width:794px;margin:24px auto;padding:96px;box-sizing:border-box;font:16px serif;line-height:1.5';
    // Far blocks stand in without their text: it is read from the editor's tree.
    const doc = editor().pmViewDesc?.node;
    const texts = [];
    if (doc) doc.descendants((n) => (n.isTextblock ? (texts.push(n.textContent), false) : true));
    for (const t of texts) {
      const d = document.createElement('div');
      d.textContent = t || '\u200b';
      d.style.marginBottom = '8px';
      sheet.appendChild(d);
    }
    box.appendChild(sheet);
    for (const el of document.body.children) el.style.visibility = 'hidden';
    document.body.appendChild(box);
    const { out: plain } = await scrollDown(box);
    const plainWheel = cfg.wheel ? await wheelFrames(box, 'plain') : null;
    report('scrolled', { intervals, cut, plain, wheel, plainWheel });
  }

  /** The paragraph with text nearest the middle of the document's scroll height, rendered (not standing in). */
  async function middleParagraph(ed) {
    const el = document.querySelector('[data-testid=doc-scroll]');
    el.scrollTop = Math.round(el.scrollHeight / 2 - el.clientHeight / 2);
    for (let tries = 0; tries < 300; tries++) {
      await frame();
      const box = el.getBoundingClientRect();
      for (const kid of ed.children) {
        if (kid.tagName !== 'P' || kid.classList.contains('pg-standin')) continue;
        const r = kid.getBoundingClientRect();
        if (r.top < box.top + box.height / 3 || r.bottom > box.bottom) continue;
        let text = null;
        const walker = document.createTreeWalker(kid, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.data.trim()) text = n;
        if (text) return { el: kid, text };
      }
    }
    throw new Error('no rendered paragraph in the middle of the document');
  }

  /** The index of the top-level block a rendered element shows (through the editor's view description). */
  function blockIndex(ed, el) {
    const doc = ed.pmViewDesc?.node;
    const node = el.pmViewDesc?.node;
    let at = -1;
    doc?.forEach((child, _off, i) => {
      if (child === node) at = i;
    });
    return at;
  }

  async function type(t) {
    const ed = editor();
    const { el, text } = await middleParagraph(ed);
    const at = blockIndex(ed, el);
    let n = 0;
    window.addEventListener(
      'keydown',
      (e) => {
        const stamp = e.timeStamp;
        const got = performance.now();
        const k = n++;
        // In a frame's callbacks: once it has painted, done unless a pass or check is pending.
        const inFrame = () =>
          afterPaint().then((inNext) => {
            if (window.__pgStats && window.__pgStats.pending) return inNext ? inFrame() : requestAnimationFrame(inFrame);
            const end = performance.now();
            report('key', { n: k, ms: Math.round((end - stamp) * 10) / 10, lag: Math.round((got - stamp) * 10) / 10, end: Math.round(wall(end) * 10) / 10, sinceShown: Math.round(stamp - t.shown) });
          });
        requestAnimationFrame(inFrame);
      },
      true,
    );
    ed.focus();
    window.getSelection().collapse(text, text.length);
    report('shown', { at: Math.round(wall(t.shown)), handover: Math.round(t.shown - t.handover), block: at, blocks: ed.pmViewDesc?.node?.childCount ?? -1, caretReady: Math.round(performance.now() - t.shown) });
    // Which page the caret's block lands on, once the engine has placed it.
    const later = () =>
      setTimeout(() => {
        const s = window.__pgStats;
        if (s && !s.pending && at >= 0 && s.blockPages.length > at) report('caret', { page: s.blockPages[at] + 1, pages: s.pageCount });
        else later();
      }, 500);
    later();
  }

  async function run() {
    const t = await shownDocument(performance.now());
    if (cfg.mode === 'type') await type(t);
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
