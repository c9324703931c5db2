// New attributes for many nodes in one step. Positions and sizes stay, so
// the step maps nothing: decorations, the page window and the selection stay
// where they are, and each changed top-level block is rebuilt once (one
// library attribute step per node rebuilds and checks the whole tree each).
import { Fragment, type Attrs, type Node as PMNode, type Schema } from 'prosemirror-model';
import { Step, StepMap, StepResult, type Mappable } from 'prosemirror-transform';

export interface AttrsChange {
  /** Position of the node (before it). */
  pos: number;
  attrs: Attrs;
}

export class AttrsStep extends Step {
  /** The changes, sorted by position. */
  readonly changes: readonly AttrsChange[];

  constructor(changes: readonly AttrsChange[]) {
    super();
    this.changes = [...changes].sort((a, b) => a.pos - b.pos);
  }

  apply(doc: PMNode): StepResult {
    // Only the blocks up to the last change are visited, and the new tree's
    // list of blocks is one copy of the old one with the changed ones put in:
    // the changes of a long document (its contents) sit in a few of its blocks.
    let blocks: PMNode[] | null = null;
    let k = 0;
    let start = 0;
    try {
      for (let i = 0; i < doc.childCount && k < this.changes.length; i++) {
        const was = doc.child(i);
        let block = was;
        const end = start + block.nodeSize;
        for (; k < this.changes.length && this.changes[k].pos < end; k++) {
          const { pos, attrs } = this.changes[k];
          if (pos < start) return StepResult.fail(`No node at ${pos}`);
          if (pos === start) {
            block = block.type.create(attrs, block.content, block.marks);
            continue;
          }
          const changed = withAttrsAt(block, pos - start - 1, attrs);
          if (!changed) return StepResult.fail(`No node at ${pos}`);
          block = changed;
        }
        if (block !== was) (blocks ??= doc.content.content.slice())[i] = block;
        start = end;
      }
    } catch (e) {
      return StepResult.fail(e instanceof Error ? e.message : String(e));
    }
    if (k < this.changes.length) return StepResult.fail(`No node at ${this.changes[k].pos}`);
    return StepResult.ok(blocks ? doc.copy(Fragment.fromArray(blocks)) : doc);
  }

  getMap(): StepMap {
    return StepMap.empty;
  }

  invert(doc: PMNode): Step {
    // The blocks are walked once: looking each position up from the top would scan the blocks before it.
    const changes: AttrsChange[] = [];
    let i = 0;
    let start = 0;
    for (const { pos } of this.changes) {
      while (i < doc.childCount && pos >= start + doc.child(i).nodeSize) start += doc.child(i++).nodeSize;
      const block = doc.child(i);
      changes.push({ pos, attrs: (pos === start ? block : block.nodeAt(pos - start - 1)!).attrs });
    }
    return new AttrsStep(changes);
  }

  map(mapping: Mappable): Step | null {
    const changes: AttrsChange[] = [];
    for (const c of this.changes) {
      const r = mapping.mapResult(c.pos, 1);
      if (!r.deletedAfter) changes.push({ pos: r.pos, attrs: c.attrs });
    }
    return changes.length ? new AttrsStep(changes) : null;
  }

  toJSON() {
    return { stepType: 'manyAttrs', changes: this.changes.map((c) => ({ pos: c.pos, attrs: c.attrs })) };
  }

  static fromJSON(_schema: Schema, json: { changes?: AttrsChange[] }): AttrsStep {
    if (!Array.isArray(json.changes) || json.changes.some((c) => typeof c.pos !== 'number' || typeof c.attrs !== 'object')) throw new RangeError('Invalid input for AttrsStep.fromJSON');
    return new AttrsStep(json.changes);
  }
}

/** `block` with the node at `at` (inside it) given `attrs`, null when no node starts there: the node and its ancestors inside the block copied, the rest shared. */
function withAttrsAt(block: PMNode, at: number, attrs: Attrs): PMNode | null {
  // A child of the block itself (a contents link in its entry paragraph) is found without resolving.
  for (let j = 0, offset = 0; j < block.childCount && offset <= at; j++) {
    const child = block.child(j);
    if (offset === at) return block.copy(block.content.replaceChild(j, child.type.create(attrs, child.content, child.marks)));
    offset += child.nodeSize;
  }
  const $at = block.resolve(at);
  const node = $at.nodeAfter;
  if (!node) return null;
  let child = node.type.create(attrs, node.content, node.marks);
  for (let d = $at.depth; d >= 0; d--) {
    const parent = $at.node(d);
    child = parent.copy(parent.content.replaceChild($at.index(d), child));
  }
  return child;
}

Step.jsonID('manyAttrs', AttrsStep);
