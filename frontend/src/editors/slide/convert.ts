// Conversion between the shell's slide records (EMU, points) and the editor's
// canvas model (canvas units, canvas pixels), both ways.
import { bgGradientOf } from '../../lib/openroute';
import type { SlideData, SlideShape } from '../../types/slide';
import type { ArtTextItem, ItemPara, ItemRun, Layout, ShapeItem, Slide, TextAlign, VAlign } from './model';
import { isDarkBg, isPictureFill, pictureAddress, cssUrl } from './model';
import { placeholderLayout, WIDEST_TIER, type PlaceholderField } from './placeholders';
import { editorTypeOfGeom, SHAPE_DEFS } from './presets';
import { canvasHeight, DECK_H_169, DECK_W_169, emuToUnits, positiveOr, ptToPx, pxToPt, PXU, unitsToEmu } from './units';

const ALIGN_IN: Record<string, TextAlign> = { l: 'left', r: 'right', c: 'center' };
const ALIGN_OUT: Record<TextAlign, string> = { left: 'l', right: 'r', center: 'c' };
const VANCHOR_IN: Record<string, VAlign> = { t: 'top', b: 'bottom', ctr: 'middle' };

const EDITOR_TYPES = new Set(SHAPE_DEFS.map((d) => d.type));

const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v !== '';
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** Shapes of a file (EMU) → canvas elements. `pageW` is the slide's width in EMU. */
export function emuShapesToItems(shapes: SlideShape[] | null | undefined, pageW: number): ShapeItem[] {
  if (!Array.isArray(shapes) || shapes.length === 0) return [];
  const w = positiveOr(pageW, DECK_W_169);
  const units = (v: unknown) => emuToUnits(isNum(v) ? v : 0, w);
  return shapes.map((s): ShapeItem => {
    const pic = s.kind === 'pic';
    // Our own type comes back when the editor's records are handed in again.
    const type = pic ? 'rect' : typeof s.type === 'string' && EDITOR_TYPES.has(s.type) ? s.type : editorTypeOfGeom(s.geom);
    const fill = pic && nonEmpty(s.img) ? cssUrl(s.img) : typeof s.fill === 'string' && s.fill !== 'none' ? s.fill : '';
    const item: ShapeItem = {
      type,
      x: units(s.x), y: units(s.y), w: units(s.cx), h: units(s.cy),
      fill,
      text: pic ? '' : typeof s.text === 'string' ? s.text : '',
      shadow: !!s.shadow,
      glow: !!s.glow,
      gradient: typeof s.gradient === 'string' ? s.gradient : '',
      rotation: isNum(s.rotation) ? s.rotation : 0,
    };
    if (nonEmpty(s.glowColor)) item.glowColor = s.glowColor;
    if (isNum(s.sizePt) && s.sizePt !== 0) item.fontSize = ptToPx(s.sizePt, w);
    item.fontBold = !!s.bold;
    if (nonEmpty(s.color)) item.fontColor = s.color;
    if (nonEmpty(s.font)) item.font = s.font;
    const align = typeof s.align === 'string' ? ALIGN_IN[s.align] : undefined;
    if (align) item.textAlign = align;
    const va = typeof s.vanchor === 'string' ? VANCHOR_IN[s.vanchor] : undefined;
    if (va) item.vAlign = va;
    if (Array.isArray(s.paras) && s.paras.length > 0) {
      item.paras = s.paras.map((p): ItemPara => {
        const para: ItemPara = { runs: (Array.isArray(p?.runs) ? p.runs : []).map((r): ItemRun => {
          const run: ItemRun = { text: typeof r?.text === 'string' ? r.text : '' };
          if (nonEmpty(r.color)) run.color = r.color;
          if (isNum(r.sizePt) && r.sizePt !== 0) run.fontSize = ptToPx(r.sizePt, w);
          if (r.bold !== undefined) run.bold = !!r.bold;
          if (r.italic !== undefined) run.italic = !!r.italic;
          if (r.underline !== undefined) run.underline = !!r.underline;
          if (nonEmpty(r.font)) run.font = r.font;
          return run;
        }) };
        if (p && typeof p.align === 'string') para.align = p.align;
        return para;
      });
    }
    item.noDecor = true;
    if (nonEmpty(s.lineColor)) item.stroke = s.lineColor;
    if (isNum(s.lineWpt)) item.strokeWidth = s.lineWpt;
    item.bullet = !!s.bullet;
    item.numbered = !!s.numbered;
    if (isNum(s.lineHeight) && s.lineHeight !== 1) item.lineHeight = s.lineHeight;
    if (isNum(s.indent)) item.indent = s.indent;
    if (nonEmpty(s.link)) item.link = s.link;
    if (nonEmpty(s.groupId)) item.groupId = s.groupId;
    return item;
  });
}

// ---- the starting deck ------------------------------------------------------

export type Translate = (key: string, params?: Record<string, string | number>) => string;

