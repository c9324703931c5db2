// Decoration records turned into ProseMirror decorations, and the signature of
// a decoration set as it stands (mapped through later edits).
import type { Node as PMNode } from 'prosemirror-model';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { signatureOf, specBody, styleOf, type DecoSpec } from './records';

interface PgSpec {
  pgBody: string;
  pgPos?: number;
}

function lineBreakWidget(mt: number, pos: number) {
  return () => {
    const span = document.createElement('span');
    span.className = 'pg-linebreak';
    span.style.marginTop = `${mt}px`;
    span.setAttribute('data-pg-pos', String(pos));
    span.setAttribute('aria-hidden', 'true');
    return span;
  };
}

/** The decoration set of some records; records that do not fit the document are dropped. */
export function buildDecorationSet(doc: PMNode, specs: readonly DecoSpec[]): DecorationSet {
  const size = doc.content.size;
  const decos: Decoration[] = [];
  for (const s of specs) {
    const body = specBody(s);
    if (s.kind === 'widget') {
      if (s.pos < 1 || s.pos > size) continue;
      decos.push(Decoration.widget(s.pos, lineBreakWidget(s.mt, s.pos), { side: -1, marks: [], key: `pg-lb:${s.mt}`, pgBody: body, pgPos: s.pos } as never));
      continue;
    }
    if (s.from < 0 || s.to > size || s.to <= s.from) continue;
    const node = doc.nodeAt(s.from);
    if (!node || s.from + node.nodeSize !== s.to) continue;
    const attrs: Record<string, string> = { class: s.cls.join(' ') };
    const style = styleOf(s);
    if (style) attrs.style = style;
    decos.push(Decoration.node(s.from, s.to, attrs, { pgBody: body } as never));
  }
  return DecorationSet.create(doc, decos);
}

/** The set's signature, in the same form as `specSignature`. */
export function setSignature(set: DecorationSet): string {
  const entries: [number, number, string][] = [];
  for (const d of set.find()) {
    const spec = d.spec as PgSpec;
    entries.push([d.from, d.to, spec?.pgBody ?? '']);
  }
  return signatureOf(entries);
}
