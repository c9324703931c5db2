// The document model as the page exchanges it with the host. The page reads
// it loosely: every record may carry keys the page does not know, and those
// travel back to the host unchanged.

export interface Meta {
  title?: string;
  author?: string;
  subject?: string;
  description?: string;
  language?: string;
  [key: string]: unknown;
}

export interface Inline {
  content?: string;
  /** A hyperlink's runs (some older producers wrote a plain text here). */
  text?: string | (Inline | string)[];
  inline?: (Inline | string)[];
  [key: string]: unknown;
}

export interface Block {
  type?: string;
  /** A paragraph's runs; a text box's blocks; a formula's "shown within the line". */
  inline?: (Inline | string)[] | Block[] | boolean;
  [key: string]: unknown;
}

export interface Document {
  meta?: Meta;
  blocks: Block[];
  comments?: unknown[];
  styles?: unknown;
  pageNumber?: unknown;
  pageSetup?: unknown;
  header?: unknown;
  footer?: unknown;
  protect?: unknown;
  warnings?: unknown;
  raw?: Record<string, unknown>;
  [key: string]: unknown;
}

export interface Warning {
  level: string;
  stage: string;
  message: string;
  path?: string;
  /** The file holds content its format's writer cannot keep: a save must not go over the opened file. */
  unkept?: boolean;
}

/** What every open operation of the host answers. */
export interface OpenResult {
  document: Document | null;
  warnings: Warning[] | null;
  path: string;
  /** The file's bytes in standard base64 (raw-text formats only). */
  rawContent?: string;
  /** The host's copy of an uploaded file. */
  serverPath?: string;
  error?: string;
}

export interface SpellError {
  word: string;
  start?: number;
  end?: number;
  suggest?: string[];
  lang?: string;
  [key: string]: unknown;
}

export interface Candidate {
  word: string;
  [key: string]: unknown;
}