export interface InitialDeck {
  slides: Slide[];
  masterShapes: ShapeItem[];
  deckW: number;
  deckH: number;
}

const blankSlide = (id: number, layout: Layout): Slide => ({
  id, title: '', content: '', bg: '#ffffff', layout, transition: '', notes: '', shapes: [], artTexts: [], animations: [],
});

/** The deck at mount: the given slides, or the two-slide starting deck. */
export function initialDeck(given: SlideData[] | null | undefined, t: Translate): InitialDeck {
  if (!Array.isArray(given) || given.length === 0) {
    return {
      slides: [
        { ...blankSlide(1, 'title'), transition: 'fade', prompts: { title: t('slide.titleDefault'), content: t('slide.subtitleDefault') } },
        { ...blankSlide(2, 'content'), prompts: { title: t('slide.contentSlide'), content: t('slide.contentPlaceholder') } },
      ],
      masterShapes: [],
      deckW: DECK_W_169,
      deckH: DECK_H_169,
    };
  }
  const first = given[0];
  const slides = given.map((d, i): Slide => {
    const slide: Slide = {
      ...blankSlide(i + 1, 'blank'),
      title: typeof d.title === 'string' ? d.title : '',
      content: typeof d.content === 'string' ? d.content : '',
      bg: nonEmpty(d.bg) ? d.bg : '#ffffff',
      // An empty transition from a file stays empty; only a slide without one gets the default.
      transition: typeof d.transition === 'string' ? d.transition : i === 0 ? 'fade' : '',
      notes: typeof d.notes === 'string' ? d.notes : '',
      shapes: emuShapesToItems(d.shapes, positiveOr(d.pageW, DECK_W_169)),
    };
    // The texts the editor offers where the slide has none are prompts.
    const prompts: Slide['prompts'] = {};
    if (slide.title === '') prompts.title = t(i === 0 ? 'slide.titleDefault' : 'slide.contentSlide');
    if (slide.content === '') prompts.content = t(i === 0 ? 'slide.subtitleDefault' : 'slide.contentPlaceholder');
    if (prompts.title !== undefined || prompts.content !== undefined) slide.prompts = prompts;
    if (d.hidden === true) slide.hidden = true;
    const gradient = bgGradientOf(d.bgGradient);
    if (gradient) slide.bgGradient = gradient;
    return slide;
  });
  return {
    slides,
    masterShapes: emuShapesToItems(first.masterShapes, positiveOr(first.pageW, DECK_W_169)),
    deckW: positiveOr(first.pageW, DECK_W_169),
    deckH: positiveOr(first.pageH, DECK_H_169),
  };
}

// ---- canvas → slide records -------------------------------------------------

export interface DeckFrame {
  deckW: number;
  deckH: number;
  masterShapes: ShapeItem[];
}

function put<T extends object>(o: T, key: string, v: unknown) {
  if (v !== undefined) (o as Record<string, unknown>)[key] = v;
}

function converter(deckW: number) {
  const emu = (u: number) => unitsToEmu(u, deckW);
  const pt = (px: number) => pxToPt(px, deckW);
  return { emu, pt };
}

function shapeToData(s: ShapeItem, deckW: number, masterOnly = false): SlideShape {
  const { emu, pt } = converter(deckW);
  const pic = isPictureFill(s.fill);
  // Key order follows the shape record.
  const out: SlideShape = { kind: pic ? 'pic' : 'text', type: s.type, x: emu(s.x), y: emu(s.y), cx: emu(s.w), cy: emu(s.h) };
  if (!pic) out.fill = s.fill ?? '';
  out.text = s.text ?? '';
  put(out, 'color', s.fontColor || undefined);
  put(out, 'font', s.font || undefined);
  put(out, 'sizePt', isNum(s.fontSize) ? pt(s.fontSize) : undefined);
  put(out, 'bold', s.fontBold === undefined ? undefined : !!s.fontBold);
  out.align = s.textAlign ? ALIGN_OUT[s.textAlign] : 'l';
  out.vanchor = s.vAlign === 'top' ? 't' : s.vAlign === 'bottom' ? 'b' : 'ctr';
  if (pic) out.img = pictureAddress(s.fill);
  put(out, 'gradient', s.gradient || undefined);
  if (!masterOnly) {
    // Outlines travel too: without them a file's outlined shapes would lose their lines on every save.
    put(out, 'lineColor', s.stroke || undefined);
    put(out, 'lineWpt', s.stroke && isNum(s.strokeWidth) ? s.strokeWidth : undefined);
    put(out, 'glowColor', s.glowColor || undefined);
    put(out, 'link', s.link || undefined);
    put(out, 'groupId', s.groupId || undefined);
    if (s.shadow) out.shadow = true;
    if (s.glow) out.glow = true;
    if (s.bullet) out.bullet = true;
    if (s.numbered) out.numbered = true;
  }
  if (s.rotation) out.rotation = s.rotation;
  if (!masterOnly) {
    if (s.lineHeight) out.lineHeight = s.lineHeight;
    if (s.indent) out.indent = s.indent;
    if (Array.isArray(s.paras) && s.paras.length > 0) {
      out.paras = s.paras.map((p) => {
        const para: { align?: string; runs: NonNullable<SlideShape['paras']>[number]['runs'] } = { runs: [] };
        put(para, 'align', p.align);
        para.runs = p.runs.map((r) => {
          const run: Record<string, unknown> = { text: r.text ?? '' };
          put(run, 'color', r.color || undefined);
          put(run, 'sizePt', isNum(r.fontSize) ? pt(r.fontSize) : undefined);
          put(run, 'bold', r.bold);
          put(run, 'italic', r.italic);
          put(run, 'underline', r.underline);
          put(run, 'font', r.font || undefined);
          return run;
        });
        return para;
      });
    }
  }
  return out;
}

