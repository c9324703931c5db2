// Stand-in for the document editor, behind the props the shell gives the real
// one: it shows the document's text, one paragraph per line, and hands back a
// new document on every edit. Blocks whose line is unchanged are kept as they
// are, so undoing an edit hands back the opened document again.
import { useEffect, useRef, useState } from 'react';
import type { Backend } from '../../services/backend';
import type { Block, Document, Inline, SpellError } from '../../types/document';

export interface DocumentEditorProps {
  document: Document;
  spellErrors: SpellError[];
  onChange: (doc: Document) => void;
  onManualSpellCheck?: (text: string) => void;
  spellChecking?: boolean;
  zoom: number;
  onZoomChange?: (zoom: number) => void;
  backend?: Backend | null;
  onToast?: (msg: string) => void;
  initialUnlockHash?: string;
  onUnlockChange?: (hash: string) => void;
}

function inlineText(list: unknown): string {
  if (!Array.isArray(list)) return '';
  return list
    .map((r: Inline | string) =>
      typeof r === 'string' ? r : typeof r?.content === 'string' ? r.content : typeof r?.text === 'string' ? r.text : inlineText(r?.inline),
    )
    .join('');
}

function blockText(b: Block): string {
  if (Array.isArray(b.inline)) return inlineText(b.inline);
  if (typeof b.code === 'string') return b.code;
  if (Array.isArray(b.rows)) {
    return (b.rows as unknown[])
      .map((row) => (Array.isArray(row) ? row : []).map((c) => inlineText((c as Block)?.inline)).join('\t'))
      .join(' | ');
  }
  if (Array.isArray(b.items)) return (b.items as Block[][]).map((it) => (Array.isArray(it) ? it.map(blockText).join(' ') : '')).join(' · ');
  return '';
}

export function documentText(doc: Document): string {
  return (Array.isArray(doc?.blocks) ? doc.blocks : []).map(blockText).join('\n');
}

export function StandInDocumentEditor({ document: doc, onChange, zoom, onManualSpellCheck, spellChecking }: DocumentEditorProps) {
  const [text, setText] = useState(() => documentText(doc));
  const own = useRef<Document>(doc);
  const area = useRef<HTMLTextAreaElement | null>(null);

  // The shell's spelling panel jumps through this window-level function.
  useEffect(() => {
    const w = window as unknown as { __docJumpToWord?: (word: string) => boolean };
    const jump = (word: string) => {
      const el = area.current;
      if (!el || !word) return false;
      const at = el.value.toLowerCase().indexOf(word.toLowerCase());
      if (at < 0) return false;
      el.focus();
      el.setSelectionRange(at, at + word.length);
      return true;
    };
    w.__docJumpToWord = jump;
    return () => {
      if (w.__docJumpToWord === jump) delete w.__docJumpToWord;
    };
  }, []);

  useEffect(() => {
    if (doc !== own.current) {
      own.current = doc;
      setText(documentText(doc));
    }
  }, [doc]);

  const edit = (value: string) => {
    setText(value);
    const base = own.current;
    const old = Array.isArray(base.blocks) ? base.blocks : [];
    const blocks = value.split('\n').map((line, i): Block =>
      old[i] && blockText(old[i]) === line ? old[i] : { type: 'paragraph', inline: [{ content: line }] },
    );
    // Lines past the end of the text drop their blocks; untouched blocks keep identity.
    const same = blocks.length === old.length && blocks.every((b, i) => b === old[i]);
    const next: Document = same ? base : { ...base, blocks };
    own.current = next;
    onChange(next);
  };

  return (
    <div className="flex h-full flex-col" data-testid="document-editor" data-standin="document">
      {onManualSpellCheck && (
        <div className="mx-4 mt-3 flex">
          <button
            type="button"
            className="btn btn-ghost px-2 py-1 text-[13px]"
            disabled={spellChecking}
            onClick={() => onManualSpellCheck(text)}
            data-testid="document-spellcheck"
          >
            {spellChecking ? '…' : 'ABC ✓'}
          </button>
        </div>
      )}
      <textarea
        ref={area}
        className="m-4 flex-1 resize-none rounded border border-[var(--color-border)] bg-[var(--color-surface)] p-4 text-[var(--color-text)]"
        style={{ fontSize: `${(15 * zoom) / 100}px` }}
        value={text}
        spellCheck={false}
        onChange={(e) => edit(e.target.value)}
        data-testid="document-text"
      />
    </div>
  );
}

export default StandInDocumentEditor;
