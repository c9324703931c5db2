// Charts drawn once to a picture: the data text read as numbers, a bar, line
// or pie chart drawn on an off-screen 2-D canvas of 420 × 260 px, exported
// as PNG. The chart keeps no data afterwards.

export type ChartKind = 'bar' | 'line' | 'pie';

export const CHART_W = 420;
export const CHART_H = 260;
export const CHART_PALETTE: readonly string[] = Object.freeze([
  '#4f46e5', '#f59e0b', '#10b981', '#ef4444', '#3b82f6', '#8b5cf6', '#ec4899', '#14b8a6',
]);
export const CHART_DEFAULT_DATA = '12,28,40,65';

const MARGIN = 34;
const FONT = '11px sans-serif';

/** Numbers of the text split at runs of commas, full-width commas and white space; each piece read from its start. */
export function parseChartValues(text: string): number[] {
  return String(text ?? '')
    .split(/[,，\s]+/)
    .map((p) => parseFloat(p.trim()))
    .filter((v) => Number.isFinite(v));
}

/** The part of a 2-D context the chart uses (a recording stand-in in tests). */
export type ChartContext = Pick<
  CanvasRenderingContext2D,
  'fillStyle' | 'strokeStyle' | 'lineWidth' | 'font' | 'textAlign' | 'beginPath' | 'moveTo' | 'lineTo' | 'arc' | 'closePath' | 'fill' | 'stroke' | 'fillRect' | 'fillText'
>;

export function drawChart(ctx: ChartContext, kind: ChartKind, values: readonly number[]): void {
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, CHART_W, CHART_H);
  ctx.font = FONT;
  const max = Math.max(...values, 0.0001);
  const m = MARGIN;
  if (kind === 'pie') {
    const sum = values.reduce((a, b) => a + b, 0);
    const total = sum === 0 ? 1 : sum;
    const cx = CHART_W / 2;
    const cy = CHART_H / 2;
    const r = CHART_H / 2 - m;
    let a0 = -Math.PI / 2;
    values.forEach((v, i) => {
      const a1 = a0 + (v / total) * Math.PI * 2;
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.arc(cx, cy, r, a0, a1);
      ctx.closePath();
      ctx.fillStyle = CHART_PALETTE[i % CHART_PALETTE.length];
      ctx.fill();
      const mid = (a0 + a1) / 2;
      ctx.fillStyle = '#334155';
      ctx.textAlign = 'center';
      ctx.fillText(`${Math.round((v / total) * 100)}%`, cx + Math.cos(mid) * r * 0.65, cy + Math.sin(mid) * r * 0.65 + 4);
      a0 = a1;
    });
    return;
  }
  const plotW = CHART_W - 2 * m;
  const plotH = CHART_H - 1.6 * m;
  const top = 0.6 * m;
  const base = top + plotH;
  for (let g = 0; g <= 4; g++) {
    const y = top + (plotH * g) / 4;
    ctx.strokeStyle = '#e2e8f0';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(m, y);
    ctx.lineTo(m + plotW, y);
    ctx.stroke();
    ctx.fillStyle = '#475569';
    ctx.textAlign = 'right';
    ctx.fillText(String(Math.round(max * (1 - g / 4))), 28, y + 4);
  }
  const slot = plotW / values.length;
  const height = (v: number) => (plotH * v) / max;
  if (kind === 'bar') {
    values.forEach((v, i) => {
      ctx.fillStyle = CHART_PALETTE[i % CHART_PALETTE.length];
      ctx.fillRect(m + slot * i + 0.18 * slot, base - height(v), 0.64 * slot, height(v));
    });
    return;
  }
  const points = values.map((v, i) => [m + slot * i + slot / 2, base - height(v)] as const);
  ctx.strokeStyle = '#4f46e5';
  ctx.lineWidth = 2.5;
  for (let i = 1; i < points.length; i++) {
    ctx.beginPath();
    ctx.moveTo(points[i - 1][0], points[i - 1][1]);
    ctx.lineTo(points[i][0], points[i][1]);
    ctx.stroke();
  }
  points.forEach(([x, y], i) => {
    ctx.beginPath();
    ctx.arc(x, y, 4, 0, Math.PI * 2);
    ctx.fillStyle = CHART_PALETTE[i % CHART_PALETTE.length];
    ctx.fill();
  });
}

/** The chart as a PNG data URL, or null when the page cannot draw (no 2-D canvas). */
export function renderChart(kind: ChartKind, values: readonly number[]): string | null {
  try {
    const canvas = document.createElement('canvas');
    canvas.width = CHART_W;
    canvas.height = CHART_H;
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    drawChart(ctx, kind, values);
    const url = canvas.toDataURL('image/png');
    return url.startsWith('data:image/png') ? url : null;
  } catch {
    return null;
  }
}