function artToData(a: ArtTextItem, deckW: number): SlideShape {
  const { emu } = converter(deckW);
  return {
    kind: 'text', type: 'rect', x: emu(a.x), y: emu(a.y), cx: emu(a.w), cy: emu(a.h),
    fill: '', text: a.text, color: a.color, sizePt: Math.round(a.fontSize), bold: true, align: 'c', vanchor: 'ctr',
  };
}

function fieldToData(f: PlaceholderField, text: string, deckW: number): SlideShape {
  const { emu, pt } = converter(deckW);
  return {
    kind: 'text', type: 'rect',
    x: emu(f.x * PXU), y: emu(f.y * PXU), cx: emu(f.w * PXU), cy: emu(f.h * PXU),
    fill: '', text, color: f.color, sizePt: pt(f.fontSize), bold: f.bold,
    align: f.align === 'center' ? 'c' : 'l', vanchor: 't', lineHeight: f.lineHeight,
  };
}

/** The placeholder texts the user typed, as text boxes where the canvas shows them. */
export function placeholderShapes(slide: Slide, deckW: number, deckH: number): SlideShape[] {
  const layout = placeholderLayout(slide.layout, slide, {
    dark: isDarkBg(slide.bg), tier: WIDEST_TIER, canvasH: canvasHeight(deckW, deckH), hasShapes: slide.shapes.length > 0,
  });
  const out: SlideShape[] = [];
  for (const f of layout.fields) {
    const text = f.field === 'title' ? slide.title : slide.content;
    if (text.trim() === '') continue;
    out.push(fieldToData(f, text, deckW));
  }
  return out;
}

function slideToData(slide: Slide, frame: DeckFrame): SlideData {
  const { deckW, deckH } = frame;
  const out: SlideData = { title: slide.title, content: slide.content, notes: slide.notes, bg: slide.bg };
  if (slide.transition) out.transition = slide.transition;
  out.pageW = deckW;
  out.pageH = deckH;
  out.shapes = [
    ...slide.shapes.map((s) => shapeToData(s, deckW)),
    ...placeholderShapes(slide, deckW, deckH),
    ...slide.artTexts.map((a) => artToData(a, deckW)),
  ];
  if (slide.hidden) out.hidden = true;
  if (slide.bgGradient) out.bgGradient = slide.bgGradient;
  return out;
}

export type SlidesToData = (slides: readonly Slide[]) => SlideData[];
export type SlideConverter = (slide: Slide) => SlideData;

/** One deck size's converter of slide records: each record is converted once. */
export function makeSlideConverter(deckW: number, deckH: number): SlideConverter {
  const cache = new WeakMap<Slide, SlideData>();
  const frame: DeckFrame = { deckW, deckH, masterShapes: [] };
  return (s) => {
    let d = cache.get(s);
    if (!d) {
      d = slideToData(s, frame);
      cache.set(s, d);
    }
    return d;
  };
}

export function masterToData(masterShapes: readonly ShapeItem[], deckW: number): SlideShape[] {
  return masterShapes.map((s) => shapeToData(s, deckW, true));
}

/**
 * The deck from a slide converter and the converted master: a change
 * converts only the slides it replaced, and a slide that did not change is
 * handed back as the same record (the first one carries the master).
 */
export function assembleSlides(convert: SlideConverter, master: SlideShape[]): SlidesToData {
  const firsts = new WeakMap<SlideData, SlideData>();
  return (slides) =>
    slides.map((s, i) => {
      const d = convert(s);
      if (i !== 0) return d;
      let f = firsts.get(d);
      if (!f) {
        // A first slide without a transition says so: read back without one
        // it would take the new deck's fade.
        f = { ...d, transition: d.transition ?? '', masterShapes: master };
        firsts.set(d, f);
      }
      return f;
    });
}

export function makeSlidesToData(frame: DeckFrame): SlidesToData {
  return assembleSlides(makeSlideConverter(frame.deckW, frame.deckH), masterToData(frame.masterShapes, frame.deckW));
}

export function slidesToData(slides: readonly Slide[], frame: DeckFrame): SlideData[] {
  return makeSlidesToData(frame)(slides);
}
