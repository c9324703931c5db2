import { useState } from 'react';
import { MarkdownHtmlEditor } from '../../src/editors/markdown/MarkdownHtmlEditor';

// ?demo=markdown-editor&mode=html; the initial text comes from
// window.__mdInitial (set by the test before the page's scripts run).
export default function MarkdownEditorDemo() {
  const mode = (new URLSearchParams(location.search).get('mode') ?? 'markdown') as 'markdown' | 'html';
  const w = window as unknown as { __mdInitial?: string; __mdChanges?: string[] };
  const [initial] = useState(() => w.__mdInitial ?? '');
  return (
    <div style={{ height: '100vh' }}>
      <MarkdownHtmlEditor initialContent={initial} mode={mode} onChange={(t) => (w.__mdChanges ??= []).push(t)} />
    </div>
  );
}
