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

// Exact powers of ten as doubles (10^22 is the last one).
const POW10 = Array.from({ length: 23 }, (_, i) => Number(`1e${i}`));

/** The whole text reads as a finite number (surrounding spaces allowed); else null. */
export function numberOf(text: string): number | null {
  const n = plainDecimal(text);
  if (n !== undefined) return n;
  if (!NUMBER.test(text)) return null;
  const v = Number(text);
  return Number.isFinite(v) ? v : null;
}

/**
 * A plain decimal ("-12.50") of at most 15 significant digits, read without
 * the general parser: its digits as an exact integer divided by an exact
 * power of ten is one correctly rounded operation, so the double is the one
 * Number() gives. Anything else (spaces, exponents, longer texts) is undefined.
 */
function plainDecimal(text: string): number | undefined {
  const len = text.length;
  let i = 0;
  let c = text.charCodeAt(0);
  const neg = c === 45;
  if (neg || c === 43) i = 1;
  let mant = 0;
  let sig = 0;
  let scale = 0;
  let dot = false;
  let digits = 0;
  for (; i < len; i++) {
    c = text.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      digits++;
      if (dot) scale++;
      if (mant === 0 && c === 48) continue;
      if (++sig > 15) return undefined;
      mant = mant * 10 + (c - 48);
    } else if (c === 46 && !dot) {
      dot = true;
    } else {
      return undefined;
    }
  }
  if (digits === 0 || scale > 22) return undefined;
  const v = scale === 0 ? mant : mant / POW10[scale];
  return neg ? -v : v;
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
  // Small values away from a half: scaled by one exact power of ten, the one
  // rounding of the product (under 5e-7 here) cannot cross the half, so the
  // nearest integer is the exact value's.
  const k = decimals + shift;
  if (k <= 15) {
    const scaled = a * POW10[k];
    if (scaled < 4294967296) {
      const floor = Math.floor(scaled);
      const rest = scaled - floor;
      if (Math.abs(rest - 0.5) > 1e-6) {
        const r = rest > 0.5 ? floor + 1 : floor;
        if (decimals === 0) return [String(r), ''];
        const p = POW10[decimals];
        const frac = r % p;
        const f = String(frac);
        return [String((r - frac) / p), f.length < decimals ? '0'.repeat(decimals - f.length) + f : f];
      }
    }
  }
  let text: string;
  if (a < 1e21) {
    text = a.toFixed(decimals + shift);
  } else {
    text = BigInt(a).toString() + (decimals + shift > 0 ? '.' + '0'.repeat(decimals + shift) : '');
  }
  const dot = text.indexOf('.');
  let int = dot < 0 ? text : text.slice(0, dot);
  let frac = dot < 0 ? '' : text.slice(dot + 1);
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
// Field marks of a compiled pattern join like what they stand for: digits
// and month names do, the weekday (Chinese) does not.
const MARK = 0xe000;
const MARKS = 14;
const isAlnum = (c: number) =>
  (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c > MARK && c < MARK + MARKS);

/** Each lone `letter` (either case; not joined to ASCII letters or digits on either side) replaced by what `by` gives for its offset. */
function replaceLone(s: string, letter: string, by: (offset: number) => string): string {
  const lo = letter.charCodeAt(0);
  const up = lo - 32;
  let out = '';
  let from = 0;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c !== lo && c !== up) continue;
    if ((i > 0 && isAlnum(s.charCodeAt(i - 1))) || (i + 1 < s.length && isAlnum(s.charCodeAt(i + 1)))) continue;
    out += s.slice(from, i) + by(i);
    from = i + 1;
  }
  return from === 0 ? s : out + s.slice(from);
}
const HOUR_FIELD = /h{1,2}\s*[:：]/i;

/**
 * The pattern's fields replaced by the date-time's parts (local time), in the
 * order: dddd, mmm, yyyy, yy, dd, d, mm, m, hh, h, ss, s. A step runs only when
 * the pattern has its letter: the texts put in (digits, 周…, month names) add
 * no lone or doubled letter a later step could take.
 */
export function formatDateByPattern(d: Date, pattern: string): string {
  return formatFields(
    { y: d.getFullYear(), mo: d.getMonth(), d: d.getDate(), wd: d.getDay(), h: d.getHours(), mi: d.getMinutes(), s: d.getSeconds() },
    pattern,
  );
}

/** A local date-time's parts: month 0-11, weekday 0 (Sunday) to 6. */
interface Fields {
  y: number;
  mo: number;
  d: number;
  wd: number;
  h: number;
  mi: number;
  s: number;
}

