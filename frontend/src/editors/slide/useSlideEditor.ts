// The editor's state as React holds it: the deck state of deck.ts with the
// operations bound to it, the view state beside it, and the snapshot handed
// to the shell after mount and after every change of the deck.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { readFlag, STORAGE_KEYS, writeFlag } from '../../lib/settings';
import type { SlideData } from '../../types/slide';
import { initialDeck, makeSlidesToData } from './convert';
import * as deck from './deck';
import type { DeckState } from './deck';
import { removeArtText, removeShape } from './elements';
import { redo, undo } from './history';
import { nextSlideId } from './ids';
import type { Layout, RibbonTab, SelEl, Slide } from './model';

export function useWindowWidth(): number {
  const [width, setWidth] = useState(() => (typeof window === 'undefined' ? 1280 : window.innerWidth));
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}

export interface SlideEditorActions {
  updateActive: (patch: Partial<Slide>, record?: boolean) => void;
  insertSlide: (position: number, layout: Layout) => void;
  addSlide: () => void;
  deleteSlide: (position: number) => void;
  duplicateSlide: (position: number) => void;
  switchSlide: (position: number) => void;
  undo: () => void;
  redo: () => void;
  removeShape: (index: number) => void;
  removeArtText: (index: number) => void;
  setDeckSize: (deckW: number, deckH: number) => void;
  setMasterView: (on: boolean) => void;
  setSelection: (selection: SelEl[]) => void;
}

export function useSlideEditor(initialSlides: SlideData[] | undefined, onSlidesChange: ((slides: SlideData[]) => void) | undefined) {
  const { t } = useI18n();
  // The default texts are taken in the language of the moment of mounting.
  const [state, setState] = useState<DeckState>(() => deck.deckState(initialDeck(initialSlides, t)));
  const tRef = useRef(t);
  tRef.current = t;

  const [ribbonTab, setRibbonTab] = useState<RibbonTab>('home');
  const [collapsed, setCollapsed] = useState(() => readFlag(STORAGE_KEYS.ribbonCollapsed));
  const [zoom, setZoom] = useState(100);
  const [presenting, setPresenting] = useState(false);
  const [autoPlay, setAutoPlay] = useState(false);
  const [autoPlaySec, setAutoPlaySec] = useState(5);
  const toggleCollapsed = useCallback(() => {
    setCollapsed((c) => {
      writeFlag(STORAGE_KEYS.ribbonCollapsed, !c);
      return !c;
    });
  }, []);

  const actions = useMemo<SlideEditorActions>(() => {
    const tr = (key: string, params?: Record<string, string | number>) => tRef.current(key, params);
    return {
      updateActive: (patch, record = true) => {
        const now = Date.now();
        setState((s) => deck.updateActive(s, patch, record, now));
      },
      insertSlide: (position, layout) => {
        const id = nextSlideId();
        setState((s) => deck.insertSlide(s, position, layout, tr, id));
      },
      addSlide: () => {
        const id = nextSlideId();
        setState((s) => deck.addSlide(s, tr, id));
      },
      deleteSlide: (position) => setState((s) => deck.deleteSlide(s, position)),
      duplicateSlide: (position) => {
        const id = nextSlideId();
        setState((s) => deck.duplicateSlide(s, position, id));
      },
      switchSlide: (position) => setState((s) => deck.switchSlide(s, position)),
      undo: () => setState((s) => undo(s)),
      redo: () => setState((s) => redo(s)),
      removeShape: (index) => {
        const now = Date.now();
        setState((s) => removeShape(s, index, now));
      },
      removeArtText: (index) => {
        const now = Date.now();
        setState((s) => removeArtText(s, index, now));
      },
      setDeckSize: (w, h) => setState((s) => deck.setDeckSize(s, w, h)),
      setMasterView: (on) => setState((s) => deck.setMasterView(s, on)),
      setSelection: (selection) => setState((s) => deck.setSelection(s, selection)),
    };
  }, []);

  // Rebuilt only when the deck size or the master changes; each slide record
  // is converted once.
  const toData = useMemo(
    () => makeSlidesToData({ deckW: state.deckW, deckH: state.deckH, masterShapes: state.masterShapes }),
    [state.deckW, state.deckH, state.masterShapes],
  );
  useEffect(() => {
    onSlidesChange?.(toData(state.slides));
  }, [toData, state.slides, onSlidesChange]);

  return {
    state,
    actions,
    current: deck.currentSlide(state),
    activeIndex: deck.activeIndex(state),
    canvasH: deck.deckCanvasH(state),
    ribbonTab,
    setRibbonTab,
    collapsed,
    toggleCollapsed,
    zoom,
    setZoom,
    presenting,
    setPresenting,
    autoPlay,
    setAutoPlay,
    autoPlaySec,
    setAutoPlaySec,
  };
}
