// The slide editor's ribbon over a recording 2-D context: charts drawn to
// pictures, text styling, the footnote line, slide sizes, zoom, master view,
// popups, typed backgrounds and the media size limit.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, waitFor } from '@testing-library/react';
import { cssColourToHex, parseChartValues, resetColourContext } from '../src/editors/slide';
import { STORAGE_KEYS } from '../src/lib/settings';
import type { SlideData, SlideShape } from '../src/types/slide';
import { mountSlideEditor } from './slideMount';

const W = 12192000;
const H = 6858000;
const PNG = 'data:image/png;base64,AAAA';

type Call = [string, ...unknown[]];

/** A 2-D context that records what is drawn, and reads a few CSS colours as a browser does. */
function recordingContext() {
  const calls: Call[] = [];
  const NAMED: Record<string, string> = { red: '#ff0000', blue: '#0000ff', white: '#ffffff', black: '#000000' };
  let fill = '#000000';
  const ctx: Record<string, unknown> = { calls, strokeStyle: '', lineWidth: 1, font: '', textAlign: 'start' };
  Object.defineProperty(ctx, 'fillStyle', {
    get: () => fill,
    set: (v: string) => {
      const s = String(v).trim().toLowerCase();
      if (/^#[0-9a-f]{6}$/.test(s)) fill = s;
      else if (NAMED[s]) fill = NAMED[s];
      else if (/^rgba\(/.test(s)) fill = s;
      calls.push(['fillStyle', fill]);
    },
  });
  for (const m of ['beginPath', 'moveTo', 'lineTo', 'arc', 'closePath', 'fill', 'stroke', 'fillRect', 'fillText']) {
    ctx[m] = (...args: unknown[]) => calls.push([m, ...args]);
  }
  return ctx as Record<string, unknown> & { calls: Call[] };
}

let ctx: ReturnType<typeof recordingContext>;

// Every test mounts the whole editor; on a loaded runner the file's first mount alone takes seconds.
vi.setConfig({ testTimeout: 15000 });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  ctx = recordingContext();
  resetColourContext();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation((() => ctx) as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(() => PNG);
  vi.spyOn(Math, 'random').mockReturnValue(0.5);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

function mount(slides?: SlideData[]) {
  const ed = mountSlideEditor(slides);
  const click = (id: string) => fireEvent.click(ed.q.getByTestId(id));
  const select = (i: number) => {
    fireEvent.pointerDown(ed.shapeEl(i), { button: 0 });
    fireEvent.pointerUp(window);
  };
  const active = (id: string) => ed.q.getByTestId(id).getAttribute('data-active') === 'true';
  return { ...ed, click, select, active };
}

const drawn = (name: string) => ctx.calls.filter((c) => c[0] === name).map((c) => c.slice(1));

describe('charts', () => {
  it('reads "12，28 40,abc,65x" as 12, 28, 40, 65', () => {
    expect(parseChartValues('12，28 40,abc,65x')).toEqual([12, 28, 40, 65]);
    expect(parseChartValues(' , abc ')).toEqual([]);
  });

  it('draws the bars of the typed values and inserts a PNG picture; the popup closes', () => {
    const ed = mount();
    ed.tab('insert');
    ed.click('cmd-chart');
    const field = ed.q.getByTestId('chart-data') as HTMLInputElement;
    expect(field.id).toBe('qm-chart-data');
    expect(field.value).toBe('12,28,40,65');
    fireEvent.change(field, { target: { value: '12，28 40,abc,65x' } });
    ed.click('chart-bar');
    const rects = drawn('fillRect');
    expect(rects[0]).toEqual([0, 0, 420, 260]);
    const heights = rects.slice(1).map((r) => Math.round((r[3] as number) * 100) / 100);
    expect(heights).toEqual([12, 28, 40, 65].map((v) => Math.round(((205.6 * v) / 65) * 100) / 100));
    expect(drawn('fillText').map((c) => c[0])).toEqual(['65', '49', '33', '16', '0']);
    expect(ed.q.queryByTestId('popup-chart')).toBeNull();
    const pic = ed.last()[0].shapes!.at(-1)!;
    expect(pic).toMatchObject({ kind: 'pic', img: PNG, shadow: true, cx: Math.round((420 * W) / 808), cy: Math.round((260 * W) / 808) });
    expect(pic.x).toBe(Math.round(((200 + 30) * W) / 808));
  });

  it('answers data without numbers with the alert and keeps the popup open', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const ed = mount();
    ed.tab('insert');
    ed.click('cmd-chart');
    fireEvent.change(ed.q.getByTestId('chart-data'), { target: { value: 'abc' } });
    ed.click('chart-pie');
    expect(alert).toHaveBeenCalledWith('Enter numbers separated by commas, e.g. 12,28,40');
    expect(ed.q.getByTestId('popup-chart')).toBeTruthy();
    expect(ed.last()[0].shapes).toEqual([]);
  });

  it('labels a pie of 1 and 3 "25%" and "75%", the first sector from 12 o\'clock', () => {
    const ed = mount();
    ed.tab('insert');
    ed.click('cmd-chart');
    fireEvent.change(ed.q.getByTestId('chart-data'), { target: { value: '1, 3' } });
    ed.click('chart-pie');
    const arcs = drawn('arc');
    expect(arcs[0]).toEqual([210, 130, 96, -Math.PI / 2, 0]);
    expect(arcs[1][3]).toBe(0);
    expect(arcs[1][4]).toBeCloseTo((3 * Math.PI) / 2, 10);
    const labels = drawn('fillText');
    expect(labels.map((l) => l[0])).toEqual(['25%', '75%']);
    // The first label sits along the sector's middle, to the upper right of the centre.
    expect(labels[0][1]).toBeCloseTo(210 + Math.cos(-Math.PI / 4) * 96 * 0.65, 10);
    expect(labels[0][2]).toBeCloseTo(130 + Math.sin(-Math.PI / 4) * 96 * 0.65 + 4, 10);
  });

  it('draws one bar 225.28 px wide at x 97.36, up from the baseline', () => {
    const ed = mount();
    ed.tab('insert');
    ed.click('cmd-chart');
    fireEvent.change(ed.q.getByTestId('chart-data'), { target: { value: '7' } });
    ed.click('chart-bar');
    const [x, y, w, h] = drawn('fillRect')[1] as number[];
    expect(x).toBeCloseTo(97.36, 10);
    expect(w).toBeCloseTo(225.28, 10);
    expect(h).toBeCloseTo(205.6, 10);
    expect(y + h).toBeCloseTo(226, 10);
  });
});

describe('text commands', () => {
  it('makes mixed runs all bold, then all plain', () => {
    const ed = mount([{ title: 'x', content: '', pageW: W, pageH: H, shapes: [{
      kind: 'text', x: 0, y: 0, cx: 914400, cy: 914400, text: 'ab',
      paras: [{ runs: [{ text: 'a', bold: true }, { text: 'b', bold: false }, { text: '', bold: false }] }],
    }] }]);
    ed.select(0);
    ed.click('cmd-bold');
    let s = ed.last()[0].shapes![0];
    expect([s.bold, s.paras![0].runs.map((r) => r.bold)]).toEqual([true, [true, true, true]]);
    ed.click('cmd-bold');
    s = ed.last()[0].shapes![0];
    expect([s.bold, s.paras![0].runs.map((r) => r.bold)]).toEqual([false, [false, false, false]]);
  });

  it('answers with the fixed texts without a selection and on WordArt', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    vi.spyOn(window, 'prompt').mockReturnValue('Hello');
    const ed = mount();
    ed.click('cmd-bold');
    ed.tab('insert');
    ed.click('cmd-wordart');
    fireEvent.click(ed.q.getByTestId('art-pick-0'));
    expect(ed.q.queryByTestId('popup-wordart')).toBeNull();
    ed.tab('home');
    fireEvent.pointerDown(ed.q.getByTestId('slide-art'), { button: 0 });
    fireEvent.pointerUp(window);
    ed.click('cmd-bold');
    ed.click('cmd-align-left');
    expect(alert.mock.calls.map((c) => c[0])).toEqual(['请先选择元素', '加粗已应用于选中元素', '左对齐已应用于选中元素']);
    ed.click('cmd-colour');
    fireEvent.click(ed.q.getByTestId('colour-pick-ef4444'));
    expect(ed.q.queryByTestId('popup-colour')).toBeNull();
    expect(ed.last()[0].shapes!.at(-1)).toMatchObject({ text: 'Hello', color: '#ef4444', sizePt: 36, bold: true });
  });
});

describe('the footnote line', () => {
  it.each([
    ['16:9', W, 433],
    ['4:3', 9144000, 584],
  ])('sits 22 canvas px above the bottom at %s and a second footnote edits it', (_n, pageW, y) => {
    const prompt = vi.spyOn(window, 'prompt').mockReturnValueOnce('  First  ').mockReturnValueOnce('Second').mockReturnValueOnce('   ');
    const ed = mount([{ title: 't', content: '', notes: 'speaker', pageW, pageH: H, shapes: [] }]);
    ed.tab('insert');
    expect(ed.active('cmd-footnote')).toBe(true);
    ed.click('cmd-footnote');
    expect(prompt).toHaveBeenLastCalledWith('Notes:', 'speaker');
    expect(parseFloat(ed.shapeEl(0).style.top)).toBeCloseTo(y, 6);
    ed.click('cmd-footnote');
    ed.click('cmd-footnote');
    const shapes = ed.last()[0].shapes!;
    expect(shapes.map((s) => s.text)).toEqual(['Second']);
    expect(shapes[0]).toMatchObject({ sizePt: Math.round((10 * pageW) / (12700 * 808)), color: '#64748b', align: 'l', bold: false });
    expect(ed.last()[0].notes).toBe('speaker');
  });
});

describe('slide size, zoom and master view', () => {
  it('takes 1280 × 720 px as 12192000 × 6858000 EMU with Widescreen active; 6000 px is refused', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const prompt = vi.spyOn(window, 'prompt');
    const ed = mount([{ title: 't', content: '', pageW: 9144000, pageH: H, shapes: [] }]);
    ed.tab('design');
    expect([ed.active('cmd-standard'), ed.active('cmd-widescreen')]).toEqual([true, false]);
    prompt.mockReturnValueOnce('1280').mockReturnValueOnce('720');
    ed.click('cmd-custom-size');
    expect(prompt.mock.calls).toEqual([['Custom (px, 96dpi):', '960'], ['height (px):', '720']]);
    expect([ed.last()[0].pageW, ed.last()[0].pageH]).toEqual([12192000, 6858000]);
    expect([ed.active('cmd-standard'), ed.active('cmd-widescreen')]).toEqual([false, true]);
    for (const [w, h] of [['6000', '720'], ['1280', '95'], ['abc', '720'], ['0', '720']]) {
      prompt.mockReturnValueOnce(w).mockReturnValueOnce(h);
      ed.click('cmd-custom-size');
    }
    expect(alert.mock.calls).toEqual([['Invalid size'], ['Invalid size'], ['Invalid size'], ['Invalid size']]);
    // The largest size the format allows is taken.
    prompt.mockReturnValueOnce('5376').mockReturnValueOnce('96');
    ed.click('cmd-custom-size');
    expect([ed.last()[0].pageW, ed.last()[0].pageH]).toEqual([51206400, 914400]);
  });

  it('stops zooming at 50 and 150', () => {
    const ed = mount();
    ed.tab('view');
    for (let i = 0; i < 4; i++) ed.click('cmd-zoom-out');
    expect(ed.q.getByTestId('zoom-value').textContent).toBe('50%');
    expect(ed.q.getByTestId('slide-canvas').style.transform).toBe('scale(0.5)');
    for (let i = 0; i < 6; i++) ed.click('cmd-zoom-in');
    expect(ed.q.getByTestId('zoom-value').textContent).toBe('150%');
    ed.click('cmd-zoom-reset');
    expect(ed.q.getByTestId('zoom-value').textContent).toBe('100%');
  });

  it('in master view ignores themes, variants and background colours, and the gallery adds to the master', () => {
    const ed = mount();
    ed.tab('view');
    ed.click('cmd-master');
    ed.tab('design');
    ed.click('theme-facets');
    ed.click('variant-2E75B6');
    ed.click('bg-1e293b');
    ed.tab('modern');
    ed.click('modern-aurora');
    expect(ed.last()[0].bg).toBe('#ffffff');
    ed.tab('insert');
    ed.click('cmd-shapes');
    fireEvent.click(ed.q.getByTestId('shape-pick-star5'));
    expect(ed.last()[0].shapes).toEqual([]);
    expect(ed.last()[0].masterShapes!.map((s) => s.type)).toEqual(['star5']);
    ed.tab('view');
    ed.click('cmd-master');
    ed.tab('design');
    ed.click('theme-facets');
    expect(ed.last()[0].bg).toBe('#0F172A');
    expect(ed.active('theme-facets')).toBe(true);
  });
});

