// Picking elements: a press on a grouped shape picks its whole group, Shift
// adds or removes, and the pressed element becomes the primary (the last
// member), so a multi-selection can be dragged by any of its members.
import type { SelEl, ShapeItem } from './model';

export const sameEl = (a: SelEl, b: SelEl): boolean => a.type === b.type && a.index === b.index;

export function isSelEl(selection: readonly SelEl[], type: SelEl['type'], index: number): boolean {
  return selection.some((m) => m.type === type && m.index === index);
}

/** The primary member: the last one, or null. */
export function primaryOf(selection: readonly SelEl[]): SelEl | null {
  return selection.length > 0 ? selection[selection.length - 1] : null;
}

/** Every shape of the group, in list order. */
export function groupShapeSels(shapes: readonly ShapeItem[], groupId: string): SelEl[] {
  const out: SelEl[] = [];
  shapes.forEach((s, index) => {
    if (s.groupId === groupId) out.push({ type: 'shape', index });
  });
  return out;
}

/** The members a press on the element picks: its group for a grouped shape, else itself. */
export function pressMembers(shapes: readonly ShapeItem[], el: SelEl): SelEl[] {
  if (el.type === 'shape') {
    const gid = shapes[el.index]?.groupId;
    if (gid) return groupShapeSels(shapes, gid);
  }
  return [el];
}

/** The selection after a press on `primary`, whose pick is `members`. */
export function pickSelection(selection: readonly SelEl[], members: readonly SelEl[], primary: SelEl, shift: boolean): SelEl[] {
  const allIn = members.length > 0 && members.every((m) => isSelEl(selection, m.type, m.index));
  if (shift) {
    // The primary is the last member of the result either way.
    if (allIn) return selection.filter((s) => !members.some((m) => sameEl(m, s)));
    const added = members.filter((m) => !isSelEl(selection, m.type, m.index));
    const last = added.filter((m) => sameEl(m, primary));
    return [...selection, ...added.filter((m) => !sameEl(m, primary)), ...last];
  }
  if (allIn && selection.length > 1) {
    return [...selection.filter((s) => !sameEl(s, primary)), primary];
  }
  return [...members.filter((m) => !sameEl(m, primary)), primary];
}
