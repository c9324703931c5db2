// The editor's state as React holds it: the deck state of deck.ts with the
// operations bound to it, the view state beside it (ribbon, popups, zoom,
// inline editing, the context menu, the show flags), and the snapshot handed
// to the shell after mount and after every change of the deck.
//
// Every operation reads the latest state from a ref and writes it back at
// once, so several operations in one event see each other's changes and a
// refusal can be shown outside React's state updates.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useI18n } from '../../i18n';
import { loadSlideMediaLimit, readFlag, STORAGE_KEYS, writeFlag } from '../../lib/settings';
import type { SlideData } from '../../types/slide';
import { parseChartValues, renderChart, type ChartKind } from './chart';
import * as cmd from './commands';
import { assembleSlides, initialDeck, makeSlideConverter, masterToData } from './convert';
import { cssColourToHex } from './cssColour';
import * as deck from './deck';
import type { DeckState } from './deck';
import { dragTo, startHandleDrag, startMove, type DragInfo, type DragMember } from './drag';
import * as el from './elements';
import { isRefusal, type Outcome, type StackTarget } from './elements';
import { redo, undo } from './history';
import { nextSlideId } from './ids';
import type { AnimCategory, Layout, RibbonTab, SelEl, Slide } from './model';
import { cssUrl } from './model';
import { ART_PRESET_DEFS } from './presets';
import { pickSelection, pressMembers } from './selection';
import { DECK_H_169, DECK_H_43, DECK_W_169, DECK_W_43 } from './units';
import * as showRules from './show';
import type { ShowPosition } from './show';
import { playSound, resumeAudio } from './sound';

export function useWindowWidth(): number {
  const [width, setWidth] = useState(() => (typeof window === 'undefined' ? 1280 : window.innerWidth));
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}

export type PanelName = 'shape' | 'anim' | 'art' | 'color' | 'chart';
export type FilePurpose = 'image' | 'video' | 'audio' | 'bgImage';

export interface ContextMenuState {
  x: number;
  y: number;
  type: SelEl['type'];
  index: number;
}

export interface Panels {
  open: PanelName | null;
  insertSlide: boolean;
  /** The button each popup hangs below. */
  anchor: HTMLElement | null;
  insertAnchor: HTMLElement | null;
}

const NO_PANELS: Panels = { open: null, insertSlide: false, anchor: null, insertAnchor: null };

export const ZOOM_STEP = 25;
export const ZOOM_LOWEST = 50;
export const ZOOM_HIGHEST = 150;

const FILE_ACCEPT: Record<FilePurpose, string> = { image: 'image/*', video: 'video/*', audio: 'audio/*', bgImage: 'image/*' };

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'tel', 'email', 'password', 'number', '']);