describe('popups', () => {
  it('exclude one another, and the overlay, a tab or Escape close them', () => {
    const ed = mount();
    const open = () => ['popup-shapes', 'popup-wordart', 'popup-chart', 'popup-colour', 'popup-anim', 'popup-insert-slide'].filter((id) => ed.q.queryByTestId(id));
    ed.tab('insert');
    ed.click('cmd-shapes');
    expect(open()).toEqual(['popup-shapes']);
    ed.click('cmd-wordart');
    expect(open()).toEqual(['popup-wordart']);
    ed.click('cmd-chart');
    expect(open()).toEqual(['popup-chart']);
    ed.click('cmd-chart');
    expect(open()).toEqual([]);
    ed.click('cmd-shapes');
    fireEvent.pointerDown(ed.q.getByTestId('popup-overlay'));
    expect(open()).toEqual([]);
    ed.click('cmd-shapes');
    ed.tab('home');
    expect(open()).toEqual([]);
    ed.click('cmd-colour');
    ed.click('cmd-new-slide');
    expect(open()).toEqual(['popup-colour', 'popup-insert-slide']);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(open()).toEqual([]);
    ed.click('cmd-new-slide');
    fireEvent.click(ed.q.getByTestId('insert-slide-section'));
    expect(open()).toEqual([]);
    expect(ed.last()).toHaveLength(3);
    expect(ed.q.getByTestId('placeholder-title')).toHaveProperty('placeholder', 'Section Slide');
  });
});

