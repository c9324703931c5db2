// The horizontal ruler: margin bands, centimetre ticks and the four indent
// handles, which drag the current paragraph's indents.
import { useReducer, useRef, type PointerEvent as ReactPointerEvent } from 'react';
import { dragValue, rulerPositions, rulerTicks, type RulerHandle, type RulerIndents } from './ruler';

export interface RulerProps {
  width: number;
  marginLeft: number;
  marginRight: number;
  /** The current paragraph's indents, read from the editor whenever the ruler draws or a drag starts. */
  readIndents: () => RulerIndents;
  onChange: (change: Partial<RulerIndents>) => void;
}

const BAND = 'rgba(148,163,184,0.35)';
const TIPS: Record<RulerHandle, string> = { indentLeft: '左缩进', firstLine: '首行缩进', hanging: '悬挂缩进', indentRight: '右缩进' };

export function Ruler({ width, marginLeft, marginRight, readIndents, onChange }: RulerProps) {
  const g = { width, marginLeft, marginRight };
  // The editor's state, not the frame's last drawn formatting: that is drawn
  // again only after the drag's transactions, so a press right after a drag
  // would start from the old value and the handles would sit at the old place.
  const at = rulerPositions(g, readIndents());
  const drag = useRef<{ handle: RulerHandle; x: number; start: number } | null>(null);
  // Drawn again at once when a drag ends (a discrete event), so the handles stand where the paragraph's indents now are.
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  const down = (handle: RulerHandle) => (e: ReactPointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    e.stopPropagation();
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    drag.current = { handle, x: e.clientX, start: readIndents()[handle] };
  };
  const move = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    onChange({ [d.handle]: dragValue(d.handle, d.start, e.clientX - d.x, g) });
  };
  const up = (e: ReactPointerEvent<HTMLDivElement>) => {
    (e.currentTarget as HTMLElement).releasePointerCapture?.(e.pointerId);
    if (!drag.current) return;
    drag.current = null;
    redraw();
  };

  const handle = (name: RulerHandle, x: number, shape: 'square' | 'down' | 'up') => (
    <div
      key={name}
      title={TIPS[name]}
      data-testid={`ruler-${name}`}
      onPointerDown={down(name)}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      style={{ position: 'absolute', left: x, top: shape === 'down' ? 0 : shape === 'square' ? 15 : 9, width: 0, cursor: 'ew-resize', zIndex: 2 }}
    >
      <div
        style={
          shape === 'square'
            ? { position: 'absolute', left: -4, width: 8, height: 6, background: '#64748b' }
            : {
                position: 'absolute',
                left: -5,
                width: 0,
                height: 0,
                borderLeft: '5px solid transparent',
                borderRight: '5px solid transparent',
                [shape === 'down' ? 'borderTop' : 'borderBottom']: '6px solid #64748b',
              }
        }
      />
    </div>
  );

  return (
    <div className="qm-ruler" data-testid="doc-ruler" style={{ position: 'relative', width, height: 22, borderBottom: '1px solid var(--color-border)', userSelect: 'none', background: 'var(--color-bg)' }}>
      <div style={{ position: 'absolute', left: 0, top: 0, width: marginLeft, height: 22, background: BAND }} />
      <div style={{ position: 'absolute', right: 0, top: 0, width: marginRight, height: 22, background: BAND }} />
      {rulerTicks(width).map(({ x, label }) => (
        <div key={x}>
          <div style={{ position: 'absolute', left: x, bottom: 0, width: 1, height: 6, background: '#94a3b8' }} />
          {label !== null && <div style={{ position: 'absolute', left: x, width: 96 / 2.54, top: 2, textAlign: 'center', fontSize: 9, color: '#94a3b8' }}>{label}</div>}
        </div>
      ))}
      {handle('firstLine', at.firstLine, 'down')}
      {handle('hanging', at.hanging, 'up')}
      {handle('indentLeft', at.indentLeft, 'square')}
      {handle('indentRight', at.indentRight, 'up')}
    </div>
  );
}