/** Whether keys typed now go to a text field (a one-line field, a multi-line field or an editable element). */
export function isTextTarget(target: EventTarget | null): boolean {
  const node = target as HTMLElement | null;
  if (!node || typeof node !== 'object') return false;
  if (node instanceof HTMLTextAreaElement) return true;
  if (node instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(node.type);
  return !!node.isContentEditable;
}

/** A byte count as whole MB, or KB below one MB. */
export function sizeText(bytes: number): string {
  const mb = 1024 * 1024;
  return bytes >= mb ? `${Math.round(bytes / mb)} MB` : `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

function readAsDataUrl(file: File): Promise<string | null> {
  return new Promise((resolve) => {
    try {
      const reader = new FileReader();
      reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
      reader.onerror = () => resolve(null);
      reader.onabort = () => resolve(null);
      reader.readAsDataURL(file);
    } catch {
      resolve(null);
    }
  });
}

export function useSlideEditor(initialSlides: SlideData[] | undefined, onSlidesChange: ((slides: SlideData[]) => void) | undefined) {
  const { t } = useI18n();
  // The default texts are taken in the language of the moment of mounting.
  const [state, setState] = useState<DeckState>(() => deck.deckState(initialDeck(initialSlides, t)));
  const stateRef = useRef(state);
  const tRef = useRef(t);
  tRef.current = t;

  const [ribbonTab, setRibbonTabState] = useState<RibbonTab>('home');
  const [collapsed, setCollapsed] = useState(() => readFlag(STORAGE_KEYS.ribbonCollapsed));
  const [zoom, setZoom] = useState(100);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;
  const [presenting, setPresenting] = useState(false);
  // The shown slide and how many of its animations have played, in a ref so
  // that keys, clicks and timer ticks in one turn each see the last step.
  const [show, setShowState] = useState<ShowPosition>({ slide: 0, step: 0 });
  const showRef = useRef(show);
  const [autoPlay, setAutoPlay] = useState(false);
  const [autoPlaySec, setAutoPlaySec] = useState(5);
  const [pendingSound, setPendingSound] = useState('none');
  const pendingSoundRef = useRef(pendingSound);
  pendingSoundRef.current = pendingSound;
  const [printOpen, setPrintOpen] = useState(false);
  const [panels, setPanels] = useState<Panels>(NO_PANELS);
  const panelsRef = useRef(panels);
  panelsRef.current = panels;
  const [editing, setEditingState] = useState<SelEl | null>(null);
  const editingRef = useRef<SelEl | null>(null);
  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const presentingRef = useRef(presenting);
  presentingRef.current = presenting;
  const dragRef = useRef<DragInfo | null>(null);
  // While a drag lasts: the slides of its start, which the thumbnails show
  // (redrawing the active one on every move would paint and layerize the
  // panel each frame; it catches up when the drag ends), and the members of a
  // move with their starting places.
  const [dragView, setDragView] = useState<{ slides: Slide[]; moving: DragMember[] | null } | null>(null);
  const fileInputRef = useRef<HTMLInputElement | null>(null);
  const filePurposeRef = useRef<FilePurpose>('image');

  const toggleCollapsed = useCallback(() => {
    setCollapsed((c) => {
      writeFlag(STORAGE_KEYS.ribbonCollapsed, !c);
      return !c;
    });
  }, []);

  const actions = useMemo(() => {
    const tr = (key: string, params?: Record<string, string | number>) => tRef.current(key, params);
    const commit = (next: DeckState) => {
      if (next === stateRef.current) return;
      stateRef.current = next;
      setState(next);
    };
    /** Applies an operation to the latest state; a refusal is shown and changes nothing. */
    const run = (op: (s: DeckState, now: number) => Outcome): boolean => {
      const out = op(stateRef.current, Date.now());
      if (isRefusal(out)) {
        window.alert(out.fixed ? out.alert : tr(out.alert));
        return false;
      }
      commit(out);
      return true;
    };
    const ask = (message: string, value: string): string | null => {
      try {
        return window.prompt(message, value);
      } catch {
        return null;
      }
    };
    const setEditing = (e: SelEl | null) => {
      editingRef.current = e;
      setEditingState(e);
    };
    const closeAllPanels = () => setPanels((p) => (p.open === null && !p.insertSlide ? p : NO_PANELS));
    const setShow = (at: ShowPosition) => {
      showRef.current = at;
      setShowState(at);
    };
    const endShow = () => {
      presentingRef.current = false;
      setPresenting(false);
    };

    // ---- dragging -------------------------------------------------------------
    const onMove = (e: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      const out = dragTo(stateRef.current, d, e.clientX, e.clientY, zoomRef.current);
      dragRef.current = out.drag;
      commit(out.state);
    };
    const endDrag = () => {
      dragRef.current = null;
      setDragView(null);
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', endDrag);
      window.removeEventListener('pointercancel', endDrag);
    };
    const beginDrag = (d: DragInfo | null) => {
      endDrag();
      if (!d) return;
      dragRef.current = d;
      setDragView({ slides: stateRef.current.slides, moving: d.mode === 'move' ? d.members : null });
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', endDrag);
      window.addEventListener('pointercancel', endDrag);
    };

    const pick = (s: DeckState, target: SelEl, shift: boolean): DeckState => {
      const members = pressMembers(deck.currentSlide(s).shapes, target);
      return deck.setSelection(s, pickSelection(s.selection, members, target, shift));
    };

    const fileChosen = async (file: File | undefined) => {
      if (!file) return;
      const limit = loadSlideMediaLimit();
      if (file.size > limit) {
        window.alert(tr('slide.mediaTooLarge', { size: sizeText(limit) }));
        return;
      }
      const url = await readAsDataUrl(file);
      if (!url) return;
      const purpose = filePurposeRef.current;
      run((s, now) => {
        if (purpose === 'image') return cmd.addPicture(s, url, now);
        if (purpose === 'bgImage') return cmd.setBackground(s, cssUrl(url), now);
        return cmd.addMedia(s, purpose, url, file.name, now);
      });
    };

    const a = {
      run,
      closeAllPanels,
      /** Toggles a popup and closes the other four (the insert-slide popup toggles by itself). */
      openPanel: (name: PanelName, anchor: HTMLElement | null = null) =>
        setPanels((p) => (p.open === name ? { ...p, open: null, anchor: null } : { ...p, open: name, anchor })),
      toggleInsertSlide: (anchor: HTMLElement | null = null) =>
        setPanels((p) => (p.insertSlide ? { ...p, insertSlide: false, insertAnchor: null } : { ...p, insertSlide: true, insertAnchor: anchor })),
      setRibbonTab: (tab: RibbonTab) => {
        closeAllPanels();
        setRibbonTabState(tab);
      },

      // ---- slides and history
      updateActive: (patch: Partial<Slide>, record = true) => run((s, now) => deck.updateActive(s, patch, record, now)),
      insertSlide: (position: number, layout: Layout) => {
        const id = nextSlideId();
        run((s) => deck.insertSlide(s, position, layout, tr, id));
        setPanels((p) => ({ ...p, insertSlide: false, insertAnchor: null }));
      },
      addSlide: () => {
        const id = nextSlideId();
        run((s) => deck.addSlide(s, tr, id));
      },
      deleteSlide: (position: number) => run((s) => deck.deleteSlide(s, position)),
      duplicateSlide: (position: number) => {
        const id = nextSlideId();
        run((s) => deck.duplicateSlide(s, position, id));
      },
      switchSlide: (position: number) => run((s) => deck.switchSlide(s, position)),
      undo: () => run((s) => undo(s)),
      redo: () => run((s) => redo(s)),
      setDeckSize: (w: number, h: number) => run((s) => deck.setDeckSize(s, w, h)),
      setMasterView: (on: boolean) => {
        setEditing(null);
        run((s) => deck.setMasterView(s, on));
      },
      setSelection: (selection: SelEl[]) => run((s) => deck.setSelection(s, selection)),

      // ---- elements
      removeShape: (index: number) => run((s, now) => el.removeShape(s, index, now)),
      removeArtText: (index: number) => run((s, now) => el.removeArtText(s, index, now)),
      deleteSelection: () => run((s, now) => el.deleteSelection(s, now)),
      copySelected: () => run((s) => el.copySelected(s)),
      cutSelected: () => run((s, now) => el.cutSelected(s, now)),
      pasteClipboard: () => run((s, now) => el.pasteClipboard(s, now)),
      reorder: (target: StackTarget, which?: SelEl) =>
        run((s, now) => {
          const e = which ?? el.primaryElement(s)?.el;
          return e ? el.reorderElement(s, e, target, now) : s;
        }),
      groupSelection: () => run((s, now) => el.groupSelection(s, now)),
      ungroupSelection: () => run((s, now) => el.ungroupSelection(s, now)),

      /** A press on an element picks it and starts moving the selection. */
      pressElement: (e: ReactPointerEvent, target: SelEl) => {
        if (e.button !== 0) return;
        const ed = editingRef.current;
        if (ed && ed.type === target.type && ed.index === target.index) return;
        const next = pick(stateRef.current, target, e.shiftKey);
        commit(next);
        beginDrag(startMove(next, target, e.clientX, e.clientY));
      },
      pressHandle: (e: ReactPointerEvent, target: SelEl, mode: 'resize' | 'rotate') => {
        if (e.button !== 0) return;
        beginDrag(startHandleDrag(stateRef.current, target, mode, e.clientX, e.clientY));
      },
      openContextMenu: (e: { clientX: number; clientY: number; shiftKey: boolean; preventDefault: () => void }, target: SelEl) => {
        e.preventDefault();
        commit(pick(stateRef.current, target, e.shiftKey));
        setContextMenu({ x: e.clientX, y: e.clientY, type: target.type, index: target.index });
      },
      closeContextMenu: () => setContextMenu(null),

      // ---- inline editing
      startEdit: (target: SelEl) => {
        if (!el.isTextEditable(stateRef.current, target)) return;
        commit(deck.setSelection(stateRef.current, [target]));
        setEditing(target);
      },
      commitEdit: (target: SelEl, value: string) => {
        const ed = editingRef.current;
        if (!ed || ed.type !== target.type || ed.index !== target.index) return;
        setEditing(null);
        run((s, now) => el.commitEdit(s, target, value, now));
      },

      // ---- font and paragraph
      toggleBold: () => run((s, now) => cmd.toggleBold(s, now)),
      setTextColour: (colour: string) => {
        closeAllPanels();
        run((s, now) => cmd.setTextColour(s, colour, now));
      },
      applyFontSizePt: (pt: number) => run((s, now) => el.applyFontSizePt(s, pt, now)),
      bumpFontSize: (delta: number) => run((s, now) => el.bumpFontSize(s, delta, now)),
      setLineSpacing: (value: string) => run((s, now) => cmd.setLineSpacing(s, value, now)),
      changeIndent: (delta: 1 | -1) => run((s, now) => cmd.changeIndent(s, delta, now)),
      toggleBullets: () => run((s, now) => cmd.toggleBullets(s, now)),
      toggleNumbering: () => run((s, now) => cmd.toggleNumbering(s, now)),
      alignText: (align: 'left' | 'center' | 'right') => run((s, now) => cmd.alignText(s, align, now)),

      // ---- inserted content
      addShape: (type: string) => {
        run((s, now) => cmd.addShape(s, type, Math.random(), Math.random(), now));
        setPanels((p) => (p.open === 'shape' ? { ...p, open: null, anchor: null } : p));
      },
      addArtText: (presetIndex: number) => {
        const preset = ART_PRESET_DEFS[presetIndex];
        if (!preset) return;
        const text = ask(tr('slide.prompt.wordArt'), 'Quillmere');
        if (text === null || text === '') return;
        run((s, now) => el.addArtText(s, preset, text, now));
        setPanels((p) => (p.open === 'art' ? { ...p, open: null, anchor: null } : p));
      },
      /** Draws the chart to a picture; unreadable data keeps the popup open. */
      insertChart: (kind: ChartKind, text: string) => {
        const values = parseChartValues(text);
        if (values.length === 0) {
          window.alert(tr('slide.chartBadData'));
          return;
        }
        const url = renderChart(kind, values);
        if (!url) return;
        run((s, now) => cmd.addChartPicture(s, url, Math.random(), Math.random(), now));
        setPanels((p) => (p.open === 'chart' ? { ...p, open: null, anchor: null } : p));
      },
      chooseFile: (purpose: FilePurpose) => {
        const input = fileInputRef.current;
        if (!input) return;
        filePurposeRef.current = purpose;
        input.accept = FILE_ACCEPT[purpose];
        input.value = '';
        input.click();
      },
      fileChosen,
      addFlowchart: () => run((s, now) => cmd.addFlowchart(s, tr, now)),
      setHyperlink: () => {
        const p = el.primaryElement(stateRef.current);
        if (!p?.shape) {
          window.alert(tr('slide.pleaseSelect'));
          return;
        }
        const answer = ask('URL:', p.shape.link || 'https://');
        if (answer === null || answer === '') return;
        run((s, now) => cmd.setLink(s, answer, now));
      },
      addFootnote: () => {
        const answer = ask(tr('slide.prompt.notes'), deck.activeSlide(stateRef.current).notes);
        if (answer === null) return;
        run((s, now) => cmd.setFootnote(s, answer, now));
      },
      addComponent: (id: cmd.ComponentId) => run((s, now) => cmd.addComponent(s, id, now)),

      // ---- design
      setBackground: (bg: string) => run((s, now) => cmd.setBackground(s, bg, now)),
      /** A typed background is kept only when the browser reads it as an opaque colour, in its "#rrggbb" form. */
      bgFormat: () => {
        const answer = ask(tr('slide.bgFormatPrompt'), deck.activeSlide(stateRef.current).bg);
        if (answer === null || answer.trim() === '') return;
        const hex = cssColourToHex(answer);
        if (!hex) return;
        run((s, now) => cmd.setBackground(s, hex, now));
      },
      setWidescreen: () => run((s) => deck.setDeckSize(s, DECK_W_169, DECK_H_169)),
      setStandard: () => run((s) => deck.setDeckSize(s, DECK_W_43, DECK_H_43)),
      customSize: () => {
        const s0 = stateRef.current;
        const w = ask(`${tr('slide.customSize')} (px, 96dpi):`, String(Math.round(s0.deckW / cmd.EMU_PER_PX)));
        if (w === null || w === '') return;
        const h = ask('height (px):', String(Math.round(s0.deckH / cmd.EMU_PER_PX)));
        if (h === null || h === '') return;
        run((s) => cmd.applyCustomSize(s, w, h));
      },
      toggleGradient: () => run((s, now) => cmd.toggleGradient(s, now)),
      toggleGlow: () => run((s, now) => cmd.toggleGlow(s, now)),
      toggleGlass: () => run((s, now) => cmd.toggleGlass(s, now)),
      toggleShadow: () => run((s, now) => cmd.toggleShadow(s, now)),
      rotateStep: () => run((s, now) => cmd.rotateStep(s, now)),

      // ---- animations, transitions, notes
      addAnimation: (effect: string, category: AnimCategory) => {
        run((s, now) => cmd.addAnimation(s, effect, category, pendingSoundRef.current, now));
        setPanels((p) => (p.open === 'anim' ? { ...p, open: null, anchor: null } : p));
      },
      removeAnimation: (position: number) => run((s, now) => cmd.removeAnimation(s, position, now)),
      setPendingSound,
      playSound,
      setTransition: (id: string) => run((s, now) => deck.updateActive(s, { transition: id }, true, now)),
      speakerNotes: () => {
        const answer = ask(tr('slide.prompt.notes'), deck.activeSlide(stateRef.current).notes);
        if (answer === null) return;
        run((s, now) => deck.updateActive(s, { notes: answer }, true, now));
      },
      setAutoPlay,
      setAutoPlaySec,

      // ---- view
      toggleMaster: () => {
        setEditing(null);
        run((s) => deck.setMasterView(s, !s.masterView));
      },
      zoomOut: () => setZoom((z) => Math.max(ZOOM_LOWEST, z - ZOOM_STEP)),
      zoomIn: () => setZoom((z) => Math.min(ZOOM_HIGHEST, z + ZOOM_STEP)),
      zoomReset: () => setZoom(100),
      /** Starts the show at a slide; "From Start" also makes the first slide active. */
      startShow: (from: 'start' | 'current') => {
        if (from === 'start') run((s) => deck.switchSlide(s, 0));
        // A show from the start passes over hidden slides; one from a hidden slide shows it.
        setShow({ slide: from === 'start' ? showRules.firstShown(stateRef.current.slides) : deck.activeIndex(stateRef.current), step: 0 });
        // The button that started the show would take Space and Enter for itself.
        const focused = document.activeElement as HTMLElement | null;
        if (focused && focused !== document.body) focused.blur?.();
        presentingRef.current = true;
        setPresenting(true);
      },
      endShow,
      nextPresent: () => {
        if (!presentingRef.current) return;
        const out = showRules.nextPresent(stateRef.current.slides, showRef.current);
        if (!out.next) {
          endShow();
          return;
        }
        setShow(out.next);
        if (out.sound) playSound(out.sound);
      },
      prevPresent: () => {
        if (presentingRef.current) setShow(showRules.prevPresent(stateRef.current.slides, showRef.current));
      },
      /** A click on the show: the gesture that lets a suspended audio context play, then the next step. */
      showClick: () => {
        resumeAudio();
        a.nextPresent();
      },
      /** A key during the show; false for the keys it ignores. */
      showKey: (key: string): boolean => {
        const action = showRules.showKeyAction(key);
        if (!action) return false;
        resumeAudio();
        const slides = stateRef.current.slides;
        if (action === 'next') a.nextPresent();
        else if (action === 'prev') a.prevPresent();
        else if (action === 'first') setShow({ slide: showRules.firstShown(slides), step: 0 });
        else if (action === 'last') setShow({ slide: showRules.lastShown(slides), step: 0 });
        else endShow();
        return true;
      },
      openPrint: () => setPrintOpen(true),
      closePrint: () => setPrintOpen(false),
    };
    return a;
  }, []);

  // The editor's one window key handler.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const s = stateRef.current;
      if (presentingRef.current) {
        if (actions.showKey(e.key)) e.preventDefault();
        return;
      }
      if (e.key === 'Escape') {
        const p = panelsRef.current;
        if (p.open !== null || p.insertSlide) {
          e.preventDefault();
          actions.closeAllPanels();
        }
        return;
      }
      const inField = isTextTarget(e.target) || isTextTarget(document.activeElement);
      const editingNow = editingRef.current !== null;
      const mod = (e.ctrlKey || e.metaKey) && !e.altKey;
      if (mod) {
        const k = e.key.toLowerCase();
        if ((k === 'z' || k === 'y') && !editingNow) {
          e.preventDefault();
          if (k === 'y' || e.shiftKey) actions.redo();
          else actions.undo();
        } else if ((k === 'c' || k === 'x') && !inField && !editingNow && s.selection.length > 0) {
          e.preventDefault();
          if (k === 'c') actions.copySelected();
          else actions.cutSelected();
        } else if (k === 'v' && !inField && !editingNow) {
          e.preventDefault();
          actions.pasteClipboard();
        }
        return;
      }
      if (inField || editingNow) return;
      if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
        e.preventDefault();
        const i = deck.activeIndex(s);
        const to = e.key === 'ArrowLeft' ? i - 1 : i + 1;
        if (to >= 0 && to < s.slides.length) actions.switchSlide(to);
      } else if ((e.key === 'Delete' || e.key === 'Backspace') && s.selection.length > 0) {
        e.preventDefault();
        actions.deleteSelection();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [actions]);

  // Autoplay: set again on every change of the shown slide, the step, the
  // slide count, the interval or the flag, so a manual step restarts the wait.
  const slideCount = state.slides.length;
  useEffect(() => {
    if (!presenting || !autoPlay) return;
    const id = window.setInterval(() => actions.nextPresent(), showRules.autoPlayMs(autoPlaySec));
    return () => window.clearInterval(id);
  }, [presenting, autoPlay, autoPlaySec, show, slideCount, actions]);

  // The context menu's closing listeners, only while it is open.
  useEffect(() => {
    if (!contextMenu) return;
    const close = () => setContextMenu(null);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    // A click that opened nothing yet: the listeners start after this turn.
    const timer = setTimeout(() => {
      window.addEventListener('click', close);
      window.addEventListener('scroll', close, true);
      window.addEventListener('blur', close);
      window.addEventListener('keydown', onKey);
    });
    return () => {
      clearTimeout(timer);
      window.removeEventListener('click', close);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('blur', close);
      window.removeEventListener('keydown', onKey);
    };
  }, [contextMenu]);

  // A drag in progress ends with the editor.
  useEffect(() => () => {
    dragRef.current = null;
  }, []);

  // The conversion: slides per deck size, the master apart, so neither a
  // change of the master nor of one slide converts the other slides again.
  const convertSlide = useMemo(() => makeSlideConverter(state.deckW, state.deckH), [state.deckW, state.deckH]);
  const master = useMemo(() => masterToData(state.masterShapes, state.deckW), [state.masterShapes, state.deckW]);
  const toData = useMemo(() => assembleSlides(convertSlide, master), [convertSlide, master]);
  useEffect(() => {
    onSlidesChange?.(toData(state.slides));
  }, [toData, state.slides, onSlidesChange]);

  return {
    state,
    actions,
    current: deck.currentSlide(state),
    activeIndex: deck.activeIndex(state),
    thumbSlides: dragView?.slides ?? state.slides,
    moving: dragView?.moving ?? null,
    canvasH: deck.deckCanvasH(state),
    ribbonTab,
    setRibbonTab: actions.setRibbonTab,
    collapsed,
    toggleCollapsed,
    zoom,
    presenting,
    presentSlide: show.slide,
    presentAnimStep: show.step,
    autoPlay,
    autoPlaySec,
    pendingSound,
    printOpen,
    panels,
    editing,
    contextMenu,
    fileInputRef,
  };
}

export type SlideEditorModel = ReturnType<typeof useSlideEditor>;
export type SlideEditorActions = SlideEditorModel['actions'];
