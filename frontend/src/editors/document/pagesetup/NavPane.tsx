// The navigation pane: every heading of the document; a click goes there.
import type { Node as PMNode } from 'prosemirror-model';
import { useI18n } from '../../../i18n';

export interface NavHeading {
  level: number;
  text: string;
  pos: number;
}

export function navHeadings(doc: PMNode): NavHeading[] {
  const out: NavHeading[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'heading') out.push({ level: Number(node.attrs.level) || 1, text: node.textContent, pos });
    return node.type.name !== 'heading';
  });
  return out;
}

export function NavPane({ headings, onJump }: { headings: NavHeading[]; onJump: (pos: number) => void }) {
  const { t } = useI18n();
  return (
    <div className="qm-nav-pane" data-testid="doc-nav-pane" style={{ position: 'absolute', left: 0, top: 0, width: 200, zIndex: 30, background: 'var(--color-bg)', borderRight: '1px solid var(--color-border)', padding: 8, fontSize: 12, maxHeight: '100%', overflowY: 'auto' }}>
      <div className="mb-1 font-semibold">{t('doc.navPane')}</div>
      {headings.length === 0 && <div style={{ color: 'var(--color-text-muted)' }}>{t('doc.noHeadings')}</div>}
      {headings.map((h) => (
        <button key={h.pos} type="button" className="qm-doc-menu-item block w-full text-left" data-testid="doc-nav-item" style={{ paddingLeft: 4 + (h.level - 1) * 12 }} onMouseDown={(e) => e.preventDefault()} onClick={() => onJump(h.pos)}>
          {h.text || `(H${h.level})`}
        </button>
      ))}
    </div>
  );
}
