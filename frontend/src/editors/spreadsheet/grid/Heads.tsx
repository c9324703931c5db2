// The column and row headings, memoised on plain props: a scroll that brings
// rows in draws only their headings, and the others are left alone.
import { memo, type CSSProperties, type ReactNode, type PointerEvent as ReactPointerEvent } from 'react';
import { colName } from '../model/a1';

export const HEAD_STYLE: CSSProperties = {
  position: 'absolute', boxSizing: 'border-box', display: 'flex', alignItems: 'center', justifyContent: 'center',
  fontSize: 12, color: 'var(--color-text-secondary)', background: 'var(--color-bg-alt)',
  borderRight: '1px solid var(--color-border)', borderBottom: '1px solid var(--color-border)', userSelect: 'none',
};

const tinted = (tint: string | undefined) => (tint ? `linear-gradient(${tint},${tint})` : undefined);

export interface ColHeadProps {
  c: number;
  x: number;
  w: number;
  h: number;
  tint: string | undefined;
  marks: ReactNode;
  gripTitle: string;
  onGrip: (e: ReactPointerEvent, c: number) => void;
}

export const ColHead = memo(function ColHead({ c, x, w, h, tint, marks, gripTitle, onGrip }: ColHeadProps) {
  return (
    <div data-col-head={c} style={{ ...HEAD_STYLE, left: x, top: 0, width: w, height: h, backgroundImage: tinted(tint) }}>
      {marks}
      {colName(c)}
      <div
        data-testid="col-grip"
        title={gripTitle}
        onPointerDown={(e) => onGrip(e, c)}
        style={{ position: 'absolute', right: -3, top: 0, width: 6, height: '100%', cursor: 'col-resize', zIndex: 2 }}
      />
    </div>
  );
});

export interface RowHeadProps {
  r: number;
  top: number;
  w: number;
  h: number;
  tint: string | undefined;
  marks: ReactNode;
}

export const RowHead = memo(function RowHead({ r, top, w, h, tint, marks }: RowHeadProps) {
  return (
    <div data-row-head={r} style={{ ...HEAD_STYLE, left: 0, top, width: w, height: h, backgroundImage: tinted(tint) }}>
      {marks}
      {r + 1}
    </div>
  );
});
