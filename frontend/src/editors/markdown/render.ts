// Markdown / HTML preview rendering: formula protection, marked with the
// page's heading and code rules, the sanitiser, and the contents list.
import DOMPurify from 'dompurify';

export interface TocItem { id: string; text: string; level: number; line: number }

interface MarkedRenderer {
  heading?: (text: string, level: number, raw: string) => string;
  code?: (code: string, lang: string | undefined, escaped: boolean) => string;
}
interface MarkedInstance { parse(src: string): string | Promise<string> }
interface MarkedGlobal { Marked: new (opts: Record<string, unknown>) => MarkedInstance }
interface HljsGlobal {
  getLanguage(name: string): unknown;
  highlight(code: string, opts: { language: string; ignoreIllegals?: boolean }): { value: string };
  highlightAuto(code: string): { value: string };
}
type RenderMath = (el: HTMLElement, opts: Record<string, unknown>) => void;

declare global {
  interface Window {
    marked?: MarkedGlobal;
    hljs?: HljsGlobal;
    renderMathInElement?: RenderMath;
  }
}

/** Lower-case; keep word characters, CJK ideographs, whitespace and "-"; whitespace runs to "-". */
export function slugify(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\w\u4e00-\u9fa5\s-]/g, '')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-');
}

const collapse = (inner: string) => inner.replace(/\s+/g, ' ').trim();

/** Keeps the line-break option from splitting formulas. */
export function protectFormulas(src: string): string {
  return src
    .replace(/\$\$([\s\S]+?)\$\$/g, (_m, inner: string) => `$$${collapse(inner)}$$`)
    .replace(/\$([^$\n]+?)\$/g, (_m, inner: string) => `$${collapse(inner)}$`);
}

// Formulas leave the source before marked runs and come back after it, so
// Markdown's escapes ("\\", "\,", "\{") and emphasis never touch the LaTeX.
// A placeholder is made of private-use characters only: marked, highlight.js
// and the sanitiser pass them through untouched.
const PH_OPEN = '\uE000';
const PH_CLOSE = '\uE001';
const PH_DIGIT0 = 0xe010;
const FORMULA = /\$\$[\s\S]+?\$\$|\\\[[\s\S]+?\\\]|\\\([\s\S]+?\\\)|\$[^$\n]+?\$/g;
const PLACEHOLDER = new RegExp(`${PH_OPEN}([\uE010-\uE019]+)${PH_CLOSE}`, 'g');

export interface ShieldedFormulas {
  text: string;
  formulas: string[];
}

/** Replaces each formula (with its delimiters) by a placeholder. */
export function shieldFormulas(src: string): ShieldedFormulas {
  const formulas: string[] = [];
  const text = src.replace(FORMULA, (m) => {
    const digits = String(formulas.length).replace(/\d/g, (d) => String.fromCharCode(PH_DIGIT0 + Number(d)));
    formulas.push(m);
    return PH_OPEN + digits + PH_CLOSE;
  });
  return { text, formulas };
}

/** Puts the formulas back, as text, where their placeholders ended up. */
export function restoreFormulas(html: string, formulas: string[]): string {
  return html.replace(PLACEHOLDER, (m, digits: string) => {
    const i = Number([...digits].map((c) => c.charCodeAt(0) - PH_DIGIT0).join(''));
    return i < formulas.length ? escapeHtml(formulas[i]) : m;
  });
}

