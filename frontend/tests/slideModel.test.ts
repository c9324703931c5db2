import { describe, expect, it } from 'vitest';
import { translate, type Lang } from '../src/i18n';
import {
  addSlide, currentSlide, deckState, deleteSlide, duplicateSlide, emuShapesToItems, initialDeck, insertSlide,
  nextSlideId, placeholderShapes, redo, removeShape, setBackground, setDeckSize, setMasterView, slideBackground, slidesToData,
  switchSlide, undo, updateActive, DECK_H_169, DECK_H_43, DECK_W_169, DECK_W_43, type DeckState, type ShapeItem, type Slide,
} from '../src/editors/slide';
import type { SlideData, SlideShape } from '../src/types/slide';

const tFor = (lang: Lang) => (key: string, params?: Record<string, string | number>) => translate(lang, key, params);
const t = tFor('en');

const deckOf = (given?: SlideData[]) => deckState(initialDeck(given, t));
const frame = (st: DeckState) => ({ deckW: st.deckW, deckH: st.deckH, masterShapes: st.masterShapes });
const save = (st: DeckState) => slidesToData(st.slides, frame(st));

// Canvas units and canvas pixels at 16:9 in the file's EMU and points.
const emuOf = (units: number) => Math.round((units * DECK_W_169) / 6464);
const pxEmu = (px: number) => emuOf(px * 8);
const pxPt = (px: number) => Math.round((px * DECK_W_169) / (12700 * 808));

const textShape = (over: Partial<SlideShape> = {}): SlideShape => ({ kind: 'text', x: 0, y: 0, cx: 914400, cy: 457200, ...over });
const fileSlide = (shapes: SlideShape[], pageW = DECK_W_169, pageH = DECK_H_169): SlideData => ({
  title: 'T', content: '', shapes, pageW, pageH,
});

