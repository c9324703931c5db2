// The slide editor under the pointer and the keyboard: picking, dragging at
// several zooms, deleting with the animations renumbered, the font-size box,
// the element clipboard, inline editing, keys in text fields, master view
// and the context menu.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, within } from '@testing-library/react';
import type { SlideData, SlideShape } from '../src/types/slide';
import { mountSlideEditor } from './slideMount';

const W = 12192000;
const H = 6858000;
/** Canvas pixels → EMU at 16:9 (808 canvas pixels across). */
const emu = (px: number) => (px * W) / 808;
const box = (x: number, y: number, w = 100, h = 60) => ({ x: emu(x), y: emu(y), cx: emu(w), cy: emu(h) });
const shape = (x: number, y: number, over: Partial<SlideShape> = {}): SlideShape => ({ kind: 'text', text: `s${x}`, ...box(x, y), ...over });
const deck = (shapes: SlideShape[], over: Partial<SlideData> = {}): SlideData[] => [
  { title: 'One', content: '', shapes, pageW: W, pageH: H, ...over },
  { title: 'Two', content: '', shapes: [], pageW: W, pageH: H },
];

function mount(slides?: SlideData[]) {
  const ed = mountSlideEditor(slides);
  const { shapeEl } = ed;
  const shapes = () => [...ed.container.querySelectorAll('[data-testid=slide-canvas] [data-testid=slide-shape]')] as HTMLElement[];
  const left = (i: number) => parseFloat(shapeEl(i).style.left);
  const top = (i: number) => parseFloat(shapeEl(i).style.top);
  const selected = () => shapes().map((s) => s.style.outline !== '');
  const primary = () => shapes().findIndex((s) => s.querySelector('[data-testid=resize-handle]'));
  const press = (target: Element, x = 0, y = 0, shiftKey = false) => fireEvent.pointerDown(target, { button: 0, clientX: x, clientY: y, shiftKey });
  const drag = (target: Element, from: [number, number], to: [number, number], shiftKey = false) => {
    press(target, from[0], from[1], shiftKey);
    fireEvent.pointerMove(window, { clientX: (from[0] + to[0]) / 2, clientY: (from[1] + to[1]) / 2 });
    fireEvent.pointerMove(window, { clientX: to[0], clientY: to[1] });
    fireEvent.pointerUp(window, { clientX: to[0], clientY: to[1] });
  };
  const key = (k: string, opts: Partial<KeyboardEventInit> = {}, target: Element | Window = window) => fireEvent.keyDown(target, { key: k, ...opts });
  return { ...ed, shapes, left, top, selected, primary, press, drag, key };
}

// Every test mounts the whole editor; on a loaded runner the file's first mount alone takes seconds.
vi.setConfig({ testTimeout: 15000 });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('picking', () => {
  it('picks the whole group with the pressed shape primary; Shift on it removes the group', () => {
    const ed = mount(deck([shape(10, 10, { groupId: 'grp1' }), shape(200, 10), shape(400, 10, { groupId: 'grp1' })]));
    ed.press(ed.shapeEl(2));
    fireEvent.pointerUp(window);
    expect(ed.selected()).toEqual([true, false, true]);
    expect(ed.primary()).toBe(2);
    ed.press(ed.shapeEl(1), 0, 0, true);
    fireEvent.pointerUp(window);
    expect(ed.selected()).toEqual([true, true, true]);
    expect(ed.primary()).toBe(1);
    ed.press(ed.shapeEl(0), 0, 0, true);
    fireEvent.pointerUp(window);
    expect(ed.selected()).toEqual([false, true, false]);
    // A press on the canvas outside every element selects nothing.
    ed.press(ed.q.getByTestId('slide-canvas'));
    expect(ed.selected()).toEqual([false, false, false]);
  });

  it('keeps a multi-selection when one of its members is pressed, which becomes primary', () => {
    const ed = mount(deck([shape(10, 10), shape(200, 10)]));
    ed.press(ed.shapeEl(0));
    ed.press(ed.shapeEl(1), 0, 0, true);
    fireEvent.pointerUp(window);
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    expect(ed.selected()).toEqual([true, true]);
    expect(ed.primary()).toBe(0);
  });
});

