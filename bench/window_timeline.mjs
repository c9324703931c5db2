// Where the real window's time goes between starting the host with a .docx
// and the end of the first pagination (the whole-process side of
// bench/editor_pagination.mjs, which reports only its end). A page script
// run after the bridge notes, from the host's start: the page's time origin,
// the editor's first appearance, the first pass's start and end, the first
// frame after it, when the window has settled (what follows the first
// pagination: the sheets drawn, the footnotes put on their pages, far blocks
// standing in), and every gap of more than 80 ms between frames (a busy
// main thread: script, style, layout or paint).
// Needs the built host (`scripts/build`), an X display and a .docx
// (bench/make_big_docx.sh 300 makes the benchmark's).
// Run: xvfb-run -a node bench/window_timeline.mjs big.docx [runs]
// QM_HOST_EXE=<other checkout>/build/quillmere times another build.
import { rmSync } from 'node:fs';
import { makeProfile, readText, startHost, stopHost, waitFor } from '../frontend/e2e/lib/host.mjs';

const file = process.argv[2];
const RUNS = Number(process.argv[3] ?? 2);
if (!file) throw new Error('usage: window_timeline.mjs file.docx [runs]');

const probe = `(() => {
  const at = (t) => Math.round(performance.timeOrigin + t);
  const out = { origin: Math.round(performance.timeOrigin), script: Date.now(), gaps: [] };
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    const busy = now - last > 80;
    if (busy) out.gaps.push([at(last), Math.round(now - last)]);
    last = now;
    const ed = document.querySelector('.ProseMirror');
    if (ed && !out.editor) out.editor = [Date.now(), ed.childElementCount];
    const s = window.__pgStats;
    if (!out.frame && s && s.passes > 0 && s.pageCount > 1) {
      Object.assign(out, { passEnd: at(s.lastPassAt), passMs: Math.round(s.lastPassMs), frame: Date.now(), pages: s.pageCount });
      out.quietFrom = Date.now();
    }
    if (out.frame && busy) out.quietFrom = Date.now();
    // Settled: two seconds of frames without a busy gap, nothing pending in the engine.
    if (out.frame && s && s.pending) out.quietFrom = Date.now();
    if (out.frame && Date.now() - out.quietFrom >= 2000) {
      out.settled = out.quietFrom;
      out.standIns = document.querySelectorAll('.pg-standin').length;
      window.host.App.LogError('TIMELINE ' + JSON.stringify(out));
    } else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
})();`;

const profile = makeProfile();
for (let run = 1; run <= RUNS; run++) {
  rmSync(profile.pageLog, { force: true });
  const t0 = Date.now();
  const host = startHost(profile, { args: ['--new-window', file], script: probe });
  const line = await waitFor(() => readText(profile.pageLog).split('\n').find((l) => l.startsWith('TIMELINE ')) || (host.exit && 'exit'), 'the paginated window', 600000);
  await stopHost(host);
  if (line === 'exit') throw new Error(`the host ended: ${host.stderr}`);
  const o = JSON.parse(line.slice('TIMELINE '.length));
  const s = (t) => `${((t - t0) / 1000).toFixed(2)} s`;
  console.log(`run ${run} (first warms the profile): ${o.pages} pages`);
  console.log(`  page time origin ${s(o.origin)}, page script ${s(o.script)}`);
  console.log(`  editor first seen in a frame ${s(o.editor[0])} (${o.editor[1]} top-level elements)`);
  console.log(`  first pass ${s(o.passEnd - o.passMs)} to ${s(o.passEnd)} (${o.passMs} ms), next frame ${s(o.frame)}`);
  console.log(`  settled (the last busy gap over, then 2 s of frames without one and nothing pending) ${s(o.settled)}, ${o.standIns} blocks standing in`);
  console.log(`  busy gaps between frames: ${o.gaps.map(([a, d]) => `${s(a)} +${(d / 1000).toFixed(2)} s`).join(', ')}`);
}
rmSync(profile.root, { recursive: true, force: true });
