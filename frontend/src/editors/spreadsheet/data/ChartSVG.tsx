// A chart drawn from its shapes.
import { CHART_H, CHART_W, chartShapes } from './chart';

export function ChartSVG({ type, data, labels }: { type: string; data: number[]; labels: string[] }) {
  const shapes = chartShapes(type, data, labels);
  return (
    <svg width={CHART_W} height={CHART_H} viewBox={`0 0 ${CHART_W} ${CHART_H}`} data-testid="chart-svg" data-type={type}>
      {shapes.map((s, i) => {
        switch (s.kind) {
          case 'rect':
            return <rect key={i} x={s.x} y={s.y} width={s.w} height={s.h} fill={s.fill} rx={s.rx} data-bar={i} />;
          case 'text':
            return <text key={i} x={s.x} y={s.y} fontSize={9} textAnchor="middle" fill="var(--color-text-secondary)">{s.text}</text>;
          case 'axis':
            return <line key={i} x1={s.x1} y1={s.y1} x2={s.x2} y2={s.y2} stroke="var(--color-border)" />;
          case 'polyline':
            return <polyline key={i} points={s.points.map((p) => p.join(',')).join(' ')} fill="none" stroke={s.stroke} strokeWidth={2} />;
          case 'polygon':
            return <polygon key={i} points={s.points.map((p) => p.join(',')).join(' ')} fill={s.fill} opacity={s.opacity} />;
          case 'dot':
            return <circle key={i} cx={s.x} cy={s.y} r={s.r} fill={s.fill} />;
          case 'slice':
            return <path key={i} d={s.d} fill={s.fill} stroke="#fff" strokeWidth={1} />;
        }
      })}
    </svg>
  );
}
