// Chart drawings as plain shapes: the geometry of bar, line, area, pie,
// doughnut and scatter charts in a 280 × 160 box.
export const CHART_W = 280;
export const CHART_H = 160;
export const CHART_PAD = 24;
export const CHART_COLORS = ['#4f46e5', '#06b6d4', '#10b981', '#f59e0b', '#ef4444', '#8b5cf6', '#ec4899', '#6366f1'];
export const CHART_TYPES = [
  ['bar', 'sheet.chart.bar'], ['line', 'sheet.chart.line'], ['pie', 'sheet.chart.pie'],
  ['scatter', 'sheet.chart.scatter'], ['area', 'sheet.chart.area'], ['doughnut', 'sheet.chart.donut'],
] as const;

export interface SheetChart {
  id: number;
  type: string;
  data: number[];
  labels: string[];
  title: string;
}

export type Shape =
  | { kind: 'rect'; x: number; y: number; w: number; h: number; fill: string; rx: number }
  | { kind: 'text'; x: number; y: number; text: string }
  | { kind: 'axis'; x1: number; y1: number; x2: number; y2: number }
  | { kind: 'polyline'; points: Array<[number, number]>; stroke: string }
  | { kind: 'polygon'; points: Array<[number, number]>; fill: string; opacity: number }
  | { kind: 'dot'; x: number; y: number; r: number; fill: string }
  | { kind: 'slice'; d: string; fill: string };

const color = (i: number) => CHART_COLORS[i % CHART_COLORS.length];

export function chartShapes(type: string, data: readonly number[], labels: readonly string[]): Shape[] {
  const pad = CHART_PAD;
  const n = data.length;
  if (n === 0) return [];
  let max = 1;
  let min = 0;
  for (const v of data) {
    if (v > max) max = v;
    if (v < min) min = v;
  }
  const range = max - min || 1;
  const plotH = CHART_H - 2 * pad;
  const plotW = CHART_W - 2 * pad;
  const base = CHART_H - pad;
  const axis: Shape = { kind: 'axis', x1: pad, y1: base, x2: CHART_W - pad, y2: base };
  const point = (v: number, i: number): [number, number] => [
    n === 1 ? pad : pad + (i / (n - 1)) * plotW,
    base - ((v - min) / range) * plotH,
  ];
  switch (type) {
    case 'bar': {
      const slot = plotW / n;
      const out: Shape[] = [];
      data.forEach((v, i) => {
        const h = Math.max(1, ((v - min) / range) * plotH);
        const x = pad + i * slot + 0.15 * slot;
        out.push({ kind: 'rect', x, y: base - h, w: 0.7 * slot, h, fill: color(i), rx: 2 });
        out.push({ kind: 'text', x: x + 0.35 * slot, y: base + 12, text: labels[i] ?? '' });
      });
      out.push(axis);
      return out;
    }
    case 'line':
    case 'area': {
      const pts = data.map(point);
      const out: Shape[] = [];
      if (type === 'area') {
        out.push({ kind: 'polygon', points: [[pad, base], ...pts, [CHART_W - pad, base]], fill: color(0), opacity: 0.2 });
      }
      out.push({ kind: 'polyline', points: pts, stroke: color(0) });
      for (const [x, y] of pts) out.push({ kind: 'dot', x, y, r: 3, fill: color(0) });
      out.push(axis);
      return out;
    }
    case 'scatter': {
      const out: Shape[] = data.map((v, i) => {
        const [x, y] = point(v, i);
        return { kind: 'dot', x, y, r: 4, fill: color(i) };
      });
      out.push(axis, { kind: 'axis', x1: pad, y1: pad, x2: pad, y2: base });
      return out;
    }
    case 'pie':
    case 'doughnut': {
      const total = data.reduce((a, b) => a + b, 0) || 1;
      const cx = 140, cy = 80, R = 60, r0 = type === 'doughnut' ? 30 : 0;
      const at = (a: number, rad: number) => `${cx + rad * Math.sin(a)} ${cy - rad * Math.cos(a)}`;
      let a0 = 0;
      return data.map((v, i) => {
        const frac = v / total;
        const a1 = a0 + frac * 2 * Math.PI;
        const large = frac > 0.5 ? 1 : 0;
        const d = r0 > 0
          ? `M ${at(a0, R)} A ${R} ${R} 0 ${large} 1 ${at(a1, R)} L ${at(a1, r0)} A ${r0} ${r0} 0 ${large} 0 ${at(a0, r0)} Z`
          : `M ${cx} ${cy} L ${at(a0, R)} A ${R} ${R} 0 ${large} 1 ${at(a1, R)} Z`;
        a0 = a1;
        return { kind: 'slice', d, fill: color(i) };
      });
    }
    default:
      return [];
  }
}