export function escapeHtml(s: string): string {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function highlightCode(code: string, lang: string | undefined): string {
  const hljs = window.hljs;
  const language = (lang || '').trim().split(/\s+/)[0];
  try {
    if (hljs && language && hljs.getLanguage(language)) {
      return `<pre><code class="hljs language-${escapeHtml(language)}">${hljs.highlight(code, { language, ignoreIllegals: true }).value}</code></pre>`;
    }
    if (hljs) return `<pre><code class="hljs">${hljs.highlightAuto(code).value}</code></pre>`;
  } catch {
    /* falls back to the escaped code */
  }
  return `<pre><code>${escapeHtml(code)}</code></pre>`;
}

let markedInstance: MarkedInstance | null = null;
let markedFrom: MarkedGlobal | null = null;

function getMarked(): MarkedInstance | null {
  const g = window.marked;
  if (!g?.Marked) return null;
  if (markedInstance && markedFrom === g) return markedInstance;
  const renderer: MarkedRenderer = {
    heading: (text, level, raw) => `<h${level} id="${escapeHtml(slugify(raw))}">${text}</h${level}>\n`,
    code: (code, lang) => highlightCode(code, lang),
  };
  markedInstance = new g.Marked({ gfm: true, breaks: true, renderer });
  markedFrom = g;
  return markedInstance;
}

export function markedAvailable(): boolean {
  return !!window.marked?.Marked;
}

// Only http, https and mailto addresses, fragment links and relative paths
// (no scheme before the first "/", "?" or "#").
const SAFE_URI = /^(?:(?:https?|mailto):|[^:/?#]*(?:[/?#]|$))/i;
const FORBID_TAGS = ['script', 'noscript', 'iframe', 'frame', 'object', 'embed', 'style', 'link', 'meta', 'base',
  'form', 'input', 'button', 'textarea', 'select', 'option', 'svg', 'math', 'template'];

// DOMPurify lets data: addresses through on pictures; none pass here.
let hooked = false;
function installHooks(): void {
  if (hooked) return;
  hooked = true;
  DOMPurify.addHook('uponSanitizeAttribute', (_node, data) => {
    const name = data.attrName.toLowerCase();
    if (name !== 'src' && name !== 'href' && name !== 'xlink:href' && name !== 'srcset') return;
    // eslint-disable-next-line no-control-regex
    const v = data.attrValue.replace(/[\u0000-\u0020\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000]/g, '').toLowerCase();
    if (v.startsWith('data:') || (name === 'srcset' && v.includes('data:'))) data.keepAttr = false;
  });
}

/** Nothing of the previewed text may run as script in the page or act on it. */
export function sanitizeHtml(html: string): string {
  installHooks();
  return DOMPurify.sanitize(html, {
    FORBID_TAGS,
    FORBID_ATTR: ['srcdoc', 'formaction', 'action', 'style'],
    ALLOWED_URI_REGEXP: SAFE_URI,
    ALLOW_DATA_ATTR: false,
    USE_PROFILES: { html: true },
  }) as string;
}

/** Markdown to sanitised HTML; throws what the parser throws. */
export function renderMarkdown(src: string): string {
  const m = getMarked();
  if (!m) throw new Error('marked is not loaded');
  const { text, formulas } = shieldFormulas(protectFormulas(src));
  const out = m.parse(text);
  if (typeof out !== 'string') throw new Error('unexpected asynchronous renderer');
  // The formulas return escaped, as text: nothing of them can become markup.
  return restoreFormulas(sanitizeHtml(out), formulas);
}

export function typesetFormulas(el: HTMLElement): void {
  try {
    window.renderMathInElement?.(el, {
      delimiters: [
        { left: '$$', right: '$$', display: true },
        { left: '$', right: '$', display: false },
        { left: '\\(', right: '\\)', display: false },
        { left: '\\[', right: '\\]', display: true },
      ],
      throwOnError: false,
      trust: false,
    });
  } catch {
    /* formulas stay as text */
  }
}

const HEADING_LINE = /^(#{1,6})\s+(.+?)(?:\s+#+)?\s*$/;

/** Headings of the source, skipping fenced code. */
export function extractToc(src: string): TocItem[] {
  const out: TocItem[] = [];
  let inCode = false;
  src.split('\n').forEach((line, i) => {
    const trimmed = line.trim();
    if (trimmed.startsWith('```')) {
      inCode = !inCode;
      return;
    }
    if (inCode) return;
    const m = HEADING_LINE.exec(line);
    if (!m) return;
    const text = m[2].trim();
    out.push({ id: slugify(text), text, level: m[1].length, line: i + 1 });
  });
  return out;
}

/** Source coloured as XML for the HTML mode's highlight layer. */
export function highlightHtmlSource(src: string): string {
  const hljs = window.hljs;
  if (hljs?.getLanguage('xml')) {
    try {
      return hljs.highlight(src, { language: 'xml', ignoreIllegals: true }).value + '\n';
    } catch {
      /* the plain colouring below */
    }
  }
  const esc = escapeHtml(src);
  return esc
    .replace(/&lt;!--[\s\S]*?--&gt;/g, (c) => `<span style="color:#6e7781;font-style:italic">${c}</span>`)
    .replace(/(&lt;\/?)([A-Za-z][\w:-]*)([^&]*?)(\/?&gt;)/g, (_m, open: string, tag: string, attrs: string, close: string) => {
      const a = attrs.replace(/([\w:-]+)(=)(&quot;[^&]*?&quot;|'[^']*')/g,
        '<span style="color:#953800">$1</span>$2<span style="color:#0a3069">$3</span>');
      return `${open}<span style="color:#0550ae;font-weight:bold">${tag}</span>${a}${close}`;
    }) + '\n';
}
