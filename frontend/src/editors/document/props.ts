import type { Backend } from '../../services/backend';
import type { Document, SpellError } from '../../types/document';

/** What the shell gives the document editor of a tab (it mounts one per tab, keyed by the tab). */
export interface DocumentEditorProps {
  document: Document;
  spellErrors?: SpellError[];
  onChange?: (doc: Document) => void;
  onManualSpellCheck?: (text: string) => void;
  spellChecking?: boolean;
  zoom?: number;
  onZoomChange?: (zoom: number) => void;
  backend?: Backend | null;
  onToast?: (msg: string) => void;
  initialUnlockHash?: string;
  onUnlockChange?: (hash: string) => void;
}
