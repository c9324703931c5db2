// Figures from Chromium traces for the page benchmarks: percentiles, and the
// renderer main thread's work inside windows marked with performance.mark().

export const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

// Main-thread busy time inside each marked window of a trace: the union of
// the renderer main thread's timeline events (script, style, layout, paint).
const WORK = new Set(['EventDispatch', 'FunctionCall', 'TimerFire', 'FireAnimationFrame', 'RunMicrotasks', 'UpdateLayoutTree',
  'Layout', 'PrePaint', 'Paint', 'Layerize', 'Commit', 'HitTest', 'UpdateLayer']);
export function busyPerWindow(events, prefix) {
  // With several pages open, the renderer is the one that made the marks.
  const marked = events.find((e) => e.cat?.includes('blink.user_timing') && e.name.startsWith(prefix));
  const isMain = (e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain';
  const main = events.find((e) => isMain(e) && (!marked || e.pid === marked.pid)) ?? events.find(isMain);
  const spans = events
    .filter((e) => e.ph === 'X' && WORK.has(e.name) && e.pid === main?.pid && e.tid === main?.tid)
    .sort((a, b) => a.ts - b.ts);
  // Top-level events only (nested ones are inside them): wall time and the
  // thread's own CPU time, which other processes on the machine do not inflate.
  const top = [];
  for (const e of spans) {
    const last = top[top.length - 1];
    if (last && e.ts < last.ts + last.dur) continue;
    top.push(e);
  }
  const marks = new Map();
  for (const e of events) if (e.cat?.includes('blink.user_timing') && e.name.startsWith(prefix) && e.pid === main?.pid) marks.set(e.name, e.ts);
  const out = [];
  for (let i = 0; marks.has(`${prefix}start-${i}`); i++) {
    const a = marks.get(`${prefix}start-${i}`);
    const b = marks.get(`${prefix}end-${i}`);
    let wall = 0;
    let cpu = 0;
    for (const e of top) {
      const part = Math.max(0, Math.min(b, e.ts + e.dur) - Math.max(a, e.ts));
      wall += part;
      cpu += e.dur > 0 ? ((e.tdur ?? e.dur) * part) / e.dur : 0;
    }
    out.push({ wall: wall / 1000, cpu: cpu / 1000 });
  }
  return out;
}

// JavaScript samples of the CPU profile in a trace: inclusive time per
// function (name, file and line), over the samples whose time `keep` accepts.
export function inclusiveScript(events, pid, keep) {
  const nodes = new Map();
  const samples = [];
  const deltas = [];
  let t = 0;
  for (const e of events) {
    if (e.pid !== pid) continue;
    if (e.name === 'Profile') t = e.args.data.startTime;
    if (e.name === 'ProfileChunk') {
      const d = e.args.data;
      for (const nd of d.cpuProfile?.nodes ?? []) nodes.set(nd.id, nd);
      for (const s of d.cpuProfile?.samples ?? []) samples.push(s);
      for (const x of d.timeDeltas ?? []) deltas.push(x);
    }
  }
  for (const nd of nodes.values()) for (const c of nd.children ?? []) if (nodes.has(c)) nodes.get(c).parent = nd.id;
  const label = (nd) => `${nd.callFrame.functionName || '(anonymous)'} ${(nd.callFrame.url || '').split('/').pop()}:${nd.callFrame.lineNumber}`;
  const inclusive = new Map();
  for (let i = 0; i < samples.length; i++) {
    t += deltas[i];
    if (!keep(t)) continue;
    const dt = deltas[i + 1] ?? 0;
    const seen = new Set();
    for (let nd = nodes.get(samples[i]); nd; nd = nd.parent != null ? nodes.get(nd.parent) : null) {
      const k = label(nd);
      if (seen.has(k)) continue;
      seen.add(k);
      inclusive.set(k, (inclusive.get(k) ?? 0) + dt);
    }
  }
  return inclusive;
}