describe('typed backgrounds', () => {
  it('reads a CSS colour into "#rrggbb" and refuses what is not an opaque colour', () => {
    expect(cssColourToHex('red', ctx as never)).toBe('#ff0000');
    expect(cssColourToHex('#ABCDEF', ctx as never)).toBe('#abcdef');
    expect(cssColourToHex('nonsense', ctx as never)).toBeNull();
    expect(cssColourToHex('rgba(0,0,0,0.5)', ctx as never)).toBeNull();
    expect(cssColourToHex('#abc', null)).toBe('#aabbcc');
    expect(cssColourToHex('red', null)).toBeNull();
  });

  it('stores "red" as "#ff0000" and leaves the background as it was for "nonsense"', () => {
    const prompt = vi.spyOn(window, 'prompt').mockReturnValueOnce('red').mockReturnValueOnce('nonsense').mockReturnValueOnce('');
    const ed = mount();
    ed.tab('design');
    ed.click('cmd-bg-format');
    expect(prompt).toHaveBeenLastCalledWith('Background color (#hex)', '#ffffff');
    expect(ed.last()[0].bg).toBe('#ff0000');
    const count = ed.snapshots.length;
    ed.click('cmd-bg-format');
    ed.click('cmd-bg-format');
    expect(ed.last()[0].bg).toBe('#ff0000');
    expect(ed.snapshots.length).toBe(count);
  });
});

