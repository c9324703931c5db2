// The text of a shape: its runs when a paragraph has some (each paragraph
// with the shape's bullet or number), else its lines with bullets or
// numbers, else the plain text.
import type { CSSProperties } from 'react';
import type { ItemPara, ItemRun, ShapeItem } from './model';
import { hasRuns } from './draw';

const PARA_ALIGN: Record<string, CSSProperties['textAlign']> = { l: 'left', c: 'center', r: 'right' };

function runStyle(r: ItemRun, minPx: number): CSSProperties {
  const style: CSSProperties = {};
  if (r.color) style.color = r.color;
  if (typeof r.fontSize === 'number') style.fontSize = Math.max(minPx, r.fontSize);
  if (r.bold) style.fontWeight = 700;
  if (r.italic) style.fontStyle = 'italic';
  if (r.underline) style.textDecoration = 'underline';
  if (r.font) style.fontFamily = r.font;
  return style;
}

/** A list mark takes its paragraph's first run's colour and size. */
function markStyle(r: ItemRun, minPx: number): CSSProperties {
  const style: CSSProperties = {};
  if (r.color) style.color = r.color;
  if (typeof r.fontSize === 'number') style.fontSize = Math.max(minPx, r.fontSize);
  return style;
}

export interface ShapeTextProps {
  shape: ShapeItem;
  /** Smallest run size in pixels: 8 on the canvas and in the show, 4 in thumbnails. */
  minRunPx: number;
  style?: CSSProperties;
}

/** The mark before a list paragraph: a bullet, or its number among the paragraphs that hold text. */
function listMark(shape: ShapeItem, number: number): string | null {
  if (shape.bullet) return '•';
  if (shape.numbered) return `${number}.`;
  return null;
}

const blank = (p: ItemPara) => p.runs.every((r) => r.text.trim() === '');

export function ShapeText({ shape, minRunPx, style }: ShapeTextProps) {
  const block: CSSProperties = { pointerEvents: 'none', whiteSpace: 'pre-wrap', overflowWrap: 'break-word', ...style };
  if (hasRuns(shape)) {
    let number = 0;
    return (
      <div style={block} data-testid="shape-text">
        {shape.paras!.map((p, i) => {
          // A paragraph that sets no alignment is saved without one: left.
          const align = (p.align && PARA_ALIGN[p.align]) || 'left';
          const mark = blank(p) ? null : listMark(shape, ++number);
          const first = p.runs[0];
          return (
            <div key={i} style={{ width: '100%', textAlign: align }}>
              {mark !== null && (
                <span data-testid="para-mark" style={{ ...(first ? markStyle(first, minRunPx) : {}), marginRight: 6 }}>
                  {mark}
                </span>
              )}
              {p.runs.length === 0 ? (
                <span>{'\u200b'}</span>
              ) : (
                p.runs.map((r, j) => (
                  <span key={j} style={runStyle(r, minRunPx)}>
                    {r.text}
                  </span>
                ))
              )}
            </div>
          );
        })}
      </div>
    );
  }
  const lines = shape.text.split('\n');
  if (shape.bullet || shape.numbered) {
    return (
      <div style={block} data-testid="shape-text">
        {lines.map((line, i) => (
          <div key={i} style={{ display: 'flex', gap: 6 }}>
            <span>{shape.bullet ? '•' : `${i + 1}.`}</span>
            <span>{line === '' ? ' ' : line}</span>
          </div>
        ))}
      </div>
    );
  }
  return (
    <div style={block} data-testid="shape-text">
      {shape.text}
    </div>
  );
}