describe('font sizes and geometry from a file and back', () => {
  const sizes = Array.from({ length: 400 }, (_, i) => i + 1);
  it.each([
    ['16:9', DECK_W_169, DECK_H_169],
    ['4:3', DECK_W_43, DECK_H_43],
  ])('every size from 1 to 400 pt comes back unchanged at %s, on shapes and on runs', (_n, w, h) => {
    const shapes = sizes.map((pt) => textShape({ text: 'x', sizePt: pt, paras: [{ runs: [{ text: 'x', sizePt: pt }] }] }));
    const st = deckOf([fileSlide(shapes, w, h)]);
    const out = save(st)[0].shapes!;
    expect(out.map((s) => s.sizePt)).toEqual(sizes);
    expect(out.map((s) => s.paras![0].runs[0].sizePt)).toEqual(sizes);
    // Saved twice: the second save changes nothing.
    const again = save(deckOf(save(st)))[0].shapes!;
    expect(again.map((s) => s.sizePt)).toEqual(sizes);
  });

  it('holds 36 pt unrounded as 30.3 canvas pixels at 16:9, and 28 pt is saved as 28 pt', () => {
    expect(emuShapesToItems([textShape({ sizePt: 36 })], DECK_W_169)[0].fontSize).toBeCloseTo(30.3, 10);
    const st = deckOf([fileSlide([textShape({ sizePt: 28 }), textShape({ sizePt: 9 }), textShape({ sizePt: 41 })])]);
    expect(save(st)[0].shapes!.map((s) => s.sizePt)).toEqual([28, 9, 41]);
  });

  it('keeps half the deck width at 3232 units and saves it back; after a switch to 4:3 it is half the 4:3 width', () => {
    const st = deckOf([fileSlide([textShape({ x: 6096000 })])]);
    expect(st.slides[0].shapes[0].x).toBe(3232);
    expect(save(st)[0].shapes![0].x).toBe(6096000);
    const four3 = setDeckSize(st, DECK_W_43, DECK_H_43);
    expect(save(four3)[0].shapes![0].x).toBe(DECK_W_43 / 2);
    expect(save(four3)[0]).toMatchObject({ pageW: DECK_W_43, pageH: DECK_H_43 });
    expect(four3.past).toHaveLength(1);
  });

  it('maps geometry, alignment and anchor words, and keeps the editor type of its own records', () => {
    const items = emuShapesToItems([
      textShape({ geom: 'wedgeRectCallout', align: 'r', vanchor: 'b' }),
      textShape({ geom: 'notchedRightArrow', align: 'x', vanchor: 'ctr' }),
      textShape({ geom: 'rect' }),
      textShape({ type: 'hexagon' }),
      { kind: 'pic', x: 0, y: 0, cx: 1, cy: 1, geom: 'ellipse', img: 'data:image/png;base64,AAAA', text: 'alt' },
    ], DECK_W_169);
    expect(items.map((i) => i.type)).toEqual(['callout', 'rightArrow', 'rect', 'hexagon', 'rect']);
    expect(items[0]).toMatchObject({ textAlign: 'right', vAlign: 'bottom', noDecor: true });
    expect(items[1].textAlign).toBeUndefined();
    expect(items[1].vAlign).toBe('middle');
    expect(items[4]).toMatchObject({ fill: 'url("data:image/png;base64,AAAA")', text: '' });
    expect(emuShapesToItems(null, DECK_W_169)).toEqual([]);
  });

  it('saves a picture with its address, no alignment as "l", outlines and flags only when set', () => {
    const st = deckOf([fileSlide([
      { kind: 'pic', x: 0, y: 0, cx: 10, cy: 10, img: 'data:image/png;base64,AAAA' },
      textShape({ text: 'a', lineColor: '#112233', lineWpt: 0.5, bold: true, shadow: false, link: 'https://example.com' }),
    ])]);
    const [pic, box] = save(st)[0].shapes!;
    expect(pic).toMatchObject({ kind: 'pic', type: 'rect', img: 'data:image/png;base64,AAAA' });
    expect('fill' in pic).toBe(false);
    expect(box).toMatchObject({ kind: 'text', type: 'rect', align: 'l', vanchor: 'ctr', lineColor: '#112233', lineWpt: 0.5, bold: true, link: 'https://example.com' });
    for (const k of ['shadow', 'glow', 'bullet', 'numbered', 'rotation', 'indent', 'lineHeight', 'paras', 'gradient']) expect(k in box, k).toBe(false);
    expect(Object.keys(box).slice(0, 6)).toEqual(['kind', 'type', 'x', 'y', 'cx', 'cy']);
  });

  it('saves a WordArt as a bold centred box of its point size, without effects', () => {
    const st = deckOf();
    const art = { text: 'Wow', x: 800, y: 800, w: 3200, h: 640, fontSize: 36, color: '#4f46e5', gradient: '4f46e5,818cf8', shadow: true, glow: true, outline: '1e40af', rotation: 15 };
    const withArt = updateActive(st, { artTexts: [art] });
    const out = save(withArt)[0].shapes!;
    expect(out).toEqual([{ kind: 'text', type: 'rect', x: emuOf(800), y: emuOf(800), cx: emuOf(3200), cy: emuOf(640), fill: '', text: 'Wow', color: '#4f46e5', sizePt: 36, bold: true, align: 'c', vanchor: 'ctr' }]);
  });

  it('carries the master on the first slide only, with the master keys', () => {
    const first = { ...fileSlide([]), masterShapes: [textShape({ text: 'Logo', geom: 'ellipse', bold: true, shadow: true, link: 'https://x' })] };
    const out = save(deckOf([first, fileSlide([])]));
    expect(out[0].masterShapes).toEqual([{ kind: 'text', type: 'ellipse', x: 0, y: 0, cx: 914400, cy: 457200, fill: '', text: 'Logo', bold: true, align: 'l', vanchor: 'ctr' }]);
    expect('masterShapes' in out[1]).toBe(false);
  });
});

