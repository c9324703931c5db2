// A file's own date or time format code drawn for a day count, as the
// program that wrote the file shows it: the code a cell keeps where its token
// is only "date" ("[$-409]mmmm d, yyyy;@", "h:mm AM/PM", "[h]:mm:ss").
// Sections, quoted and escaped text, locale and currency marks, colours,
// elapsed hours, minutes and seconds, AM/PM and fractions of a second are
// read; a code with anything else (conditions, era years, text placeholders)
// is not drawn here, and the caller shows the cell's value as it is.
import { MONTHS, MONTH_NAMES, keptBy, serialParts, type SerialParts } from './numfmt';

const DAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

type Piece =
  | { k: 'text'; text: string }
  | { k: 'y' | 'mon' | 'min' | 'd' | 'h' | 's'; n: number; elapsed?: boolean }
  | { k: 'frac'; n: number }
  | { k: 'ampm'; am: string; pm: string };

interface Code {
  pieces: Piece[];
  /** Decimals of the seconds shown, or -1 when no seconds are. */
  secondDecimals: number;
  twelveHour: boolean;
}

const COLOURS = /^(black|blue|cyan|green|magenta|red|white|yellow|colou?r\s*\d+)$/i;
const ELAPSED = /^(h+|m+|s+)$/i;

/** The first section of the code (outside quotes, escapes and brackets). */
function firstSection(code: string): string {
  for (let i = 0; i < code.length; i++) {
    const c = code[i];
    if (c === '"') {
      const close = code.indexOf('"', i + 1);
      if (close < 0) return code;
      i = close;
    } else if (c === '\\') i++;
    else if (c === '[') {
      const close = code.indexOf(']', i);
      if (close < 0) return code;
      i = close;
    } else if (c === ';') return code.slice(0, i);
  }
  return code;
}

function compileCode(code: string): Code | null {
  const sec = firstSection(code);
  const pieces: Piece[] = [];
  const text = (t: string) => {
    const last = pieces[pieces.length - 1];
    if (last?.k === 'text') last.text += t;
    else pieces.push({ k: 'text', text: t });
  };
  let secondDecimals = -1;
  let twelveHour = false;
  for (let i = 0; i < sec.length; ) {
    const c = sec[i];
    const lower = c.toLowerCase();
    if (c === '"') {
      const close = sec.indexOf('"', i + 1);
      if (close < 0) return null;
      text(sec.slice(i + 1, close));
      i = close + 1;
    } else if (c === '\\') {
      text(sec[i + 1] ?? '');
      i += 2;
    } else if (c === '_') {
      text(' ');
      i += 2;
    } else if (c === '*') {
      i += 2;
    } else if (c === '[') {
      const close = sec.indexOf(']', i);
      if (close < 0) return null;
      const inner = sec.slice(i + 1, close);
      if (ELAPSED.test(inner)) {
        const f = inner[0].toLowerCase();
        pieces.push({ k: f === 'm' ? 'min' : (f as 'h' | 's'), n: inner.length, elapsed: true });
        if (f === 's') secondDecimals = Math.max(secondDecimals, 0);
      } else if (inner.startsWith('$')) {
        // A currency or locale mark: its symbol, before the locale's number.
        const dash = inner.indexOf('-');
        text(dash < 0 ? inner.slice(1) : inner.slice(1, dash));
      } else if (!COLOURS.test(inner)) return null;
      i = close + 1;
    } else if (/^am\/pm/i.test(sec.slice(i, i + 5))) {
      pieces.push({ k: 'ampm', am: sec.slice(i, i + 2), pm: sec.slice(i + 3, i + 5) });
      twelveHour = true;
      i += 5;
    } else if (/^a\/p/i.test(sec.slice(i, i + 3))) {
      pieces.push({ k: 'ampm', am: sec[i], pm: sec[i + 2] });
      twelveHour = true;
      i += 3;
    } else if ('ymdhs'.includes(lower)) {
      let j = i;
      while (j < sec.length && sec[j].toLowerCase() === lower) j++;
      const n = j - i;
      if (lower === 'y') pieces.push({ k: 'y', n });
      else if (lower === 'm') pieces.push({ k: 'mon', n });
      else pieces.push({ k: lower as 'd' | 'h' | 's', n });
      if (lower === 's') {
        let z = j + 1;
        if (sec[j] === '.' && sec[z] === '0') {
          while (sec[z] === '0') z++;
          pieces.push({ k: 'frac', n: Math.min(z - j - 1, 3) });
          secondDecimals = Math.max(secondDecimals, Math.min(z - j - 1, 3));
          j = z;
        } else secondDecimals = Math.max(secondDecimals, 0);
      }
      i = j;
    } else if (/[a-z0-9@]/i.test(c)) {
      return null;
    } else {
      text(c);
      i++;
    }
  }
  // "m" and "mm" are minutes after an hour or before a second, else months.
  const fields = pieces.filter((p) => p.k !== 'text' && p.k !== 'frac' && p.k !== 'ampm');
  fields.forEach((p, at) => {
    if (p.k !== 'mon' || p.n > 2) return;
    const before = fields[at - 1];
    const next = fields[at + 1];
    if (before?.k === 'h' || next?.k === 's') (p as { k: string }).k = 'min';
  });
  if (fields.length === 0) return null;
  return { pieces, secondDecimals, twelveHour };
}

const codeOf = keptBy(compileCode, 256);

const pad = (v: number, n: number) => String(v).padStart(n, '0');

/** The day count drawn with the code; undefined when the code has what this does not draw, or the count is negative. */
export function formatDateCode(serial: number, code: string): string | undefined {
  const c = codeOf(code);
  if (!c || !(serial >= 0) || !Number.isFinite(serial)) return undefined;
  // Shown seconds round to their decimals; without seconds the time is cut, as the fields show it.
  const unit = c.secondDecimals < 0 ? 0 : 10 ** -c.secondDecimals / 86_400;
  const n = unit > 0 ? Math.round(serial / unit) * unit : serial;
  const p: SerialParts = serialParts(n);
  const totalMs = Math.round(n * 86_400_000);
  let out = '';
  for (const piece of c.pieces) {
    switch (piece.k) {
      case 'text': out += piece.text; break;
      case 'y': out += piece.n <= 2 ? pad(p.y % 100, 2) : pad(p.y, 4); break;
      case 'mon':
        out += piece.n === 1 ? String(p.mo + 1) : piece.n === 2 ? pad(p.mo + 1, 2)
          : piece.n === 3 ? MONTHS[p.mo] : piece.n === 4 ? MONTH_NAMES[p.mo] : MONTH_NAMES[p.mo][0];
        break;
      case 'd':
        out += piece.n === 1 ? String(p.d) : piece.n === 2 ? pad(p.d, 2) : piece.n === 3 ? DAYS[p.wd].slice(0, 3) : DAYS[p.wd];
        break;
      case 'h': {
        const h = piece.elapsed ? Math.floor(totalMs / 3_600_000) : c.twelveHour ? p.h % 12 || 12 : p.h;
        out += pad(h, Math.min(piece.n, 2));
        break;
      }
      case 'min': out += pad(piece.elapsed ? Math.floor(totalMs / 60_000) : p.mi, Math.min(piece.n, 2)); break;
      case 's': out += pad(piece.elapsed ? Math.floor(totalMs / 1000) : p.s, Math.min(piece.n, 2)); break;
      case 'frac': out += '.' + pad(p.ms, 3).slice(0, piece.n); break;
      case 'ampm': out += p.h < 12 ? piece.am : piece.pm; break;
    }
  }
  return out;
}
