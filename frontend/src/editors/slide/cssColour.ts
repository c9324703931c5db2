// A typed colour read the way the browser reads CSS colours, in the
// "#rrggbb" form a file can hold: a 2-D context's fillStyle gives that form
// for every opaque colour it understands and keeps its old value for text it
// does not.

type StyleHolder = { fillStyle: string | CanvasGradient | CanvasPattern };

let holder: StyleHolder | null | undefined;

function context(): StyleHolder | null {
  if (holder === undefined) {
    try {
      holder = document.createElement('canvas').getContext('2d');
    } catch {
      holder = null;
    }
  }
  return holder ?? null;
}

const HEX6 = /^#[0-9a-f]{6}$/;

/** The text as "#rrggbb", or null when it is not an opaque colour. */
export function cssColourToHex(text: string, ctx: StyleHolder | null = context()): string | null {
  const value = String(text ?? '').trim();
  if (value === '') return null;
  if (!ctx) {
    // No canvas: only hex forms can be told apart.
    const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value);
    if (!m) return null;
    const h = m[1].toLowerCase();
    return '#' + (h.length === 3 ? h.replace(/./g, '$&$&') : h);
  }
  // Two different starting values: text the context rejects leaves each as it was.
  ctx.fillStyle = '#000000';
  ctx.fillStyle = value;
  const a = ctx.fillStyle;
  ctx.fillStyle = '#ffffff';
  ctx.fillStyle = value;
  const b = ctx.fillStyle;
  if (a !== b || typeof a !== 'string') return null;
  const hex = a.toLowerCase();
  // Translucent colours come back as rgba(): a slide background cannot hold them.
  return HEX6.test(hex) ? hex : null;
}

/** For tests: forget the cached context. */
export function resetColourContext(): void {
  holder = undefined;
}