describe('dragging', () => {
  it('moves a multi-selection by the pointer, each member stopping at 0; one undo step for the drag', () => {
    const ed = mount(deck([shape(10, 40), shape(100, 200)]));
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    ed.drag(ed.shapeEl(1), [300, 300], [250, 270], true);
    expect(ed.left(0)).toBe(0);
    expect(ed.top(0)).toBeCloseTo(10, 6);
    expect(ed.left(1)).toBeCloseTo(50, 6);
    expect(ed.top(1)).toBeCloseTo(170, 6);
    const undo = ed.q.getByTestId('cmd-undo') as HTMLButtonElement;
    expect(undo.disabled).toBe(false);
    fireEvent.click(undo);
    expect(ed.left(0)).toBeCloseTo(10, 6);
    expect(ed.left(1)).toBeCloseTo(100, 6);
    expect(undo.disabled).toBe(true);
  });

  it('stops resizing at 20 units and rotates one degree per pixel to the right', () => {
    const ed = mount(deck([shape(100, 100)]));
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    ed.drag(within(ed.shapeEl(0)).getByTestId('resize-handle'), [500, 500], [-500, -500]);
    expect([parseFloat(ed.shapeEl(0).style.width), parseFloat(ed.shapeEl(0).style.height)]).toEqual([2.5, 2.5]);
    expect([ed.left(0), ed.top(0)].map((v) => Math.round(v))).toEqual([100, 100]);
    ed.drag(within(ed.shapeEl(0)).getByTestId('rotate-handle'), [10, 10], [55, 80]);
    expect(ed.shapeEl(0).style.transform).toBe('rotate(45deg)');
  });

  it.each([
    [50, 2],
    [150, 2 / 3],
  ])('at zoom %i the element moves by the pointer\'s distance on screen', (zoom, factor) => {
    const ed = mount(deck([shape(100, 100)]));
    ed.tab('view');
    const steps = (zoom - 100) / 25;
    for (let i = 0; i < Math.abs(steps); i++) fireEvent.click(ed.q.getByTestId(steps < 0 ? 'cmd-zoom-out' : 'cmd-zoom-in'));
    expect(ed.q.getByTestId('zoom-value').textContent).toBe(`${zoom}%`);
    ed.drag(ed.shapeEl(0), [400, 400], [460, 430]);
    expect(ed.left(0)).toBeCloseTo(100 + 60 * factor, 6);
    expect(ed.top(0)).toBeCloseTo(100 + 30 * factor, 6);
    // On screen: canvas pixels times the zoom, the pointer's 60 and 30.
    expect(((ed.left(0) - 100) * zoom) / 100).toBeCloseTo(60, 6);
    ed.drag(within(ed.shapeEl(0)).getByTestId('rotate-handle'), [0, 0], [45, 0]);
    expect(ed.shapeEl(0).style.transform).toBe(`rotate(${45 * factor}deg)`);
  });

  it('while moving, shifts the members on their own layer and hands every move to the shell; the thumbnail catches up at the release', () => {
    const ed = mount(deck([shape(100, 100), shape(300, 200)]));
    const thumbLeft = () => parseFloat((ed.container.querySelector('[data-testid=slide-card][data-active=true] [data-testid=thumb-shape]') as HTMLElement).style.left);
    const count = ed.snapshots.length;
    ed.press(ed.shapeEl(0), 400, 400);
    fireEvent.pointerMove(window, { clientX: 430, clientY: 410 });
    fireEvent.pointerMove(window, { clientX: 460, clientY: 420 });
    expect([ed.left(0), ed.top(0)]).toEqual([100, 100]);
    expect(ed.shapeEl(0).style.transform).toBe('translate(60px, 20px)');
    expect(ed.shapeEl(0).style.willChange).toBe('transform');
    expect(ed.shapeEl(1).style.transform).toBe('');
    expect(ed.snapshots.length).toBe(count + 2);
    expect(ed.last()[0].shapes![0].x).toBe(Math.round(emu(160)));
    expect(thumbLeft()).toBeCloseTo(100, 6);
    fireEvent.pointerUp(window);
    expect([ed.left(0), ed.top(0)]).toEqual([160, 120]);
    expect(ed.shapeEl(0).style.transform).toBe('');
    expect(ed.shapeEl(0).style.willChange).toBe('');
    expect(thumbLeft()).toBeCloseTo(160, 6);
  });

  it('with the Web Animations API, shifts a moved member by a held animation and ends it at the release', () => {
    // A stand-in for the browser's API: what each held animation shows.
    const held: { el: Element; frames: Keyframe[]; cancelled: boolean }[] = [];
    const animate = vi.fn(function (this: Element, frames: Keyframe[]) {
      const rec = { el: this, frames, cancelled: false };
      held.push(rec);
      return { effect: { setKeyframes: (k: Keyframe[]) => (rec.frames = k) }, cancel: () => (rec.cancelled = true) } as unknown as Animation;
    });
    Object.defineProperty(HTMLElement.prototype, 'animate', { value: animate, configurable: true, writable: true });
    try {
      const ed = mount(deck([shape(100, 100), shape(300, 200, { rotation: 30 })]));
      ed.press(ed.shapeEl(1), 400, 400);
      fireEvent.pointerMove(window, { clientX: 430, clientY: 410 });
      fireEvent.pointerMove(window, { clientX: 460, clientY: 420 });
      // One animation for the drag, its value moved; the inline style keeps the place of the start.
      expect(held.length).toBe(1);
      expect(held[0].el).toBe(ed.shapeEl(1));
      expect(held[0].frames).toEqual([{ transform: 'translate(60px, 20px) rotate(30deg)' }, { transform: 'translate(60px, 20px) rotate(30deg)' }]);
      expect(ed.left(1)).toBeCloseTo(300, 6);
      expect(ed.top(1)).toBeCloseTo(200, 6);
      expect(ed.shapeEl(1).style.transform).toBe('rotate(30deg)');
      expect(ed.shapeEl(1).style.willChange).toBe('transform');
      fireEvent.pointerUp(window);
      expect(held[0].cancelled).toBe(true);
      expect(ed.left(1)).toBeCloseTo(360, 6);
      expect(ed.top(1)).toBeCloseTo(220, 6);
      expect(ed.shapeEl(1).style.transform).toBe('rotate(30deg)');
      expect(ed.shapeEl(1).style.willChange).toBe('');
    } finally {
      delete (HTMLElement.prototype as { animate?: unknown }).animate;
    }
  });

  it('moves nothing while the pointer has not moved, and no step is recorded', () => {
    const ed = mount(deck([shape(100, 100)]));
    const before = ed.snapshots.length;
    ed.press(ed.shapeEl(0), 5, 5);
    fireEvent.pointerMove(window, { clientX: 5, clientY: 5 });
    fireEvent.pointerUp(window);
    expect(ed.snapshots.length).toBe(before);
    expect((ed.q.getByTestId('cmd-undo') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('deleting', () => {
  it('deletes positions 1 and 3 of 5: the animation on 4 becomes 2, the one on 3 is dropped', () => {
    const ed = mount(deck([0, 1, 2, 3, 4].map((i) => shape(10 + 150 * i, 10))));
    ed.tab('animations');
    const animate = (i: number, effect: string) => {
      ed.press(ed.shapeEl(i));
      fireEvent.pointerUp(window);
      fireEvent.click(ed.q.getByTestId('cmd-anim'));
      fireEvent.click(ed.q.getByTestId(`anim-entrance-${effect}`));
    };
    animate(3, 'fade');
    animate(4, 'zoom');
    animate(0, 'fly');
    const rows = () => ed.q.queryAllByTestId('anim-row').map((r) => [r.dataset.target, r.textContent?.replace('✕', '')]);
    expect(rows()).toEqual([['shape_3', 'fade'], ['shape_4', 'zoom'], ['shape_0', 'fly']]);
    ed.press(ed.shapeEl(1));
    ed.press(ed.shapeEl(3), 0, 0, true);
    fireEvent.pointerUp(window);
    ed.key('Delete');
    expect(ed.shapes().map((s) => s.textContent)).toEqual(['s10×', 's310×', 's610×']);
    expect(rows()).toEqual([['shape_2', 'zoom'], ['shape_0', 'fly']]);
    expect(ed.selected()).toEqual([false, false, false]);
    // One step for the whole deletion.
    fireEvent.click(ed.q.getByTestId('slide-tab-home'));
    fireEvent.click(ed.q.getByTestId('cmd-undo'));
    expect(ed.shapes()).toHaveLength(5);
  });
});

describe('the font-size box', () => {
  const box = (ed: ReturnType<typeof mount>) => ed.q.getByTestId('font-size-box') as HTMLInputElement;
  const type = (ed: ReturnType<typeof mount>, text: string) => {
    fireEvent.focus(box(ed));
    fireEvent.change(box(ed), { target: { value: text } });
    fireEvent.blur(box(ed));
  };

  it('stores and shows 9 for 9 at 16:9, 400 pt for 500, and is empty for mixed sizes or nothing selected', () => {
    const ed = mount(deck([
      shape(10, 10, { sizePt: 18 }),
      shape(200, 10, { paras: [{ runs: [{ text: 'a', sizePt: 12 }, { text: 'b', sizePt: 20 }] }] }),
    ]));
    expect(box(ed).value).toBe('');
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    expect(box(ed).value).toBe('18');
    type(ed, '9');
    expect(box(ed).value).toBe('9');
    expect(ed.last()[0].shapes![0].sizePt).toBe(9);
    type(ed, '500');
    expect(box(ed).value).toBe('400');
    expect(ed.last()[0].shapes![0].sizePt).toBe(400);
    ed.press(ed.shapeEl(1));
    fireEvent.pointerUp(window);
    expect(box(ed).value).toBe('');
    type(ed, '9');
    expect(ed.last()[0].shapes![1].paras![0].runs.map((r) => r.sizePt)).toEqual([9, 9]);
    expect(box(ed).value).toBe('9');
  });

  it('asks for an element first, and "A+" adds two canvas pixels', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const ed = mount(deck([shape(10, 10, { sizePt: 18 })]));
    type(ed, '12');
    expect(alert).toHaveBeenCalledWith('Please select an element first');
    fireEvent.click(ed.q.getByTestId('cmd-font-up'));
    expect(alert).toHaveBeenLastCalledWith('请先选择元素');
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    const before = parseFloat((ed.shapeEl(0).querySelector('[data-testid=shape-face]') as HTMLElement).style.fontSize);
    fireEvent.click(ed.q.getByTestId('cmd-font-up'));
    expect(parseFloat((ed.shapeEl(0).querySelector('[data-testid=shape-face]') as HTMLElement).style.fontSize)).toBeCloseTo(before + 2, 6);
  });
});

describe('the element clipboard and inline editing', () => {
  it('pastes twice at the same spot 2 px right of and below the copy, also on another slide', () => {
    const ed = mount(deck([shape(100, 50)]));
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    ed.key('c', { ctrlKey: true });
    ed.key('v', { ctrlKey: true });
    ed.key('v', { ctrlKey: true });
    expect(ed.shapes().map((_, i) => [Math.round(ed.left(i) * 1000) / 1000, Math.round(ed.top(i) * 1000) / 1000])).toEqual([[100, 50], [102, 52], [102, 52]]);
    expect(ed.primary()).toBe(2);
    ed.key('ArrowRight');
    expect(ed.q.getByTestId('slide-position').textContent).toBe('2 / 2');
    ed.key('v', { metaKey: true });
    expect(ed.shapes()).toHaveLength(1);
    expect(ed.left(0)).toBeCloseTo(102, 6);
  });

  it('commits an edit of a three-paragraph shape as one paragraph in the first visible run\'s style', () => {
    const ed = mount(deck([shape(100, 50, {
      text: ' \nBody\nEnd',
      paras: [
        { align: 'c', runs: [{ text: '  ', sizePt: 40, color: '#111111' }] },
        { runs: [{ text: 'Body', sizePt: 20, bold: true, italic: true, color: '#ff0000', font: 'Inter' }, { text: ' more', sizePt: 10 }] },
        { align: 'r', runs: [{ text: 'End', underline: true }] },
      ],
    })]));
    fireEvent.doubleClick(ed.shapeEl(0));
    act(() => vi.runOnlyPendingTimers());
    const field = ed.q.getByTestId('inline-edit') as HTMLTextAreaElement;
    expect(document.activeElement).toBe(field);
    expect(field.value).toBe(' \nBody\nEnd');
    // Keys meant for elements stay with the field while it is edited.
    ed.key('Delete', {}, field);
    expect(ed.shapes()).toHaveLength(1);
    fireEvent.change(field, { target: { value: 'All new' } });
    fireEvent.blur(field);
    expect(ed.q.queryByTestId('inline-edit')).toBeNull();
    const saved = ed.last()[0].shapes![0];
    expect(saved.text).toBe('All new');
    expect(saved.paras).toEqual([{ runs: [{ text: 'All new', color: '#ff0000', sizePt: 20, bold: true, italic: true, font: 'Inter' }] }]);
  });

  it('commits an edited list line by line as paragraphs, keeping their alignment and the bullets on every line', () => {
    const ed = mount(deck([shape(100, 50, {
      text: 'One\nTwo', bullet: true,
      paras: [{ align: 'c', runs: [{ text: 'One', sizePt: 20 }] }, { align: 'c', runs: [{ text: 'Two', sizePt: 20 }] }],
    })]));
    fireEvent.doubleClick(ed.shapeEl(0));
    act(() => vi.runOnlyPendingTimers());
    const field = ed.q.getByTestId('inline-edit') as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: 'One\nTwo\nThree' } });
    fireEvent.blur(field);
    const saved = ed.last()[0].shapes![0];
    expect(saved).toMatchObject({ text: 'One\nTwo\nThree', bullet: true });
    expect(saved.paras).toEqual(['One', 'Two', 'Three'].map((text) => ({ align: 'c', runs: [{ text, sizePt: 20 }] })));
    expect([...ed.shapeEl(0).querySelectorAll('[data-testid=para-mark]')].map((m) => m.textContent)).toEqual(['•', '•', '•']);
  });

  it('ends the edit on Escape, one step even when nothing changed', () => {
    const ed = mount(deck([shape(100, 50)]));
    fireEvent.doubleClick(ed.shapeEl(0));
    act(() => vi.runOnlyPendingTimers());
    const field = ed.q.getByTestId('inline-edit');
    ed.key('Escape', {}, field);
    expect(ed.q.queryByTestId('inline-edit')).toBeNull();
    expect((ed.q.getByTestId('cmd-undo') as HTMLButtonElement).disabled).toBe(false);
  });

  it('leaves Delete to the title field and undoes the editor\'s last step on Ctrl+Z there', () => {
    const ed = mount([{ title: '', content: '', shapes: [shape(100, 300)], pageW: W, pageH: H }]);
    fireEvent.click(ed.q.getByTestId('cmd-layout-title'));
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    const title = ed.q.getByTestId('placeholder-title') as HTMLInputElement;
    title.focus();
    act(() => vi.advanceTimersByTime(1000));
    fireEvent.change(title, { target: { value: 'Presentation Titl' } });
    const del = ed.key('Delete', {}, title);
    expect(del).toBe(true); // not suppressed: the field deletes characters
    expect(ed.shapes()).toHaveLength(1);
    const z = ed.key('z', { ctrlKey: true }, title);
    expect(z).toBe(false);
    expect(title.value).toBe('');
    expect(ed.shapes()).toHaveLength(1);
  });

  it('switches slides with the arrows only outside text fields', () => {
    const ed = mount(deck([]));
    ed.key('ArrowRight');
    expect(ed.q.getByTestId('slide-position').textContent).toBe('2 / 2');
    ed.key('ArrowRight');
    expect(ed.q.getByTestId('slide-position').textContent).toBe('2 / 2');
    fireEvent.click(ed.q.getByTestId('cmd-layout-content'));
    ed.key('ArrowLeft', {}, ed.q.getByTestId('placeholder-content'));
    expect(ed.q.getByTestId('slide-position').textContent).toBe('2 / 2');
  });
});

describe('master view', () => {
  it('drags, adds and deletes the master\'s shapes and leaves the slide\'s alone', () => {
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const ed = mount([{ ...deck([shape(10, 10)])[0], masterShapes: [shape(300, 300, { text: 'logo' })] }]);
    expect(ed.q.getAllByTestId('master-shape')).toHaveLength(1);
    ed.tab('view');
    fireEvent.click(ed.q.getByTestId('cmd-master'));
    expect(ed.q.getByTestId('cmd-master').textContent).toContain('Exit Master View');
    expect(ed.shapes().map((s) => s.textContent)).toEqual(['logo×']);
    ed.drag(ed.shapeEl(0), [0, 0], [10, 20]);
    ed.tab('insert');
    fireEvent.click(ed.q.getByTestId('cmd-shapes'));
    fireEvent.click(ed.q.getByTestId('shape-pick-ellipse'));
    expect(ed.shapes()).toHaveLength(2);
    ed.press(ed.shapeEl(1));
    fireEvent.pointerUp(window);
    ed.key('Backspace');
    const s = ed.last()[0];
    expect(s.shapes!.map((x) => [x.text, x.x])).toEqual([['s10', Math.round(emu(10))]]);
    expect(s.masterShapes!.map((x) => [x.text, x.x, x.y])).toEqual([['logo', Math.round(emu(310)), Math.round(emu(320))]]);
    ed.tab('view');
    fireEvent.click(ed.q.getByTestId('cmd-master'));
    expect(ed.shapes().map((x) => x.textContent)).toEqual(['s10×']);
  });
});

describe('the context menu', () => {
  it('lists its items with the separators and heading, and disables what cannot act', () => {
    const ed = mount(deck([shape(10, 10), shape(200, 10, { groupId: 'grp7' }), shape(400, 10, { groupId: 'grp7' })]));
    fireEvent.contextMenu(ed.shapeEl(0), { clientX: 30, clientY: 40 });
    const menu = () => ed.q.getByTestId('slide-context-menu');
    const items = () => [...menu().querySelectorAll('button')].map((b) => [b.textContent, (b as HTMLButtonElement).disabled]);
    expect(items()).toEqual([
      ['✎Edit Text', false], ['✂Cut', false], ['⧉Copy', false], ['📋Paste', true], ['⊞Group', true], ['⊟Ungroup', true],
      ['⤒Bring to Front', false], ['↑Bring Forward', false], ['↓Send Backward', false], ['⤓Send to Back', false], ['🗑Delete', false],
    ]);
    const order = [...menu().children].map((c) => (c.getAttribute('data-testid') ?? '').replace(/^menu-/, ''));
    expect(order).toEqual(['edit', 'separator', 'cut', 'copy', 'paste', 'separator', 'group', 'ungroup', 'separator', 'heading', 'front', 'forward', 'backward', 'back', 'separator', 'delete']);
    expect(within(menu()).getByTestId('menu-heading').textContent).toBe('Layer');
    expect(within(menu()).getByTestId('menu-delete').className).toContain('danger');
    fireEvent.click(within(menu()).getByTestId('menu-copy'));
    expect(ed.q.queryByTestId('slide-context-menu')).toBeNull();
    // A grouped shape: both of its group picked, so Group and Ungroup can act; the clipboard is full.
    fireEvent.contextMenu(ed.shapeEl(2), { clientX: 30, clientY: 40 });
    expect(items().filter(([, d]) => d)).toEqual([]);
    expect(ed.selected()).toEqual([false, true, true]);
    fireEvent.click(within(menu()).getByTestId('menu-front'));
    expect(ed.shapes().map((s) => s.textContent)).toEqual(['s10×', 's200×', 's400×']);
    // Escape closes it too.
    fireEvent.contextMenu(ed.shapeEl(0), { clientX: 30, clientY: 40 });
    act(() => vi.runOnlyPendingTimers());
    ed.key('Escape');
    expect(ed.q.queryByTestId('slide-context-menu')).toBeNull();
  });

  it('groups, ungroups and deletes from the menu', () => {
    const ed = mount(deck([shape(10, 10), shape(200, 10), shape(400, 10)]));
    ed.press(ed.shapeEl(0));
    fireEvent.contextMenu(ed.shapeEl(1), { clientX: 30, clientY: 40, shiftKey: true });
    fireEvent.click(within(ed.q.getByTestId('slide-context-menu')).getByTestId('menu-group'));
    expect(ed.last()[0].shapes!.map((s) => s.groupId)).toEqual(['g' + Date.now(), 'g' + Date.now(), undefined]);
    ed.press(ed.q.getByTestId('slide-canvas'));
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    expect(ed.selected()).toEqual([true, true, false]);
    fireEvent.contextMenu(ed.shapeEl(2), { clientX: 30, clientY: 40 });
    fireEvent.click(within(ed.q.getByTestId('slide-context-menu')).getByTestId('menu-delete'));
    expect(ed.shapes()).toHaveLength(2);
    expect((ed.q.getByTestId('cmd-ungroup') as HTMLButtonElement).disabled).toBe(true);
    ed.press(ed.shapeEl(0));
    fireEvent.pointerUp(window);
    fireEvent.click(ed.q.getByTestId('cmd-ungroup'));
    expect(ed.last()[0].shapes!.map((s) => s.groupId)).toEqual([undefined, undefined]);
  });
});