describe('placeholder texts in the saved file', () => {
  const typed = (layout: Slide['layout'], title: string, content: string, bg = '#ffffff', shapes: ShapeItem[] = []) => {
    const st = deckOf();
    return updateActive(st, { layout, title, content, bg, shapes }, false);
  };

  it.each([
    ['title', ['Quarterly review', 'Numbers and plans'], [{ text: 'Quarterly review', sizePt: pxPt(36), bold: true, align: 'c', color: '#0f172a' }, { text: 'Numbers and plans', sizePt: pxPt(18), bold: false, align: 'c', color: '#64748b' }]],
    ['section', ['Part two', 'Details'], [{ text: 'Part two', sizePt: pxPt(36), bold: true, align: 'c' }, { text: 'Details', sizePt: pxPt(16), align: 'c' }]],
    ['content', ['Agenda', 'One\nTwo'], [{ text: 'Agenda', sizePt: pxPt(24), bold: true, align: 'l' }, { text: 'One\nTwo', sizePt: pxPt(16), align: 'l', color: '#334155', lineHeight: 1.625 }]],
    ['blank', ['Hidden title', 'Free text'], [{ text: 'Free text', sizePt: pxPt(14), align: 'l', color: '#334155' }]],
  ] as const)('layout %s gives its fields as text boxes', (layout, [title, content], want) => {
    // Sizes are the canvas's pixel sizes as points of the same look (36 canvas px is 43 pt at 16:9).
    const shapes = save(typed(layout, title, content))[0].shapes!;
    expect(shapes).toHaveLength(want.length);
    shapes.forEach((s, i) => expect(s).toMatchObject({ kind: 'text', type: 'rect', fill: '', vanchor: 't', ...want[i] }));
  });

  it('places them inside the canvas, where the canvas draws them', () => {
    const [title, sub] = save(typed('title', 'A', 'B'))[0].shapes!;
    // The inner margin of 56 px at the widest window.
    expect(title.x).toBe(pxEmu(56));
    expect(title.cx).toBe(pxEmu(808 - 112));
    expect(sub.y).toBeGreaterThan(title.y + title.cy);
    expect(sub.y + sub.cy).toBeLessThan(DECK_H_169);
  });

  it('uses the light colours on a dark slide', () => {
    const [title, sub] = save(typed('title', 'A', 'B', '#1e293b'))[0].shapes!;
    expect(title.color).toBe('#f1f5f9');
    expect(sub.color).toBe('#cbd5e1');
  });

  it.each(['en', 'zh'] as Lang[])('offers the editor texts in %s as prompts, never saved; a typed text equal to one is saved', (lang) => {
    const tl = tFor(lang);
    const st = deckState(initialDeck(undefined, tl));
    expect(save(st).flatMap((s) => s.shapes)).toEqual([]);
    let more = insertSlide(st, 1, 'title', tl, 1);
    more = insertSlide(more, 2, 'section', tl, 2);
    more = insertSlide(more, 3, 'content', tl, 3);
    more = insertSlide(more, 4, 'blank', tl, 4);
    expect(more.slides.map((s) => [s.title, s.content])).toEqual(more.slides.map(() => ['', '']));
    expect(more.slides.map((s) => s.prompts?.title)).toEqual(
      [tl('slide.titleDefault'), tl('slide.contentSlide'), tl('slide.titleSlide'), tl('slide.sectionSlide'), tl('slide.slideN', { n: 5 }), tl('slide.slideN', { n: 6 })],
    );
    expect(save(more).flatMap((s) => s.shapes)).toEqual([]);
    const typed = updateActive(switchSlide(more, 4), { title: tl('slide.slideN', { n: 5 }) });
    expect(save(typed)[4].shapes!.map((s) => s.text)).toEqual([tl('slide.slideN', { n: 5 })]);
  });

  it('leaves out empty texts and the blank field while the slide has shapes', () => {
    expect(save(typed('title', '', '   '))[0].shapes).toEqual([]);
    const shape: ShapeItem = { type: 'rect', x: 0, y: 0, w: 80, h: 80, fill: '', text: '' };
    const shapes = save(typed('blank', 'x', 'Free text', '#ffffff', [shape]))[0].shapes!;
    expect(shapes.map((s) => s.text)).toEqual(['']);
  });

  it('is stable when the saved deck is handed back in: the texts stay one box each', () => {
    const once = save(typed('content', 'Agenda', 'One'));
    const twice = save(deckOf(once));
    expect(twice[0].shapes!.map((s) => s.text)).toEqual(['Agenda', 'One']);
    expect(twice[0].shapes).toEqual(once[0].shapes!.map((s) => ({ ...s })));
  });

  it('has the same boxes as the canvas fields at the widest window', () => {
    const slide = typed('content', 'Agenda', 'One').slides[0];
    expect(placeholderShapes(slide, DECK_W_169, DECK_H_169)[1]).toMatchObject({ x: pxEmu(56), y: pxEmu(56 + 30 + 36) });
  });
});

