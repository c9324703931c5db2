// The slideshow, its sounds and the print previews: steps and reveals of a
// shape's entrance, emphasis and exit, the keys, autoplay under fake timers,
// the synthesised sounds on a recording audio context, adding animations, and
// the previews' sheets, columns and titles.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { SlideData, SlideShape } from '../src/types/slide';
import { I18nProvider } from '../src/i18n';
import { addAnimation, deckState, initialDeck, type Slide } from '../src/editors/slide';
import { PrintPreview } from '../src/editors/slide/PrintViews';
import { playSound, setAudioContextMaker } from '../src/editors/slide/sound';
import { defaultPrintSettings, type PrintSettings } from '../src/components/printSettings';
import { mountSlideEditor } from './slideMount';

const W = 12192000;
const H = 6858000;
const emu = (px: number) => (px * W) / 808;
const shape = (i: number, over: Partial<SlideShape> = {}): SlideShape => ({ kind: 'text', text: `s${i}`, x: emu(20 + 120 * i), y: emu(20), cx: emu(100), cy: emu(60), ...over });
const slideData = (title: string, shapes: SlideShape[] = [shape(0)]): SlideData => ({ title, content: '', shapes, pageW: W, pageH: H });

// Tests mount the whole editor; on a loaded runner a first mount alone takes seconds.
vi.setConfig({ testTimeout: 20000 });

// A recording audio context: every call on it and its nodes, in order.
type Call = [string, ...unknown[]];
function recordingContext(calls: Call[], state = 'running') {
  const param = (name: string) => ({
    setValueAtTime: (v: number, t: number) => calls.push([`${name}.set`, v, t]),
    exponentialRampToValueAtTime: (v: number, t: number) => calls.push([`${name}.ramp`, v, t]),
  });
  return {
    state,
    currentTime: 5,
    destination: { id: 'out' },
    resume: () => {
      calls.push(['resume']);
      return Promise.resolve();
    },
    createOscillator: () => {
      const osc = {
        type: 'sine',
        frequency: param('freq'),
        connect: (n: { id?: string }) => calls.push(['osc.connect', n.id ?? 'gain']),
        start: (t: number) => calls.push(['osc.start', osc.type, t]),
        stop: (t: number) => calls.push(['osc.stop', t]),
      };
      return osc;
    },
    createGain: () => ({ id: 'gain', gain: param('gain'), connect: (n: { id?: string }) => calls.push(['gain.connect', n.id]) }),
  } as unknown as AudioContext;
}

