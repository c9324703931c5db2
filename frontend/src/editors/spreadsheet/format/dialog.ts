// The Format Cells dialog apart from React: the state a token opens with,
// the token OK produces, and the sample line.
import {
  applyNumFmt, CURRENCY_SIGNS, currencySymbolOf, DATE_PATTERNS, excelSerialToDate, formatDateByPattern, leadingNumber,
  parseDateLike, patternBody,
} from './numfmt';

export type FormatCategory = 'general' | 'number' | 'currency' | 'percent' | 'date' | 'text';

export const CATEGORIES: readonly { id: FormatCategory; labelKey: string }[] = [
  { id: 'general', labelKey: 'sheet.fmtGeneral' },
  { id: 'number', labelKey: 'sheet.fmtNumber' },
  { id: 'currency', labelKey: 'sheet.fmtCurrency' },
  { id: 'percent', labelKey: 'sheet.percent' },
  { id: 'date', labelKey: 'sheet.fmtDate' },
  { id: 'text', labelKey: 'sheet.fmtText' },
];

export const SYMBOLS: readonly { value: string; label: string }[] = [
  { value: '\u00A5', label: '¥ CNY' },
  { value: '$', label: '$ USD' },
  { value: '€', label: '€ EUR' },
  { value: '£', label: '£ GBP' },
];

export const MAX_DECIMALS = 10;

export interface FormatState {
  category: FormatCategory;
  decimals: number;
  thousands: boolean;
  symbol: string;
  datePattern: string;
}

const PLAIN_NUMBER = /^[#,0]+(?:\.[0#]+)?$/;

export function categoryOf(token: string | undefined): FormatCategory {
  if (!token) return 'general';
  if (['int', '0.00', 'thousands', 'thousands2'].includes(token) || PLAIN_NUMBER.test(token)) return 'number';
  if (token === 'currency' || token.startsWith('"') || CURRENCY_SIGNS.some((s) => token.startsWith(s))) return 'currency';
  if (token === 'percent' || token === 'percent2' || token.endsWith('%')) return 'percent';
  if (token === 'date' || /[ymdhs]/i.test(token)) return 'date';
  if (token === '@') return 'text';
  return 'number';
}

/** Decimals a token opens with. A number pattern without a point has none, so OK keeps "0" or "$0" as it is. */
function decimalsOf(token: string): number {
  if (token === 'int' || token === 'thousands' || token === 'percent') return 0;
  if (['0.00', 'thousands2', 'percent2', 'currency'].includes(token)) return 2;
  const dot = token.indexOf('.');
  if (dot >= 0) return Math.min(MAX_DECIMALS, (token.slice(dot + 1).match(/[0#]/g) ?? []).length);
  return /^[#,0]*%?$/.test(patternBody(token)) ? 0 : 2;
}

export function initialState(token: string | undefined): FormatState {
  const t = token ?? '';
  return {
    category: categoryOf(token),
    decimals: t ? decimalsOf(t) : 2,
    thousands: ['thousands', 'thousands2', 'currency'].includes(t) || t.includes('#,##'),
    symbol: currencySymbolOf(t) || '\u00A5',
    datePattern: (DATE_PATTERNS as readonly string[]).includes(t) ? t : 'yyyy-mm-dd',
  };
}

/** The decimals box's text as a count: clamped to 0..10, a non-number gives 0. */
export function clampDecimals(text: string): number {
  const n = Math.floor(Number(text));
  if (!Number.isFinite(n)) return 0;
  return Math.min(MAX_DECIMALS, Math.max(0, n));
}

const decimalsPart = (d: number) => (d > 0 ? '.' + '0'.repeat(d) : '');
const integerPart = (thousands: boolean) => (thousands ? '#,##0' : '0');
/** A symbol of the list stands bare; any other (read from a quoted text) is quoted again. */
const symbolPart = (s: string) => ((CURRENCY_SIGNS as readonly string[]).includes(s) ? s : `"${s.replace(/"/g, '')}"`);

/** The token OK produces; undefined removes the cell's format. */
export function tokenOf(s: FormatState): string | undefined {
  switch (s.category) {
    case 'general': return undefined;
    case 'text': return '@';
    case 'date': return s.datePattern;
    case 'number': return integerPart(s.thousands) + decimalsPart(s.decimals);
    case 'currency': return symbolPart(s.symbol) + integerPart(s.thousands) + decimalsPart(s.decimals);
    case 'percent': return '0' + decimalsPart(s.decimals) + '%';
  }
}

/** The sample line's preview, after "Sample：". */
export function previewOf(sample: string, s: FormatState, notNumber: string): string {
  if (s.category === 'general' || s.category === 'text') return sample === '' ? '—' : sample;
  const n = leadingNumber(sample);
  if (n === null) return notNumber;
  if (s.category === 'date') {
    const d = parseDateLike(sample) ?? (n > 0 && n < 60000 ? excelSerialToDate(n) : undefined);
    if (d) return formatDateByPattern(d, s.datePattern);
    return sample === '' ? '—' : sample;
  }
  return applyNumFmt(String(n), tokenOf(s));
}

/** A date list entry: the sample under the pattern, or the pattern when that is empty. */
export function dateEntryLabel(sample: string, pattern: string): string {
  return applyNumFmt(sample, pattern) || pattern;
}
