// The navigation pane: every heading of the document; a click goes there.
import type { Node as PMNode } from 'prosemirror-model';
import { memo, useRef } from 'react';
import { useI18n } from '../../../i18n';
import { useTree, type TreeStore } from '../editor/treeStore';

export interface NavHeading {
  level: number;
  text: string;
  pos: number;
}

type Found = { level: number; text: string; at: number };
// The headings inside each top-level block, kept by node: an edit changes one block.
const perBlock = new WeakMap<PMNode, Found[]>();

function headingsOf(node: PMNode): Found[] {
  let list = perBlock.get(node);
  if (list) return list;
  list = [];
  const found = list;
  if (node.type.name === 'heading') found.push({ level: Number(node.attrs.level) || 1, text: node.textContent, at: 0 });
  else
    node.descendants((n, p) => {
      if (n.type.name === 'heading') found.push({ level: Number(n.attrs.level) || 1, text: n.textContent, at: p + 1 });
      return n.type.name !== 'heading';
    });
  perBlock.set(node, found);
  return found;
}

export function navHeadings(doc: PMNode): NavHeading[] {
  const out: NavHeading[] = [];
  doc.forEach((node, offset) => {
    for (const h of headingsOf(node)) out.push({ level: h.level, text: h.text, pos: offset + h.at });
  });
  return out;
}

/** Same levels and texts: the pane draws the same (positions are looked up at the click). */
export function sameHeadings(a: readonly NavHeading[], b: readonly NavHeading[]): boolean {
  return a.length === b.length && a.every((h, i) => h.level === b[i].level && h.text === b[i].text);
}

// One row; typing in a heading draws that row again, not all of them.
const NavItem = memo(function NavItem({ index, level, text, onJump }: { index: number; level: number; text: string; onJump: (index: number) => void }) {
  return (
    <button type="button" className="qm-doc-menu-item block w-full text-left" data-testid="doc-nav-item" style={{ paddingLeft: 4 + (level - 1) * 12 }} onMouseDown={(e) => e.preventDefault()} onClick={() => onJump(index)}>
      {text || `(H${level})`}
    </button>
  );
});

/** `onJump` gets the index of the heading pressed. */
export const NavPane = memo(function NavPane({ headings, onJump }: { headings: readonly NavHeading[]; onJump: (index: number) => void }) {
  const { t } = useI18n();
  return (
    <div className="qm-nav-pane" data-testid="doc-nav-pane" style={{ position: 'absolute', left: 0, top: 0, width: 200, zIndex: 30, background: 'var(--color-bg)', borderRight: '1px solid var(--color-border)', padding: 8, fontSize: 12, maxHeight: '100%', overflowY: 'auto' }}>
      <div className="mb-1 font-semibold">{t('doc.navPane')}</div>
      {headings.length === 0 && <div style={{ color: 'var(--color-text-muted)' }}>{t('doc.noHeadings')}</div>}
      {headings.map((h, i) => (
        <NavItem key={i} index={i} level={h.level} text={h.text} onJump={onJump} />
      ))}
    </div>
  );
});

/** The pane over the current tree: drawn again only when the headings' levels or texts change. */
export function LiveNavPane({ tree, onJump }: { tree: TreeStore; onJump: (pos: number) => void }) {
  const doc = useTree(tree);
  const last = useRef<NavHeading[]>([]);
  const next = doc ? navHeadings(doc) : [];
  if (!sameHeadings(last.current, next)) last.current = next;
  const jump = useRef(onJump);
  jump.current = onJump;
  const onIndex = useRef((i: number) => {
    const d = tree.get();
    const h = d ? navHeadings(d)[i] : undefined;
    if (h) jump.current(h.pos);
  });
  return <NavPane headings={last.current} onJump={onIndex.current} />;
}