describe('the deck at mount', () => {
  it.each([[undefined], [[]]])('without slides (%j) is the two default slides', (given) => {
    const st = deckOf(given as SlideData[] | undefined);
    expect(st.slides.map((s) => [s.id, s.title, s.content, s.layout, s.transition, s.bg, s.prompts])).toEqual([
      [1, '', '', 'title', 'fade', '#ffffff', { title: 'Presentation Title', content: 'Subtitle or description' }],
      [2, '', '', 'content', '', '#ffffff', { title: 'Content Slide', content: 'Add your content here' }],
    ]);
    expect([st.deckW, st.deckH, st.active, st.masterShapes]).toEqual([DECK_W_169, DECK_H_169, 0, []]);
  });

  it("takes the shell's new deck as one blank slide with the defaults and fade", () => {
    const st = deckOf([{ title: '', content: '', bg: '#ffffff', shapes: [], pageW: DECK_W_169, pageH: DECK_H_169 }]);
    expect(st.slides).toEqual([{
      id: 1, title: '', content: '', bg: '#ffffff', layout: 'blank', transition: 'fade', notes: '', shapes: [], artTexts: [], animations: [],
      prompts: { title: 'Presentation Title', content: 'Subtitle or description' },
    }]);
  });

  it('reads the deck size and the master from the first slide, and defaults the others', () => {
    const st = deckOf([
      { title: '', content: '', pageW: DECK_W_43, pageH: DECK_H_43, transition: '', masterShapes: [textShape({ x: 4572000 })] },
      { title: '', content: '', bg: '', pageW: 0 },
    ]);
    expect([st.deckW, st.deckH]).toEqual([DECK_W_43, DECK_H_43]);
    expect(st.masterShapes[0].x).toBe(3232);
    expect(st.slides.map((s) => [s.title, s.content, s.transition, s.bg, s.prompts])).toEqual([
      ['', '', '', '#ffffff', { title: 'Presentation Title', content: 'Subtitle or description' }],
      ['', '', '', '#ffffff', { title: 'Content Slide', content: 'Add your content here' }],
    ]);
  });

  it('reads its own deck back as it handed it: a first slide without a transition does not take the fade', () => {
    const once = save(deckOf([{ ...fileSlide([]), transition: '' }, { ...fileSlide([]), transition: 'push' }, fileSlide([])]));
    expect(once.map((s) => s.transition)).toEqual(['', 'push', undefined]);
    expect(save(deckOf(once))).toEqual(once);
    const moved = save(deckOf([once[2], once[1], once[0]]));
    expect(save(deckOf(moved))).toEqual(moved);
  });

  it('speaks the interface language of the moment', () => {
    expect(deckState(initialDeck(undefined, tFor('zh'))).slides[0].prompts?.title).toBe('演示文稿标题');
  });
});

