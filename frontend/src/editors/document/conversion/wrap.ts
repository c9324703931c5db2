// Picture wrap modes. The editor keeps `wrapMode`, `float` and `wrap`; the
// model keeps one `float` in the .docx writer's words.

export const WRAP_MODES = ['inline', 'left', 'right', 'topBottom', 'behind', 'front'] as const;
export type WrapMode = (typeof WRAP_MODES)[number];

const ANCHORED = new Set(['left', 'right', 'topBottom', 'behind', 'front']);

/** The picture attributes a wrap mode sets (the wrap-mode command uses the same map). */
export function wrapAttrs(mode: WrapMode): { wrapMode: WrapMode; float: string; wrap: boolean } {
  const float = mode === 'left' ? 'left' : mode === 'right' ? 'right' : mode === 'topBottom' ? 'center' : '';
  return { wrapMode: mode, float, wrap: mode !== 'behind' && mode !== 'front' };
}

/** The mode a picture shows: its `wrapMode`, else "left" or "right" from `float`, else inline. */
export function effectiveWrapMode(attrs: { wrapMode?: unknown; float?: unknown }): WrapMode {
  if (typeof attrs.wrapMode === 'string' && (WRAP_MODES as readonly string[]).includes(attrs.wrapMode)) return attrs.wrapMode as WrapMode;
  return attrs.float === 'left' || attrs.float === 'right' ? attrs.float : 'inline';
}

/** A model `float` as picture attributes: a wrap mode gives its full set, anything else stays as it is. */
export function floatToAttrs(float: unknown): { wrapMode: string; float: string; wrap: boolean } {
  const f = typeof float === 'string' ? float : '';
  return ANCHORED.has(f) ? wrapAttrs(f as WrapMode) : { wrapMode: '', float: f, wrap: true };
}

/** The model `float` of a picture node. */
export function attrsToFloat(attrs: { wrapMode?: unknown; float?: unknown }): string {
  const mode = attrs.wrapMode;
  if (typeof mode === 'string' && ANCHORED.has(mode)) return mode;
  if (mode === 'inline') return '';
  return typeof attrs.float === 'string' ? attrs.float : '';
}
