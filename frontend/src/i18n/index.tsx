import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { loadLang, saveLang, LANGS, type Lang } from '../lib/settings';
import { TRANSLATIONS } from './table';
import type { TParams, TranslationFamily } from './types';

export type { Lang } from '../lib/settings';
export { LANGS } from '../lib/settings';
export type { TParams, TranslationEntry, TranslationFamily } from './types';
export { TRANSLATIONS } from './table';

/** Replaces every "{name}" of the text by the parameter's value as text. */
export function applyParams(text: string, params?: TParams): string {
  if (!params) return text;
  let out = text;
  for (const name of Object.keys(params)) {
    out = out.split(`{${name}}`).join(String(params[name]));
  }
  return out;
}

/** "zh" and "mixed" read the Chinese text; everything else the English one. */
export function pickText(entry: { en: string; zh: string }, lang: Lang): string {
  return lang === 'zh' || lang === 'mixed' ? entry.zh : entry.en;
}

/** The key's text in the language; a missing key gives the fallback (the key itself by default). */
export function translate(
  lang: Lang,
  key: string,
  params?: TParams,
  fallback: string = key,
  table: TranslationFamily = TRANSLATIONS,
): string {
  const entry = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
  return applyParams(entry ? pickText(entry, lang) : fallback, params);
}

export function hasKey(key: string, table: TranslationFamily = TRANSLATIONS): boolean {
  return Object.prototype.hasOwnProperty.call(table, key);
}

export interface I18nValue {
  lang: Lang;
  setLang: (lang: Lang) => void;
  /** The key's text; a missing key shows the key. */
  t: (key: string, params?: TParams) => string;
  /** Like `t`, but a missing key gives the fallback. */
  tf: (key: string, fallback: string, params?: TParams) => string;
  has: (key: string) => boolean;
}

// Used outside a provider: English is not even looked up, the caller gets the
// key (or fallback) back, so a stray component never crashes.
const NO_PROVIDER: I18nValue = {
  lang: 'en',
  setLang: () => {},
  t: (key, params) => applyParams(key, params),
  tf: (_key, fallback, params) => applyParams(fallback, params),
  has: () => false,
};

const I18nContext = createContext<I18nValue>(NO_PROVIDER);

export function I18nProvider({ children, initialLang }: { children?: ReactNode; initialLang?: Lang }) {
  const [lang, setLangState] = useState<Lang>(() =>
    initialLang && LANGS.includes(initialLang) ? initialLang : loadLang(),
  );
  const setLang = useCallback((next: Lang) => {
    const v: Lang = LANGS.includes(next) ? next : 'en';
    setLangState(v);
    saveLang(v);
  }, []);
  const value = useMemo<I18nValue>(
    () => ({
      lang,
      setLang,
      t: (key, params) => translate(lang, key, params),
      tf: (key, fallback, params) => translate(lang, key, params, fallback),
      has: (key) => hasKey(key),
    }),
    [lang, setLang],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  return useContext(I18nContext);
}