describe('hidden slides and gradient backgrounds', () => {
  const gradient = { angle: 135, stops: [{ pos: 0, color: '#0B1120' }, { pos: 100, color: '#6366F1' }] };

  it('pass through the editor: read, duplicated and saved back; a new background drops the gradient', () => {
    let st = deckOf([
      { ...fileSlide([]), bg: '#0B1120', bgGradient: gradient },
      { ...fileSlide([]), hidden: true },
    ]);
    expect(st.slides.map((s) => [s.hidden, s.bgGradient])).toEqual([[undefined, gradient], [true, undefined]]);
    st = duplicateSlide(st, 1, 9);
    expect(save(st).map((d) => [d.hidden, d.bgGradient, d.bg])).toEqual([
      [undefined, gradient, '#0B1120'], [true, undefined, '#ffffff'], [true, undefined, '#ffffff'],
    ]);
    st = setBackground(switchSlide(st, 0), '#dbeafe');
    expect(save(st)[0]).toMatchObject({ bg: '#dbeafe' });
    expect(save(st)[0].bgGradient).toBeUndefined();
  });

  it('draw the gradient as CSS from its stops in order and the file\'s angle turned to CSS\'s', () => {
    expect(slideBackground({ bg: '#0B1120', bgGradient: gradient })).toBe('linear-gradient(225deg, #0B1120 0%, #6366F1 100%)');
    expect(slideBackground({ bg: '#111111', bgGradient: { angle: 0, stops: [{ pos: 100, color: '#222222' }, { pos: 0, color: '#111111' }, { pos: 50, color: '#333333' }] } }))
      .toBe('linear-gradient(90deg, #111111 0%, #333333 50%, #222222 100%)');
    expect(slideBackground({ bg: '#ffffff' })).toBe('#ffffff');
  });
});

describe('history', () => {
  const titles = (st: DeckState) => st.slides.map((s) => s.title);
  const prompts = (st: DeckState) => st.slides.map((s) => s.prompts?.title);

  it('joins keystrokes under 800 ms into one step and starts a new one after a longer pause', () => {
    let st = deckOf();
    st = updateActive(st, { title: 'a' }, true, 10_000);
    st = updateActive(st, { title: 'ab' }, true, 10_700);
    st = updateActive(st, { title: 'abc' }, true, 11_400);
    expect(st.past).toHaveLength(1);
    st = updateActive(st, { title: 'abcd' }, true, 12_300);
    expect(st.past).toHaveLength(2);
    st = undo(st);
    expect(titles(st)[0]).toBe('abc');
    st = undo(st);
    expect(titles(st)[0]).toBe('');
  });

  it('starts a new step after any other change between keystrokes', () => {
    let st = deckOf();
    st = updateActive(st, { title: 'a' }, true, 1000);
    st = updateActive(st, { bg: '#dbeafe' }, true, 1100);
    st = updateActive(st, { title: 'ab' }, true, 1200);
    expect(st.past).toHaveLength(3);
  });

  it('gives back an inserted slide on redo, and a change after an undo empties redo', () => {
    let st = addSlide(deckOf(), t, 100);
    expect(prompts(st)).toEqual(['Presentation Title', 'Content Slide', 'Slide 3']);
    st = undo(st);
    expect(titles(st)).toHaveLength(2);
    st = redo(st);
    expect(prompts(st)).toEqual(['Presentation Title', 'Content Slide', 'Slide 3']);
    st = undo(st);
    st = updateActive(st, { notes: 'n' }, true, 5000);
    expect(st.future).toEqual([]);
    expect(redo(st)).toBe(st);
    expect(undo(deckOf())).toEqual(deckOf());
  });

  it('keeps the undone list by reference and shows the first slide when the active one is gone', () => {
    let st = addSlide(deckOf(), t, 100);
    expect(st.active).toBe(2);
    const before = st.slides;
    st = undo(st);
    expect(st.future[0]).toBe(before);
    expect(currentSlide(st)).toBe(st.slides[0]);
  });
});

