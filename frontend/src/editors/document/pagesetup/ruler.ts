// The ruler's geometry and its drag arithmetic, apart from the drawing.

export const EM_PX = 16;
export const CM_PX = 96 / 2.54;

export interface RulerIndents {
  indentLeft: number;
  indentRight: number;
  firstLine: number;
  hanging: number;
}

export type RulerHandle = keyof RulerIndents;

export interface RulerGeometry {
  width: number;
  marginLeft: number;
  marginRight: number;
}

export function rulerPositions(g: RulerGeometry, ind: RulerIndents) {
  const contentLeft = g.marginLeft;
  const contentRight = g.width - g.marginRight;
  const left = contentLeft + ind.indentLeft * EM_PX;
  return {
    contentLeft,
    contentRight,
    indentLeft: left,
    indentRight: contentRight - ind.indentRight * EM_PX,
    firstLine: left + ind.firstLine * EM_PX,
    hanging: left - ind.hanging * EM_PX,
  };
}

const round2 = (v: number) => Math.round(v * 100) / 100;

/**
 * The value a handle takes after a horizontal movement of `dx` px from its
 * start value. Left and right indents stay within the content width; first
 * line and hanging never go below 0 (a negative first line is no valid
 * paragraph value in a saved file).
 */
export function dragValue(handle: RulerHandle, start: number, dx: number, g: RulerGeometry): number {
  const em = dx / EM_PX;
  const maxEm = Math.max(0, (g.width - g.marginRight - g.marginLeft) / EM_PX);
  const clamp = (v: number, hi: number) => Math.min(hi, Math.max(0, v));
  switch (handle) {
    case 'indentLeft':
      return round2(clamp(start + em, maxEm));
    case 'indentRight':
      return round2(clamp(start - em, maxEm));
    case 'firstLine':
      return round2(Math.max(0, start + em));
    case 'hanging':
      return round2(Math.max(0, start - em));
  }
}

/** The centimetre ticks: x of each, and whether its number is drawn after it. */
export function rulerTicks(width: number): { x: number; label: number | null }[] {
  const out: { x: number; label: number | null }[] = [];
  const whole = Math.floor(width / CM_PX);
  for (let i = 0; i <= whole; i++) {
    const x = i * CM_PX;
    out.push({ x, label: i % 2 === 0 && x + CM_PX <= width ? i : null });
  }
  return out;
}