// Days from 1970-01-01 of a proleptic Gregorian date (month 1-12), and back.
function daysFromCivil(y: number, m: number, d: number): number {
  y -= m <= 2 ? 1 : 0;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

/** The parts of the wall-clock time `ms` milliseconds after 1970-01-01 00:00, by calendar arithmetic alone. */
function fieldsAt(ms: number): Fields {
  const days = Math.floor(ms / 86_400_000);
  const secs = Math.floor((ms - days * 86_400_000) / 1000);
  const z = days + 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const m = mp < 10 ? mp + 3 : mp - 9;
  return {
    y: yoe + era * 400 + (m <= 2 ? 1 : 0), mo: m - 1, d, wd: (((days + 4) % 7) + 7) % 7,
    h: Math.floor(secs / 3600), mi: Math.floor(secs / 60) % 60, s: secs % 60,
  };
}

// 1899-12-30 as days from 1970-01-01.
const SERIAL_EPOCH = -25569;

/** A day count's parts (time of day rounded to the millisecond), as excelSerialToDate gives them in local time. */
function serialFields(n: number): Fields {
  const days = Math.floor(n);
  return fieldsAt((SERIAL_EPOCH + days) * 86_400_000 + Math.round((n - days) * 86_400_000));
}

/** A date text's parts, rolled over as calendar arithmetic gives, as parseDateLike reads them in local time. */
function textFields(text: string): Fields | undefined {
  const m = DATE_LIKE.exec(text.trim());
  if (!m) return undefined;
  const month = +m[2] - 1;
  const y = +m[1] + Math.floor(month / 12);
  const days = daysFromCivil(y, (((month % 12) + 12) % 12) + 1, 1) + (+m[3] - 1);
  const secs = (m[4] ? +m[4] : 0) * 3600 + (m[5] ? +m[5] : 0) * 60 + (m[6] ? +m[6] : 0);
  return fieldsAt(days * 86_400_000 + secs * 1000);
}

/** What the replacement steps put in: the parts themselves, or a compiled pattern's field marks. */
interface Parts {
  weekday: string; monthName: string; year: string; yy: string; dd: string; d: string;
  month2: string; month: string; minute2: string; minute: string; hh: string; h: string; ss: string; s: string;
}

function partsOf(d: Fields): Parts {
  const year = String(d.y).padStart(4, '0');
  return {
    weekday: WEEKDAYS[d.wd], monthName: MONTHS[d.mo], year, yy: year.slice(-2), dd: pad2(d.d), d: String(d.d),
    month2: pad2(d.mo + 1), month: String(d.mo + 1), minute2: pad2(d.mi), minute: String(d.mi),
    hh: pad2(d.h), h: String(d.h), ss: pad2(d.s), s: String(d.s),
  };
}

const PART_NAMES: readonly (keyof Parts)[] = [
  'weekday', 'monthName', 'year', 'yy', 'dd', 'd', 'month2', 'month', 'minute2', 'minute', 'hh', 'h', 'ss', 's',
];
const MARK_PARTS = Object.fromEntries(PART_NAMES.map((k, i) => [k, String.fromCharCode(MARK + i)])) as unknown as Parts;

/**
 * The replacement steps, in order: dddd, mmm, yyyy, yy, dd, d, mm, m, hh, h,
 * ss, s. A step runs only when the pattern has its letter: what the steps
 * put in (digits, 周…, month names) adds no lone or doubled letter a later
 * step could take, so the steps decide the same whatever the values.
 */
function replaceFields(pattern: string, p: Parts): string {
  const low = pattern.toLowerCase();
  let s = pattern;
  if (low.includes('dddd')) s = s.replace(/dddd/gi, p.weekday);
  if (low.includes('mmm')) s = s.replace(/mmm/gi, p.monthName);
  if (low.includes('yy')) s = s.replace(/yyyy/gi, p.year).replace(/yy/gi, p.yy);
  if (low.includes('d')) s = replaceLone(s.replace(/dd/gi, p.dd), 'd', () => p.d);
  const hasH = low.includes('h');
  if (low.includes('m')) {
    const hourAt = hasH ? s.search(HOUR_FIELD) : -1;
    const monthAt = (offset: number) => hourAt < 0 || offset < hourAt;
    s = s.replace(/mm/gi, (_m, offset: number) => (monthAt(offset) ? p.month2 : p.minute2));
    // Offsets keep their order through the step above, so the hour field's is still the one to compare with.
    const at = hourAt < 0 ? -1 : s.search(HOUR_FIELD);
    s = replaceLone(s, 'm', (offset) => (at < 0 || offset < at ? p.month : p.minute));
  }
  if (hasH) s = replaceLone(s.replace(/hh/gi, p.hh), 'h', () => p.h);
  if (low.includes('s')) s = replaceLone(s.replace(/ss/gi, p.ss), 's', () => p.s);
  return s;
}

// Compiled patterns: the pattern cut into literal texts and field numbers
// (the marks' offsets). Patterns that hold a mark character themselves are
// formatted directly.
type Compiled = readonly (string | number)[] | null;
const compiled = new Map<string, Compiled>();
const COMPILED_MAX = 512;
const HAS_MARK = /[\ue000-\ue00d]/;

function compile(pattern: string): Compiled {
  if (HAS_MARK.test(pattern)) return null;
  const template = replaceFields(pattern, MARK_PARTS);
  const out: (string | number)[] = [];
  let from = 0;
  for (let i = 0; i < template.length; i++) {
    const k = template.charCodeAt(i) - MARK;
    if (k < 0 || k >= MARKS) continue;
    if (i > from) out.push(template.slice(from, i));
    out.push(k);
    from = i + 1;
  }
  if (from < template.length) out.push(template.slice(from));
  return out;
}

/** One field's text, in the order of PART_NAMES. */
function fieldText(d: Fields, k: number): string {
  switch (k) {
    case 0: return WEEKDAYS[d.wd];
    case 1: return MONTHS[d.mo];
    case 2: return String(d.y).padStart(4, '0');
    case 3: return String(d.y).padStart(4, '0').slice(-2);
    case 4: return pad2(d.d);
    case 5: return String(d.d);
    case 6: return pad2(d.mo + 1);
    case 7: return String(d.mo + 1);
    case 8: return pad2(d.mi);
    case 9: return String(d.mi);
    case 10: return pad2(d.h);
    case 11: return String(d.h);
    case 12: return pad2(d.s);
    default: return String(d.s);
  }
}

function formatFields(d: Fields, pattern: string): string {
  let segments = compiled.get(pattern);
  if (segments === undefined) {
    if (compiled.size >= COMPILED_MAX) compiled.clear();
    segments = compile(pattern);
    compiled.set(pattern, segments);
  }
  if (segments === null) return replaceFields(pattern, partsOf(d));
  let out = '';
  for (let i = 0; i < segments.length; i++) {
    const seg = segments[i];
    out += typeof seg === 'string' ? seg : fieldText(d, seg);
  }
  return out;
}

/** The same text without compiling, for checking the compiled form. */
export function formatDateDirect(d: Date, pattern: string): string {
  return replaceFields(pattern, partsOf({ y: d.getFullYear(), mo: d.getMonth(), d: d.getDate(), wd: d.getDay(), h: d.getHours(), mi: d.getMinutes(), s: d.getSeconds() }));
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
  const plan = planOf(token);
  const n = numberOf(text);
  if (plan.kind === 'date') {
    // The parts come from calendar arithmetic, without a Date: the same
    // fields as the local date-time, at a fraction of the cost.
    if (n !== null) return n > 0 && n < 60000 ? formatFields(serialFields(n), token) : text;
    const f = textFields(text);
    return f ? formatFields(f, token) : text;
  }
  if (n === null || plan.kind === 'none') return text;
  return plan.symbol + formatFixed(n, plan.decimals, plan.grouped, plan.percent);
}

type Plan =
  | { kind: 'date' }
  | { kind: 'none' }
  | { kind: 'number'; symbol: string; decimals: number; grouped: boolean; percent: boolean };

// What a pattern token is, worked out once per token.
const plans = new Map<string, Plan>();

function planOf(token: string): Plan {
  let plan = plans.get(token);
  if (plan) return plan;
  if (isDatePattern(token)) {
    plan = { kind: 'date' };
  } else {
    const body = patternBody(token).trim();
    const m = NUMBER_PATTERN.exec(body);
    if (!m) {
      plan = { kind: 'none' };
    } else {
      const dot = body.indexOf('.');
      const intPart = dot >= 0 ? body.slice(0, dot) : body.replace(/%$/, '');
      plan = { kind: 'number', symbol: currencySymbolOf(token), decimals: m[1] ? m[1].length : 0, grouped: intPart.includes(','), percent: m[2] === '%' };
    }
  }
  if (plans.size >= COMPILED_MAX) plans.clear();
  plans.set(token, plan);
  return plan;
}