describe('slide operations', () => {
  it.each([
    ['title', { title: 'Title Slide', content: 'Click to add subtitle' }, '#1e293b'],
    ['section', { title: 'Section Slide' }, '#312e81'],
    ['blank', { title: 'Slide 3' }, '#ffffff'],
    ['content', { title: 'Slide 3', content: 'Add content here' }, '#ffffff'],
  ] as const)('inserts a %s slide after the position and makes it active, its texts prompts', (layout, prompts, bg) => {
    const st = insertSlide(deckOf(), 0, layout, t, 42);
    expect(st.active).toBe(1);
    expect(st.slides[1]).toEqual({ id: 42, title: '', content: '', bg, layout, transition: '', notes: '', shapes: [], artTexts: [], animations: [], prompts });
    expect(st.past).toHaveLength(1);
  });

  it('deletes: never the only slide; the active position follows', () => {
    const three = addSlide(deckOf(), t, 7);
    const first = deleteSlide(switchSlide(three, 0), 0);
    expect([first.active, first.slides[0].prompts?.title]).toEqual([0, 'Content Slide']);
    const after = deleteSlide(switchSlide(three, 0), 2);
    expect(after.active).toBe(0);
    const before = deleteSlide(three, 0);
    expect(before.active).toBe(1);
    let one = deleteSlide(deckOf(), 1);
    expect(deleteSlide(one, 0)).toBe(one);
    one = deleteSlide(one, 5);
    expect(one.slides).toHaveLength(1);
  });

  it('duplicates right after with a new id and makes the copy active; switching to the active slide does nothing', () => {
    const st = duplicateSlide(deckOf(), 0, 99);
    expect(st.slides.map((s) => s.id)).toEqual([1, 99, 2]);
    expect({ ...st.slides[1], id: 1 }).toEqual(st.slides[0]);
    expect(st.active).toBe(1);
    expect(switchSlide(st, 1)).toBe(st);
  });

  it('makes unique ids within one millisecond', () => {
    const ids = [nextSlideId(5), nextSlideId(5), nextSlideId(5)];
    expect(new Set(ids).size).toBe(3);
    const later = nextSlideId(Date.now() + 1e9);
    expect(nextSlideId(Date.now())).toBeGreaterThan(later);
  });

  it('removes a shape alone, renumbering the animations and the selection', () => {
    const shape = (x: number): ShapeItem => ({ type: 'rect', x, y: 0, w: 8, h: 8, fill: '', text: '' });
    let st = updateActive(deckOf(), {
      shapes: [shape(0), shape(1), shape(2)],
      animations: [
        { target: 'shape_0', effect: 'fade', category: 'entrance', delay: 0, sound: 'none' },
        { target: 'shape_1', effect: 'fly', category: 'entrance', delay: 300, sound: 'none' },
        { target: 'shape_2', effect: 'zoom', category: 'exit', delay: 600, sound: 'none' },
        { target: 'art_0', effect: 'spin', category: 'emphasis', delay: 900, sound: 'none' },
      ],
    });
    st = { ...st, selection: [{ type: 'shape', index: 2 }, { type: 'shape', index: 1 }] };
    st = removeShape(st, 1);
    expect(st.slides[0].shapes.map((s) => s.x)).toEqual([0, 2]);
    expect(st.slides[0].animations.map((a) => a.target)).toEqual(['shape_0', 'shape_1', 'art_0']);
    expect(st.selection).toEqual([{ type: 'shape', index: 1 }]);
  });
});

describe('master view', () => {
  const shape: ShapeItem = { type: 'ellipse', x: 8, y: 8, w: 80, h: 80, fill: '#ff0000', text: 'M' };

  it('sends shapes to the master, ignores backgrounds and passes other patches to the slide', () => {
    let st = setMasterView(deckOf(), true);
    const slidesBefore = st.slides;
    st = updateActive(st, { shapes: [shape], title: 'ignored' });
    expect(st.masterShapes).toEqual([shape]);
    expect(st.slides).toBe(slidesBefore);
    expect(st.past).toHaveLength(1);
    expect(updateActive(st, { bg: '#dbeafe' })).toBe(st);
    st = updateActive(st, { notes: 'spoken' }, true, 99_999);
    expect(st.slides[0].notes).toBe('spoken');
    expect(currentSlide(st)).toMatchObject({ shapes: [shape], layout: 'blank', animations: [], notes: 'spoken' });
    const normal = setMasterView(st, false);
    expect(currentSlide(normal).shapes).toEqual([]);
    expect(save(normal)[0].masterShapes).toHaveLength(1);
  });
});