let calls: Call[];
let made: number;
beforeEach(() => {
  calls = [];
  made = 0;
  setAudioContextMaker(() => {
    made++;
    return recordingContext(calls);
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setAudioContextMaker(null);
});

function mount(slides: SlideData[]) {
  const ed = mountSlideEditor(slides);
  const body = within(document.body);
  const show = () => document.querySelector('[data-testid=slideshow]') as HTMLElement | null;
  const showShapes = () => [...document.querySelectorAll('[data-testid=show-shape]')] as HTMLElement[];
  const position = () => document.querySelector('[data-testid=show-position]')?.textContent;
  const select = (i: number) => {
    fireEvent.pointerDown(ed.shapeEl(i), { button: 0, clientX: 0, clientY: 0 });
    fireEvent.pointerUp(window);
  };
  const animate = (i: number, category: string, effect: string, sound = 'none') => {
    select(i);
    fireEvent.click(ed.q.getByTestId('cmd-anim'));
    fireEvent.change(ed.q.getByTestId('anim-sound'), { target: { value: sound } });
    fireEvent.click(ed.q.getByTestId(`anim-${category}-${effect}`));
  };
  const play = () => fireEvent.click(ed.q.getByTestId('slide-play'));
  const click = () => fireEvent.click(show()!);
  const key = (k: string) => fireEvent.keyDown(window, { key: k });
  const activeCard = () => ed.q.getAllByTestId('slide-card').findIndex((c) => c.dataset.active === 'true');
  return { ...ed, body, show, showShapes, position, select, animate, play, click, key, activeCard };
}

/** The first slide's shape 0 fades in, pulses and flies out; shape 1 stays. */
function threeStepDeck() {
  const ed = mount([slideData('One', [shape(0), shape(1)]), slideData('Two'), slideData('Three')]);
  ed.tab('animations');
  ed.animate(0, 'entrance', 'fade', 'chime');
  ed.animate(0, 'emphasis', 'pulse');
  ed.animate(0, 'exit', 'fly', 'laser');
  return ed;
}

describe('the show', () => {
  it('reveals, emphasises and removes a shape step by step; the fourth advance shows the next slide', () => {
    const ed = threeStepDeck();
    ed.play();
    expect(ed.position()).toBe('1 / 3');
    const [s0, s1] = ed.showShapes();
    expect(s0.style.opacity).toBe('0');
    expect(s0.className).toBe('');
    expect(s1.style.opacity).toBe('');

    ed.click();
    expect(ed.showShapes()[0].className).toBe('sl-anim-fade');
    expect(ed.showShapes()[0].style.opacity).toBe('');
    ed.click();
    expect(ed.showShapes()[0].className).toBe('sl-anim-pulse');
    ed.click();
    expect(ed.showShapes()[0].className).toBe('sl-anim-exit-fly');
    expect(ed.showShapes()).toHaveLength(2);
    // The sounds of the triggered animations: chime, none, then laser.
    expect(calls.filter((c) => c[0] === 'osc.start').map((c) => c[1])).toEqual(['sine', 'sawtooth']);
    ed.click();
    expect(ed.position()).toBe('2 / 3');
    expect(ed.show()!.querySelector('[data-testid=show-slide]')!.className).toBe('sl-trans-none');
  });

  it('Left at a later step starts the slide over; Left at step 0 goes back a slide; Home, End, Escape', () => {
    const ed = threeStepDeck();
    ed.play();
    ed.key('ArrowRight');
    ed.key(' ');
    expect(ed.showShapes()[0].className).toBe('sl-anim-pulse');
    ed.key('ArrowLeft');
    expect(ed.position()).toBe('1 / 3');
    expect(ed.showShapes()[0].style.opacity).toBe('0');
    expect(ed.showShapes()[0].className).toBe('');
    ed.key('End');
    expect(ed.position()).toBe('3 / 3');
    ed.key('PageUp');
    expect(ed.position()).toBe('2 / 3');
    ed.key('ArrowUp');
    expect(ed.position()).toBe('1 / 3');
    expect(ed.showShapes()[0].style.opacity).toBe('0');
    ed.key('PageDown');
    ed.key('Enter');
    ed.key('ArrowDown');
    ed.key('ArrowDown');
    expect(ed.position()).toBe('2 / 3');
    ed.key('Home');
    expect(ed.position()).toBe('1 / 3');
    expect(ed.showShapes()[0].style.opacity).toBe('0');
    // Other keys do nothing, not even the editor's own.
    for (const k of ['Delete', 'a', 'Tab', 'z']) expect(fireEvent.keyDown(window, { key: k })).toBe(true);
    expect(fireEvent.keyDown(window, { key: 'ArrowRight' })).toBe(false);
    expect(ed.showShapes()[0].className).toBe('sl-anim-fade');
    ed.key('Escape');
    expect(ed.show()).toBeNull();
    expect(ed.container.querySelectorAll('[data-testid=slide-canvas] [data-testid=slide-shape]')).toHaveLength(2);
    expect(ed.activeCard()).toBe(0);
  });

  it('the last advance ends the show and the active slide stays where it was', () => {
    const ed = mount([slideData('One'), slideData('Two'), slideData('Three')]);
    fireEvent.click(ed.q.getAllByTestId('slide-card')[1]);
    ed.play();
    expect(ed.position()).toBe('2 / 3');
    expect((ed.body.getByTestId('show-prev') as HTMLButtonElement).disabled).toBe(false);
    ed.click();
    expect((ed.body.getByTestId('show-next') as HTMLButtonElement).disabled).toBe(true);
    ed.click();
    expect(ed.show()).toBeNull();
    expect(ed.activeCard()).toBe(1);
  });

  it('passes over hidden slides forward, back, from the start and at Home and End; a show from a hidden slide shows it', () => {
    const hidden = (title: string): SlideData => ({ ...slideData(title), hidden: true });
    const ed = mount([hidden('One'), slideData('Two'), hidden('Three'), slideData('Four'), hidden('Five')]);
    expect(ed.q.getAllByTestId('slide-card').map((c) => c.dataset.hidden === 'true')).toEqual([true, false, true, false, true]);
    expect(ed.q.getAllByTestId('slide-card-hidden')).toHaveLength(3);
    ed.tab('view');
    fireEvent.click(ed.q.getByTestId('cmd-show-start'));
    expect(ed.position()).toBe('2 / 5');
    expect((ed.body.getByTestId('show-prev') as HTMLButtonElement).disabled).toBe(true);
    const seen = ['ArrowRight', 'ArrowLeft', 'End', 'Home'].map((k) => {
      ed.key(k);
      return [ed.position(), (ed.body.getByTestId('show-next') as HTMLButtonElement).disabled];
    });
    expect(seen).toEqual([['4 / 5', true], ['2 / 5', false], ['4 / 5', true], ['2 / 5', false]]);
    ed.key('Escape');
    fireEvent.click(ed.q.getAllByTestId('slide-card')[2]);
    ed.play();
    expect(ed.position()).toBe('3 / 5');
    ed.click();
    expect(ed.position()).toBe('4 / 5');
    ed.click();
    expect(ed.show()).toBeNull();
  });

  it('"From Start" with the third slide active shows the first and makes it active', () => {
    const ed = mount([slideData('One'), slideData('Two'), slideData('Three')]);
    fireEvent.click(ed.q.getAllByTestId('slide-card')[2]);
    ed.tab('view');
    fireEvent.click(ed.q.getByTestId('cmd-show-start'));
    expect(ed.position()).toBe('1 / 3');
    expect(ed.activeCard()).toBe(0);
    expect((ed.body.getByTestId('show-prev') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(ed.body.getByTestId('show-end'));
    expect(ed.show()).toBeNull();
  });

  it('autoplay every 3 s steps through two animations and on at 3, 6 and 9 s; a click restarts the wait', () => {
    vi.useFakeTimers();
    const ed = mount([slideData('One', [shape(0), shape(1)]), slideData('Two'), slideData('Three')]);
    ed.tab('animations');
    ed.animate(0, 'entrance', 'zoom');
    ed.animate(1, 'entrance', 'wipe');
    fireEvent.click(ed.q.getByTestId('cmd-autoplay'));
    fireEvent.change(ed.q.getByTestId('autoplay-seconds'), { target: { value: '3' } });
    ed.play();
    const state = () => [ed.position(), ed.showShapes().map((s) => s.className).join(',')];
    act(() => void vi.advanceTimersByTime(2999));
    expect(state()).toEqual(['1 / 3', ',']);
    act(() => void vi.advanceTimersByTime(1));
    expect(state()).toEqual(['1 / 3', 'sl-anim-zoom,']);
    act(() => void vi.advanceTimersByTime(3000));
    expect(state()).toEqual(['1 / 3', ',sl-anim-wipe']);
    act(() => void vi.advanceTimersByTime(3000));
    expect(ed.position()).toBe('2 / 3');
    // Two seconds in, a click: the next tick comes 3 s after it.
    act(() => void vi.advanceTimersByTime(2000));
    ed.click();
    expect(ed.position()).toBe('3 / 3');
    act(() => void vi.advanceTimersByTime(2999));
    expect(ed.position()).toBe('3 / 3');
    act(() => void vi.advanceTimersByTime(1));
    expect(ed.show()).toBeNull();
  });
});

describe('sounds', () => {
  it('"click" is a square wave 880 → 440 Hz over 0.08 s, gain 0.001 → 0.25 → 0.001, stopped at +0.10 s', () => {
    playSound('click');
    const t0 = 5;
    expect(calls).toEqual([
      ['freq.set', 880, t0],
      ['freq.ramp', 440, t0 + 0.08],
      ['gain.set', 0.001, t0],
      ['gain.ramp', 0.25, t0 + 0.01],
      ['gain.ramp', 0.001, t0 + 0.08],
      ['osc.connect', 'gain'],
      ['gain.connect', 'out'],
      ['osc.start', 'square', t0],
      ['osc.stop', t0 + 0.1],
    ]);
  });

  it('an unknown id plays a click, "none" and "" are silent, one context serves every sound', () => {
    playSound('none');
    playSound('');
    expect(made).toBe(0);
    playSound('bogus');
    playSound('laser');
    expect(made).toBe(1);
    const starts = calls.filter((c) => c[0] === 'freq.set' || c[0] === 'freq.ramp').map((c) => c[1]);
    expect(starts).toEqual([880, 440, 1200, 200]);
  });

  it('a failing audio context is ignored', () => {
    setAudioContextMaker(() => {
      throw new Error('no audio device');
    });
    expect(() => playSound('chime')).not.toThrow();
    setAudioContextMaker(() => {
      const ctx = recordingContext(calls);
      (ctx as unknown as { createOscillator: () => never }).createOscillator = () => {
        throw new Error('closed');
      };
      return ctx;
    });
    expect(() => playSound('whoosh')).not.toThrow();
  });

  it('a context that starts suspended is resumed', () => {
    setAudioContextMaker(() => recordingContext(calls, 'suspended'));
    playSound('applause');
    expect(calls[0]).toEqual(['resume']);
  });
});

describe('adding animations', () => {
  it('on a slide without shapes: the alert, the popup closes, nothing is added', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const ed = mount([slideData('Empty', [])]);
    ed.tab('animations');
    fireEvent.click(ed.q.getByTestId('cmd-anim'));
    fireEvent.click(ed.q.getByTestId('anim-entrance-fade'));
    expect(alert).toHaveBeenCalledWith('Please select an element first');
    expect(ed.q.queryByTestId('popup-anim')).toBeNull();
    expect(ed.q.queryAllByTestId('anim-row')).toHaveLength(0);
  });

  it('delays of 300 ms per animation already there, with the pending sound', () => {
    let st = deckState(initialDeck([slideData('One', [shape(0), shape(1)])], (k) => k));
    for (const [effect, sound] of [['fade', 'none'], ['fly', 'laser'], ['zoom', 'chime']]) {
      const out = addAnimation(st, effect, 'entrance', sound);
      if ('alert' in out) throw new Error(out.alert);
      st = out;
    }
    expect(st.slides[0].animations).toEqual([
      { target: 'shape_1', effect: 'fade', category: 'entrance', delay: 0, sound: 'none' },
      { target: 'shape_1', effect: 'fly', category: 'entrance', delay: 300, sound: 'laser' },
      { target: 'shape_1', effect: 'zoom', category: 'entrance', delay: 600, sound: 'chime' },
    ]);
  });
});

describe('print previews', () => {
  const slides = (n: number, over: Partial<Slide> = {}): Slide[] =>
    Array.from({ length: n }, (_, i) => ({
      id: i + 1, title: `T${i + 1}`, content: '', bg: '#ffffff', layout: 'blank', transition: '', notes: '', shapes: [], artTexts: [], animations: [], ...over,
    }));
  const preview = (list: Slide[], settings: Partial<PrintSettings>, lang: 'en' | 'zh' = 'en') =>
    render(
      <I18nProvider initialLang={lang}>
        <PrintPreview slides={list} aspect={H / W} deckW={W} settings={{ ...defaultPrintSettings, ...settings }} />
      </I18nProvider>,
    );

  it('handouts of 6 for 14 slides: three sheets of three columns, the last with 2 slides and 4 empty cells', () => {
    const view = preview(slides(14), { pptContent: 'handout', slidesPerPage: 6 });
    const sheets = view.getAllByTestId('preview-sheet');
    expect(sheets).toHaveLength(3);
    const last = within(sheets[2]);
    expect(last.getAllByTestId('slide-thumb')).toHaveLength(2);
    expect(last.getAllByTestId('preview-empty')).toHaveLength(4);
    expect(sheets.map((s) => within(s).getByTestId('preview-grid').style.gridTemplateColumns)).toEqual(Array(3).fill('repeat(3, 85.648px)'));
    expect(sheets.map((s) => within(s).getByTestId('preview-sheet-number').textContent)).toEqual(['- 1 -', '- 2 -', '- 3 -']);
    expect(last.getAllByTestId('slide-thumb')[0].style.width).toBe('85.648px');
  });

  it('columns 1, 1, 3, 2, 3, 3 for 1, 2, 3, 4, 6 and 9 slides per sheet', () => {
    const cols = ([1, 2, 3, 4, 6, 9] as const).map((per) => {
      const view = preview(slides(9), { pptContent: 'full', slidesPerPage: per });
      const c = view.getAllByTestId('preview-grid')[0].dataset.columns;
      view.unmount();
      return Number(c);
    });
    expect(cols).toEqual([1, 1, 3, 2, 3, 3]);
  });

  it('notes pages show "—" for empty notes and "Slide 3" for an empty title in Chinese too; the outline numbers the titles', () => {
    const list = slides(3);
    list[0] = { ...list[0], notes: 'first\nsecond' };
    list[2] = { ...list[2], title: '' };
    const view = preview(list, { pptContent: 'notes' }, 'zh');
    expect(view.getAllByTestId('preview-note-title').map((e) => e.textContent)).toEqual(['T1', 'T2', 'Slide 3']);
    expect(view.getAllByTestId('preview-note-text').map((e) => e.textContent)).toEqual(['first\nsecond', '—', '—']);
    view.unmount();
    const outline = preview(list, { pptContent: 'outline' }, 'zh');
    expect(outline.getAllByTestId('preview-outline-line').map((e) => e.textContent)).toEqual(['1. T1', '2. T2', '3. Slide 3']);
  });

  it('the editor hands the dialog its previews: handouts chosen in the dialog', () => {
    const ed = mount(Array.from({ length: 14 }, (_, i) => slideData(`S${i + 1}`)));
    ed.tab('view');
    fireEvent.click(ed.q.getByTestId('cmd-print'));
    fireEvent.click(screen.getByTestId('print-tab-advanced'));
    fireEvent.click(screen.getByTestId('print-ppt-content'));
    fireEvent.click(screen.getByRole('option', { name: 'Handouts' }));
    fireEvent.click(screen.getByText('6 per sheet'));
    expect(screen.getAllByTestId('preview-sheet')).toHaveLength(3);
    fireEvent.click(screen.getByTestId('print-cancel'));
    expect(screen.queryByTestId('print-dialog')).toBeNull();
  });
});
