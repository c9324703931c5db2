// Display text of a cell value under its number-format token. The stored
// value never changes; this runs for every drawn cell, so it allocates little
// and keeps no display texts, only what each token compiles to.
//
// Fixed decimals follow the exact value of the double, and exact halves round
// away from zero (1.005 → "1.00", 2.5 → "3", -2.5 → "-3"): on the value
// scaled by a power of ten where that is exact enough, else through
// Number#toFixed, which does exactly that on |x| below 1e21; larger values
// are integers, written through BigInt.

export const NAMED_TOKENS = ['int', '0.00', 'thousands', 'thousands2', 'percent', 'percent2', 'currency', 'date', '@'] as const;

/** The date patterns the Format Cells dialog offers, in its order. */
export const DATE_PATTERNS = ['yyyy-mm-dd', 'yyyy/m/d', 'yyyy年m月d日', 'yyyy-mm-dd hh:mm', 'hh:mm:ss', 'mmm d, yyyy'] as const;

export const CURRENCY_SIGNS = ['\u00A5', '\uFFE5', '$', '€', '£'] as const;

const LEADING_NUMBER = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;
const NUMBER_PATTERN = /^[#,0]*(?:\.([0#]+))?(%?)$/;

// Exact powers of ten as doubles (10^22 is the last one).
const POW10 = Array.from({ length: 23 }, (_, i) => Number(`1e${i}`));

/** The whole text reads as a finite number (surrounding spaces allowed); else null. */
export function numberOf(text: string): number | null {
  const n = plainDecimal(text);
  if (n !== undefined && n === n) return n;
  // NaN: a plain decimal too long to read exactly here; undefined: not a plain decimal.
  if (n === undefined && !isNumberText(text)) return null;
  const v = Number(text);
  return Number.isFinite(v) ? v : null;
}

// White space as the regular expression class \s and Number() read it.
function isSpace(c: number): boolean {
  return c === 32 || (c >= 9 && c <= 13) || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;
}

/** Spaces, an optional sign, digits with an optional point (or a point and digits), an optional exponent, spaces. */
function isNumberText(text: string): boolean {
  const len = text.length;
  let i = 0;
  while (i < len && isSpace(text.charCodeAt(i))) i++;
  let c = text.charCodeAt(i);
  if (c === 43 || c === 45) c = text.charCodeAt(++i);
  let digits = 0;
  while (c >= 48 && c <= 57) { digits++; c = text.charCodeAt(++i); }
  if (c === 46) {
    c = text.charCodeAt(++i);
    while (c >= 48 && c <= 57) { digits++; c = text.charCodeAt(++i); }
  }
  if (digits === 0) return false;
  if (c === 101 || c === 69) {
    c = text.charCodeAt(++i);
    if (c === 43 || c === 45) c = text.charCodeAt(++i);
    if (!(c >= 48 && c <= 57)) return false;
    while (c >= 48 && c <= 57) c = text.charCodeAt(++i);
  }
  while (i < len && isSpace(text.charCodeAt(i))) i++;
  return i === len;
}

/**
 * A plain decimal ("-12.50") whose digits make an integer below 2^53, with at
 * most 22 decimals, read without the general parser: that integer and the
 * power of ten are exact doubles, so their quotient is one correctly rounded
 * operation, the double Number() gives. NaN for a longer plain decimal (for
 * Number() to read); undefined for anything else (spaces, exponents).
 */
function plainDecimal(text: string): number | undefined {
  const len = text.length;
  let c = text.charCodeAt(0);
  const neg = c === 45;
  const from = neg || c === 43 ? 1 : 0;
  let mant = 0;
  let dotAt = -1;
  for (let i = from; i < len; i++) {
    c = text.charCodeAt(i) - 48;
    if (c >= 0 && c <= 9) mant = mant * 10 + c;
    else if (c === -2 && dotAt < 0) dotAt = i;
    else return undefined;
  }
  const scale = dotAt < 0 ? 0 : len - dotAt - 1;
  if (len - from - (dotAt < 0 ? 0 : 1) === 0) return undefined;
  // Past 2^53 the sum above stopped being exact (and stays past it).
  if (mant > 9007199254740991 || scale > 22) return NaN;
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

// Digit texts of 0-999, plain and padded to two and three places.
const DIGITS = Array.from({ length: 1000 }, (_, i) => String(i));
const PAD2 = Array.from({ length: 100 }, (_, i) => String(i).padStart(2, '0'));
const PAD3 = Array.from({ length: 1000 }, (_, i) => String(i).padStart(3, '0'));
// A point and one to three decimals.
const FRAC1 = DIGITS.slice(0, 10).map((d) => '.' + d);
const FRAC2 = PAD2.map((d) => '.' + d);
const FRAC3 = PAD3.map((d) => '.' + d);

/**
 * |n| × 10^k rounded to a whole number, halves away from zero, on the exact
 * value of the double. Scaled by one exact power of ten, the product is off
 * the exact value by at most half an ulp (1.2e-16 of it), so unless it lies
 * within four times that of a half, the product's nearest integer is the
 * exact value's; near a half, the product's exact error decides. The
 * subtractions are exact below 2^52. -1 when it cannot be done this way.
 */
function scaledRound(a: number, k: number): number {
  if (k > 22) return -1;
  const p = POW10[k];
  const scaled = a * p;
  if (!(scaled < 4503599627370496)) return -1;
  const floor = Math.floor(scaled);
  const off = scaled - floor - 0.5;
  if (Math.abs(off) <= scaled * 4.5e-16) {
    // The sign of a sum of two doubles is exact; zero is an exact half.
    return off + productError(a, p, scaled) >= 0 ? floor + 1 : floor;
  }
  return off > 0 ? floor + 1 : floor;
}

const SPLIT = 134217729; // 2^27 + 1

/** a × b − p exactly, for p the rounded product a × b (Dekker's product; no overflow here). */
function productError(a: number, b: number, p: number): number {
  let t = SPLIT * a;
  const ah = t - (t - a);
  const al = a - ah;
  t = SPLIT * b;
  const bh = t - (t - b);
  const bl = b - bh;
  return ah * bh - p + ah * bl + al * bh + al * bl;
}

/** A point and `digits` decimal places of the whole number v (below 10^digits). */
function fracText(v: number, digits: number): string {
  if (digits === 2) return FRAC2[v];
  if (digits === 3) return FRAC3[v];
  if (digits === 1) return FRAC1[v];
  const f = String(v);
  return '.' + (f.length < digits ? '0'.repeat(digits - f.length) + f : f);
}

/** A whole number below 2^53 in digits. */
function plainInt(v: number): string {
  if (v < 1000) return DIGITS[v];
  const low = v % 1000;
  return plainInt((v - low) / 1000) + PAD3[low];
}

/** A whole number below 2^53, grouped in threes with commas. */
function groupedInt(v: number): string {
  if (v < 1000) return DIGITS[v];
  const low = v % 1000;
  const rest = (v - low) / 1000;
  return (rest < 1000 ? DIGITS[rest] : groupedInt(rest)) + ',' + PAD3[low];
}

/**
 * |n| × 10^shift with exactly `decimals` decimals, as integer digits and
 * decimal digits, through the decimal expansion, so percent rounding sees the
 * double's exact value too. The slow way, for what scaledRound cannot do.
 */
function fixedParts(n: number, decimals: number, shift = 0): [string, string] {
  const a = Math.abs(n);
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
  return fixedText(n, decimals, grouped, percent, '');
}

/** formatFixed after a currency symbol, which stands before the sign ("¥-5.00"). */
function fixedText(n: number, decimals: number, grouped: boolean, percent: boolean, symbol: string): string {
  const r = scaledRound(Math.abs(n), percent ? decimals + 2 : decimals);
  if (r >= 0) {
    // r is below 2^52, so the divisions here are exact.
    let int = r;
    let out: string;
    if (decimals > 0) {
      const p = POW10[decimals];
      const f = r % p;
      int = (r - f) / p;
      out = (grouped ? groupedInt(int) : plainInt(int)) + fracText(f, decimals);
    } else {
      out = grouped ? groupedInt(int) : plainInt(int);
    }
    if (n < 0 && r !== 0) out = symbol + '-' + out;
    else if (symbol !== '') out = symbol + out;
    return percent ? out + '%' : out;
  }
  const [int, frac] = fixedParts(n, decimals, percent ? 2 : 0);
  const sign = signOf(n, int, frac);
  const body = (grouped ? group(int) : int) + (frac ? '.' + frac : '');
  return symbol + sign + body + (percent ? '%' : '');
}

/** Rounded to three decimals at most, trailing zeros dropped, grouped. */
function formatThousands(n: number): string {
  const r = scaledRound(Math.abs(n), 3);
  if (r >= 0) {
    const f = r % 1000;
    const int = groupedInt((r - f) / 1000);
    const body = f === 0 ? int : f % 100 === 0 ? int + '.' + DIGITS[f / 100] : f % 10 === 0 ? int + '.' + PAD2[f / 10] : int + '.' + PAD3[f];
    return n < 0 && r !== 0 ? '-' + body : body;
  }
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

/**
 * A date letter (y m d h s, either case) and a date separator (- / space : 年 月 日), outside a
 * leading quoted text: that text is a symbol or a label, so "CHF "#,##0 and "USD "0.00 are money.
 */
export function isDatePattern(token: string): boolean {
  const t = withoutLeadingQuote(token);
  return /[ymdhs]/i.test(t) && /[-/ :年月日]/.test(t);
}

function withoutLeadingQuote(token: string): string {
  const t = token.trimStart();
  if (!t.startsWith('"')) return token;
  const close = t.indexOf('"', 1);
  return close > 0 ? t.slice(close + 1) : token;
}

// ---- dates ----------------------------------------------------------------------

function localDate(y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0): Date {
  const out = new Date(2000, 0, 1, 0, 0, 0, 0);
  out.setFullYear(y, mo, d);
  out.setHours(h, mi, s, ms);
  return out;
}

// The parts of a date text read by scanDateText.
let pY = 0;
let pMo = 0;
let pD = 0;
let pH = 0;
let pMi = 0;
let pS = 0;

/**
 * Trimmed, a four-digit year, "-" or "/", a month of one or two digits, "-" or
 * "/", a day of one or two digits, optionally a space or "T", hours of one or
 * two digits, ":" and two-digit minutes, optionally ":" and two-digit seconds.
 * The parts go to pY..pS (month 1-12 as written, unchecked).
 */
function scanDateText(t: string): boolean {
  let end = t.length;
  while (end > 0 && isSpace(t.charCodeAt(end - 1))) end--;
  let i = 0;
  while (i < end && isSpace(t.charCodeAt(i))) i++;
  if (end - i < 8) return false;
  let y = 0;
  for (const stop = i + 4; i < stop; i++) {
    const c = t.charCodeAt(i) - 48;
    if (c < 0 || c > 9) return false;
    y = y * 10 + c;
  }
  let c = t.charCodeAt(i++);
  if (c !== 45 && c !== 47) return false;
  // Month: one or two digits, then a separator.
  let v = t.charCodeAt(i++) - 48;
  if (!(v >= 0 && v <= 9)) return false;
  c = t.charCodeAt(i++);
  if (c >= 48 && c <= 57) {
    v = v * 10 + (c - 48);
    c = t.charCodeAt(i++);
  }
  if (c !== 45 && c !== 47) return false;
  const mo = v;
  // Day: one or two digits.
  if (i >= end) return false;
  v = t.charCodeAt(i++) - 48;
  if (!(v >= 0 && v <= 9)) return false;
  if (i < end) {
    c = t.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      v = v * 10 + (c - 48);
      i++;
    }
  }
  const d = v;
  let h = 0;
  let mi = 0;
  let sec = 0;
  if (i < end) {
    c = t.charCodeAt(i++);
    if (c !== 32 && c !== 84) return false;
    if (i >= end) return false;
    h = t.charCodeAt(i++) - 48;
    if (!(h >= 0 && h <= 9)) return false;
    if (i < end) {
      c = t.charCodeAt(i);
      if (c >= 48 && c <= 57) {
        h = h * 10 + (c - 48);
        i++;
      }
    }
    if (end - i < 3 || t.charCodeAt(i) !== 58) return false;
    const m1 = t.charCodeAt(i + 1) - 48;
    const m2 = t.charCodeAt(i + 2) - 48;
    if (!(m1 >= 0 && m1 <= 9 && m2 >= 0 && m2 <= 9)) return false;
    mi = m1 * 10 + m2;
    i += 3;
    if (i < end) {
      if (end - i !== 3 || t.charCodeAt(i) !== 58) return false;
      const s1 = t.charCodeAt(i + 1) - 48;
      const s2 = t.charCodeAt(i + 2) - 48;
      if (!(s1 >= 0 && s1 <= 9 && s2 >= 0 && s2 <= 9)) return false;
      sec = s1 * 10 + s2;
      i = end;
    }
  }
  pY = y;
  pMo = mo;
  pD = d;
  pH = h;
  pMi = mi;
  pS = sec;
  return true;
}

/** "yyyy-m-d" or "yyyy/m/d", optionally " h:mm[:ss]" or "Th:mm[:ss]", as a local date-time; else nothing. */
export function parseDateLike(text: string): Date | undefined {
  if (!scanDateText(text)) return undefined;
  return localDate(pY, pMo - 1, pD, pH, pMi, pS);
}

/** The local date-time n days after 1899-12-30 00:00; the fraction is the time of day to the millisecond. */
export function excelSerialToDate(n: number): Date {
  const days = Math.floor(n);
  const ms = Math.round((n - days) * 86_400_000);
  return localDate(1899, 11, 30 + days, 0, 0, 0, ms);
}

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];
export const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
export const MONTH_NAMES = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
// Field marks of a compiled pattern join like what they stand for: digits
// and month names do, the weekday (Chinese) does not.
const MARK = 0xe000;
const MARKS = 15;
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
 * order: dddd, mmmm, mmm, yyyy, yy, dd, d, mm, m, hh, h, ss, s. A step runs only when
 * the pattern has its letter: the texts put in (digits, 周…, month names) add
 * no lone or doubled letter a later step could take.
 */
export function formatDateByPattern(d: Date, pattern: string): string {
  setFieldsOf(d);
  return formatFields(compiledOf(pattern), pattern);
}

// The local date-time being formatted: month 0-11, weekday 0 (Sunday) to 6.
// Module state instead of an object per cell; every formatting sets all of it
// first, and nothing else runs in between.
let fY = 0;
let fMo = 0;
let fD = 0;
let fWd = 0;
let fH = 0;
let fMi = 0;
let fS = 0;

function setFieldsOf(d: Date): void {
  fY = d.getFullYear();
  fMo = d.getMonth();
  fD = d.getDate();
  fWd = d.getDay();
  fH = d.getHours();
  fMi = d.getMinutes();
  fS = d.getSeconds();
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
function setFieldsAt(ms: number): void {
  const days = Math.floor(ms / 86_400_000);
  const secs = Math.floor((ms - days * 86_400_000) / 1000);
  const z = days + 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const m = mp < 10 ? mp + 3 : mp - 9;
  fY = yoe + era * 400 + (m <= 2 ? 1 : 0);
  fMo = m - 1;
  fD = doy - Math.floor((153 * mp + 2) / 5) + 1;
  fWd = (((days + 4) % 7) + 7) % 7;
  fH = Math.floor(secs / 3600);
  fMi = Math.floor(secs / 60) % 60;
  fS = secs % 60;
}

// 1899-12-30 as days from 1970-01-01.
const SERIAL_EPOCH = -25569;

/** A day count's parts (time of day rounded to the millisecond), as excelSerialToDate gives them in local time. */
function setSerialFields(n: number): void {
  const days = Math.floor(n);
  setFieldsAt((SERIAL_EPOCH + days) * 86_400_000 + Math.round((n - days) * 86_400_000));
}

/** A date text's parts, rolled over as calendar arithmetic gives, as parseDateLike reads them in local time; false for other texts. */
function setTextFields(text: string): boolean {
  if (!scanDateText(text)) return false;
  const month = pMo - 1;
  const y = pY + Math.floor(month / 12);
  const days = daysFromCivil(y, (((month % 12) + 12) % 12) + 1, 1) + (pD - 1);
  setFieldsAt(days * 86_400_000 + (pH * 3600 + pMi * 60 + pS) * 1000);
  return true;
}

/** The parts of a day count's date and time: month 0-11, weekday 0 (Sunday) to 6, the time of day to the millisecond. */
export interface SerialParts {
  y: number; mo: number; d: number; wd: number; h: number; mi: number; s: number; ms: number;
}

/** A day count's parts, as excelSerialToDate gives them in local time, by calendar arithmetic alone. */
export function serialParts(n: number): SerialParts {
  const days = Math.floor(n);
  const msOfDay = Math.round((n - days) * 86_400_000);
  setFieldsAt((SERIAL_EPOCH + days) * 86_400_000 + msOfDay);
  return { y: fY, mo: fMo, d: fD, wd: fWd, h: fH, mi: fMi, s: fS, ms: msOfDay % 1000 };
}

const TIME_TEXT = /^\s*(\d{1,2}):(\d{2})(?::(\d{2}))?\s*$/;

/**
 * The day count a date text stands for (as parseDateLike reads it, rolled
 * over as calendar arithmetic gives), or a time of day alone ("09:45:00") as
 * its fraction of a day; null for other texts.
 */
export function dateSerialOf(text: string): number | null {
  if (scanDateText(text)) {
    const month = pMo - 1;
    const y = pY + Math.floor(month / 12);
    const days = daysFromCivil(y, (((month % 12) + 12) % 12) + 1, 1) + (pD - 1) - SERIAL_EPOCH;
    return days + (pH * 3600 + pMi * 60 + pS) / 86_400;
  }
  const t = TIME_TEXT.exec(text);
  if (!t) return null;
  return (Number(t[1]) * 3600 + Number(t[2]) * 60 + Number(t[3] ?? 0)) / 86_400;
}

/** What the replacement steps put in: the parts themselves, or a compiled pattern's field marks. */
interface Parts {
  weekday: string; monthName: string; year: string; yy: string; dd: string; d: string;
  month2: string; month: string; minute2: string; minute: string; hh: string; h: string; ss: string; s: string; monthFull: string;
}

function currentParts(): Parts {
  const year = yearText(fY);
  return {
    weekday: WEEKDAYS[fWd], monthName: MONTHS[fMo], year, yy: year.slice(-2), dd: PAD2[fD], d: String(fD),
    month2: PAD2[fMo + 1], month: String(fMo + 1), minute2: PAD2[fMi], minute: String(fMi),
    hh: PAD2[fH], h: String(fH), ss: PAD2[fS], s: String(fS), monthFull: MONTH_NAMES[fMo],
  };
}

const PART_NAMES: readonly (keyof Parts)[] = [
  'weekday', 'monthName', 'year', 'yy', 'dd', 'd', 'month2', 'month', 'minute2', 'minute', 'hh', 'h', 'ss', 's', 'monthFull',
];
const MARK_PARTS = Object.fromEntries(PART_NAMES.map((k, i) => [k, String.fromCharCode(MARK + i)])) as unknown as Parts;

/**
 * The replacement steps, in order: dddd, mmmm, mmm, yyyy, yy, dd, d, mm, m, hh, h,
 * ss, s. A step runs only when the pattern has its letter: what the steps
 * put in (digits, 周…, month names) adds no lone or doubled letter a later
 * step could take, so the steps decide the same whatever the values.
 */
function replaceFields(pattern: string, p: Parts): string {
  const low = pattern.toLowerCase();
  let s = pattern;
  if (low.includes('dddd')) s = s.replace(/dddd/gi, p.weekday);
  // A file's long month ("mmmm d, yyyy") is the month's whole name.
  if (low.includes('mmmm')) s = s.replace(/mmmm/gi, p.monthFull);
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
const HAS_MARK = /[\ue000-\ue00e]/;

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

// Four-digit years, made as they are first needed.
const YEARS: string[] = Array.from({ length: 10000 }, () => '');

function yearText(y: number): string {
  if (!(y >= 0 && y < 10000)) return String(y).padStart(4, '0');
  let t = YEARS[y];
  if (t === '') t = YEARS[y] = String(y).padStart(4, '0');
  return t;
}

/** One field's text, in the order of PART_NAMES. */
function fieldText(k: number): string {
  switch (k) {
    case 0: return WEEKDAYS[fWd];
    case 1: return MONTHS[fMo];
    case 2: return yearText(fY);
    case 3: return fY >= 0 && fY < 10000 ? PAD2[fY % 100] : yearText(fY).slice(-2);
    case 4: return PAD2[fD];
    case 5: return DIGITS[fD];
    case 6: return PAD2[fMo + 1];
    case 7: return DIGITS[fMo + 1];
    case 8: return PAD2[fMi];
    case 9: return DIGITS[fMi];
    case 10: return PAD2[fH];
    case 11: return DIGITS[fH];
    case 12: return PAD2[fS];
    case 13: return DIGITS[fS];
    default: return MONTH_NAMES[fMo];
  }
}

const COMPILED_MAX = 512;

/** `make` of a text, kept for the calls after; past `max` texts all are dropped at once. */
export function keptBy<T>(make: (text: string) => T, max: number): (text: string) => T {
  const kept = new Map<string, T>();
  return (text) => {
    let v = kept.get(text);
    if (v === undefined) {
      if (kept.size >= max) kept.clear();
      v = make(text);
      kept.set(text, v);
    }
    return v;
  };
}

const compiledOf = keptBy(compile, COMPILED_MAX);

/** The current date-time's text under a pattern and its compiled form. */
function formatFields(segments: Compiled, pattern: string): string {
  if (segments === null) return replaceFields(pattern, currentParts());
  let out = '';
  for (let i = 0; i < segments.length; i++) {
    const seg = segments[i];
    out += typeof seg === 'string' ? seg : fieldText(seg);
  }
  return out;
}

/** The same text without compiling, for checking the compiled form. */
export function formatDateDirect(d: Date, pattern: string): string {
  setFieldsOf(d);
  return replaceFields(pattern, currentParts());
}

// ---- the token ---------------------------------------------------------------------

// What a token does, worked out once per token: one shape for every kind, so
// the per-cell code sees one kind of object.
const SHOW_TEXT = 0;
const FIXED = 1;
const THOUSANDS = 2;
const DATE = 3;

interface Format {
  readonly kind: number;
  readonly symbol: string;
  readonly decimals: number;
  readonly grouped: boolean;
  readonly percent: boolean;
  readonly segments: Compiled;
}

const format = (kind: number, symbol = '', decimals = 0, grouped = false, percent = false, segments: Compiled = null): Format =>
  ({ kind, symbol, decimals, grouped, percent, segments });

function formatOfToken(token: string): Format {
  switch (token) {
    case 'date':
    case '@': return format(SHOW_TEXT);
    case 'int': return format(FIXED, '', 0);
    case '0.00': return format(FIXED, '', 2);
    case 'thousands': return format(THOUSANDS);
    case 'thousands2': return format(FIXED, '', 2, true);
    case 'percent': return format(FIXED, '', 0, false, true);
    case 'percent2': return format(FIXED, '', 2, false, true);
    case 'currency': return format(FIXED, '\u00A5', 2, true);
    default: break;
  }
  if (isDatePattern(token)) return format(DATE, '', 0, false, false, compile(token));
  const body = patternBody(token).trim();
  const m = NUMBER_PATTERN.exec(body);
  if (!m) return format(SHOW_TEXT);
  const dot = body.indexOf('.');
  const intPart = dot >= 0 ? body.slice(0, dot) : body.replace(/%$/, '');
  return format(FIXED, currencySymbolOf(token), m[1] ? m[1].length : 0, intPart.includes(','), m[2] === '%');
}

const formatOf = keptBy(formatOfToken, COMPILED_MAX);

/** The token shows dates: "date", or a date pattern. */
export const isDateToken = (token: string): boolean => token === 'date' || formatOf(token).kind === DATE;

/** The token turns numbers into text of its own (not "date", "@" or a token it does not know). */
export const formatsNumbers = (token: string): boolean => formatOf(token).kind !== SHOW_TEXT;

/** The text a value shows under a token. */
export function applyNumFmt(value: unknown, token?: string | null): string {
  const text = typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value);
  if (!token || text === '') return text;
  const f = formatOf(token);
  switch (f.kind) {
    case FIXED: {
      const n = numberOf(text);
      return n === null ? text : fixedText(n, f.decimals, f.grouped, f.percent, f.symbol);
    }
    case THOUSANDS: {
      const n = numberOf(text);
      return n === null ? text : formatThousands(n);
    }
    case DATE: {
      // The parts come from calendar arithmetic, without a Date: the same
      // fields as the local date-time, at a fraction of the cost.
      const n = numberOf(text);
      if (n !== null) {
        if (!(n > 0 && n < 60000)) return text;
        setSerialFields(n);
      } else if (!setTextFields(text)) {
        return text;
      }
      return formatFields(f.segments, token);
    }
    default:
      return text;
  }
}
