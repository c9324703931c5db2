// Display text of a cell value under its number-format token. The stored
// value never changes; this runs for every drawn cell, so it allocates little
// and caches nothing.
//
// Fixed decimals follow the exact value of the double, and exact halves round
// away from zero (1.005 → "1.00", 2.5 → "3", -2.5 → "-3"). Number#toFixed
// does exactly that on |x| below 1e21; larger values are integers, written
// through BigInt.

export const NAMED_TOKENS = ['int', '0.00', 'thousands', 'thousands2', 'percent', 'percent2', 'currency', 'date', '@'] as const;

/** The date patterns the Format Cells dialog offers, in its order. */
export const DATE_PATTERNS = ['yyyy-mm-dd', 'yyyy/m/d', 'yyyy年m月d日', 'yyyy-mm-dd hh:mm', 'hh:mm:ss', 'mmm d, yyyy'] as const;

export const CURRENCY_SIGNS = ['\u00A5', '\uFFE5', '$', '€', '£'] as const;

const NUMBER = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\s*$/;
const LEADING_NUMBER = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;
const NUMBER_PATTERN = /^[#,0]*(?:\.([0#]+))?(%?)$/;

/** The whole text reads as a finite number (surrounding spaces allowed); else null. */
export function numberOf(text: string): number | null {
  if (!NUMBER.test(text)) return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/** The number the text begins with, or null. */
export function leadingNumber(text: string): number | null {
  const m = LEADING_NUMBER.exec(text);
  if (!m) return null;
  const n = Number(m[0]);
  return Number.isFinite(n) ? n : null;
}

/**
 * |n| × 10^shift with exactly `decimals` decimals, as integer digits and
 * decimal digits. The shift is done on the decimal expansion, so percent
 * rounding sees the double's exact value too.
 */
function fixedParts(n: number, decimals: number, shift = 0): [string, string] {
  const a = Math.abs(n);
  let text: string;
  if (a < 1e21) {
    text = a.toFixed(decimals + shift);
  } else {
    text = BigInt(a).toString() + (decimals + shift > 0 ? '.' + '0'.repeat(decimals + shift) : '');
  }
  let [int, frac = ''] = text.split('.');
  if (shift > 0) {
    int += frac.slice(0, shift);
    frac = frac.slice(shift);
    int = int.replace(/^0+(?=\d)/, '');
  }
  return [int, frac];
}

// A negative number that rounds to zero shows no sign ("0.00", not "-0.00").
const signOf = (n: number, int: string, frac: string) => (n < 0 && /[1-9]/.test(int + frac) ? '-' : '');

function group(int: string): string {
  if (int.length <= 3) return int;
  let out = '';
  const head = int.length % 3;
  if (head) out = int.slice(0, head);
  for (let i = head; i < int.length; i += 3) out += (out ? ',' : '') + int.slice(i, i + 3);
  return out;
}

/** The number with exactly `decimals` decimals; grouped in threes when asked; × 100 for percents. */
export function formatFixed(n: number, decimals: number, grouped = false, percent = false): string {
  const [int, frac] = fixedParts(n, decimals, percent ? 2 : 0);
  const sign = signOf(n, int, frac);
  const body = (grouped ? group(int) : int) + (frac ? '.' + frac : '');
  return sign + body + (percent ? '%' : '');
}

/** Rounded to three decimals at most, trailing zeros dropped, grouped. */
function formatThousands(n: number): string {
  const [int, frac] = fixedParts(n, 3);
  const f = frac.replace(/0+$/, '');
  return signOf(n, int, f) + group(int) + (f ? '.' + f : '');
}

/**
 * A number pattern: an integer part of "#", "," and "0" (maybe empty), an
 * optional point with one or more "0" or "#", an optional final "%". Leading
 * zeros do not pad. Nothing when the pattern is not one.
 */
export function formatNumberByPattern(n: number, pattern: string): string | undefined {
  const p = pattern.trim();
  const m = NUMBER_PATTERN.exec(p);
  if (!m) return undefined;
  const decimals = m[1] ? m[1].length : 0;
  const dot = p.indexOf('.');
  const intPart = dot >= 0 ? p.slice(0, dot) : p.replace(/%$/, '');
  return formatFixed(n, decimals, intPart.includes(','), m[2] === '%');
}

/** A leading double-quoted text's content, else a leading currency sign, else "". */
export function currencySymbolOf(pattern: string): string {
  const p = pattern.trim();
  if (p.startsWith('"')) {
    const close = p.indexOf('"', 1);
    if (close > 0) return p.slice(1, close);
  }
  for (const s of CURRENCY_SIGNS) if (p.startsWith(s)) return s;
  return '';
}

/** The pattern without its leading quoted text or currency sign, trimmed. */
export function patternBody(pattern: string): string {
  const p = pattern.trim();
  if (p.startsWith('"')) {
    const close = p.indexOf('"', 1);
    return close > 0 ? p.slice(close + 1).trim() : p;
  }
  for (const s of CURRENCY_SIGNS) if (p.startsWith(s)) return p.slice(s.length).trim();
  return p;
}

/** A date letter (y m d h s, either case) and a date separator (- / space : 年 月 日). */
export function isDatePattern(token: string): boolean {
  return /[ymdhs]/i.test(token) && /[-/ :年月日]/.test(token);
}

// ---- dates ----------------------------------------------------------------------

function localDate(y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0): Date {
  const out = new Date(2000, 0, 1, 0, 0, 0, 0);
  out.setFullYear(y, mo, d);
  out.setHours(h, mi, s, ms);
  return out;
}

const DATE_LIKE = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$/;

/** "yyyy-m-d" or "yyyy/m/d", optionally " h:mm[:ss]" or "Th:mm[:ss]", as a local date-time; else nothing. */
export function parseDateLike(text: string): Date | undefined {
  const m = DATE_LIKE.exec(text.trim());
  if (!m) return undefined;
  return localDate(+m[1], +m[2] - 1, +m[3], m[4] ? +m[4] : 0, m[5] ? +m[5] : 0, m[6] ? +m[6] : 0);
}

/** The local date-time n days after 1899-12-30 00:00; the fraction is the time of day to the millisecond. */
export function excelSerialToDate(n: number): Date {
  const days = Math.floor(n);
  const ms = Math.round((n - days) * 86_400_000);
  return localDate(1899, 11, 30 + days, 0, 0, 0, ms);
}

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const pad2 = (v: number) => (v < 10 ? '0' : '') + v;
/** A letter not joined to other ASCII letters or digits on either side. */
const lone = (ch: string) => new RegExp(`(?<![A-Za-z0-9])${ch}(?![A-Za-z0-9])`, 'gi');
const LONE_D = lone('d');
const LONE_M = lone('m');
const LONE_H = lone('h');
const LONE_S = lone('s');
const HOUR_FIELD = /h{1,2}\s*[:：]/i;

/** The pattern's fields replaced by the date-time's parts (local time). */
export function formatDateByPattern(d: Date, pattern: string): string {
  let s = pattern.replace(/dddd/gi, WEEKDAYS[d.getDay()]);
  s = s.replace(/mmm/gi, MONTHS[d.getMonth()]);
  const year = String(d.getFullYear()).padStart(4, '0');
  s = s.replace(/yyyy/gi, year).replace(/yy/gi, year.slice(-2));
  s = s.replace(/dd/gi, pad2(d.getDate())).replace(LONE_D, String(d.getDate()));
  const hourAt = s.search(HOUR_FIELD);
  const monthAt = (offset: number) => hourAt < 0 || offset < hourAt;
  s = s.replace(/mm/gi, (_m, offset: number) => pad2(monthAt(offset) ? d.getMonth() + 1 : d.getMinutes()));
  // Offsets before the first hour field are unchanged by the step above (both texts have two characters).
  s = s.replace(LONE_M, (_m, offset: number) => String(monthAt(offset) ? d.getMonth() + 1 : d.getMinutes()));
  s = s.replace(/hh/gi, pad2(d.getHours())).replace(LONE_H, String(d.getHours()));
  s = s.replace(/ss/gi, pad2(d.getSeconds())).replace(LONE_S, String(d.getSeconds()));
  return s;
}

// ---- the token ---------------------------------------------------------------------

/** The text a value shows under a token. */
export function applyNumFmt(value: unknown, token?: string | null): string {
  const text = value === undefined || value === null ? '' : String(value);
  if (!token || text === '') return text;
  switch (token) {
    case 'date':
    case '@':
      return text;
    case 'int':
    case '0.00':
    case 'thousands':
    case 'thousands2':
    case 'percent':
    case 'percent2':
    case 'currency': {
      const n = numberOf(text);
      if (n === null) return text;
      switch (token) {
        case 'int': return formatFixed(n, 0);
        case '0.00': return formatFixed(n, 2);
        case 'thousands': return formatThousands(n);
        case 'thousands2': return formatFixed(n, 2, true);
        case 'percent': return formatFixed(n, 0, false, true);
        case 'percent2': return formatFixed(n, 2, false, true);
        default: return '\u00A5' + formatFixed(n, 2, true);
      }
    }
    default:
      break;
  }
  const n = numberOf(text);
  if (isDatePattern(token)) {
    if (n !== null) return n > 0 && n < 60000 ? formatDateByPattern(excelSerialToDate(n), token) : text;
    const d = parseDateLike(text);
    return d ? formatDateByPattern(d, token) : text;
  }
  if (n === null) return text;
  const body = formatNumberByPattern(n, patternBody(token));
  return body === undefined ? text : currencySymbolOf(token) + body;
}