describe('media', () => {
  const choose = (ed: ReturnType<typeof mount>, command: string, file: File) => {
    const input = ed.q.getByTestId('slide-file-input') as HTMLInputElement;
    const clicked = vi.spyOn(input, 'click').mockImplementation(() => {});
    ed.click(command);
    expect(clicked).toHaveBeenCalled();
    fireEvent.change(input, { target: { files: [file] } });
    return input;
  };

  it('refuses a file over the limit with the alert and takes one under it', async () => {
    vi.useRealTimers();
    localStorage.setItem(STORAGE_KEYS.slideMediaLimit, String(3 * 1024 * 1024));
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const ed = mount();
    ed.tab('insert');
    const big = new File(['x'], 'big.mp4', { type: 'video/mp4' });
    Object.defineProperty(big, 'size', { value: 3 * 1024 * 1024 + 1 });
    const input = choose(ed, 'cmd-video', big);
    expect(input.accept).toBe('video/*');
    expect(alert).toHaveBeenCalledWith('This file is larger than 3 MB and cannot be inserted');
    choose(ed, 'cmd-audio', new File(['abc'], 'beep.wav', { type: 'audio/wav' }));
    await waitFor(() => expect(ed.last()[0].shapes).toHaveLength(1));
    expect(ed.last()[0].shapes![0]).toMatchObject({ kind: 'text', text: 'beep.wav', fill: '#1f2937', color: '#ffffff' });
    choose(ed, 'cmd-image', new File([new Uint8Array([137, 80, 78, 71])], 'p.png', { type: 'image/png' }));
    await waitFor(() => expect(ed.last()[0].shapes).toHaveLength(2));
    expect(ed.last()[0].shapes![1]).toMatchObject({ kind: 'pic', img: 'data:image/png;base64,iVBORw==' });
    await act(async () => {});
  });
});
