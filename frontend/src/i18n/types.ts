/** One text of the translation table in both interface languages. */
export interface TranslationEntry {
  en: string;
  zh: string;
}

/** One family of keys (`app.*`, `print.*` ...), kept in its own file under table/. */
export type TranslationFamily = Record<string, TranslationEntry>;

export type TParams = Record<string, string | number | boolean | null | undefined>;
