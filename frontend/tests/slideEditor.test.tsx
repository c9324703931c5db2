import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { I18nProvider, type Lang } from '../src/i18n';
import { SlideEditor } from '../src/editors/slide';
import { openExternalLink, safeExternalUrl } from '../src/services/host';
import type { SlideData } from '../src/types/slide';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
  delete (window as unknown as { host?: unknown }).host;
});

function mount(initialSlides?: SlideData[], lang: Lang = 'en') {
  const snapshots: SlideData[][] = [];
  const onSlidesChange = (s: SlideData[]) => snapshots.push(s);
  const view = render(
    <I18nProvider initialLang={lang}>
      <SlideEditor {...(initialSlides ? { initialSlides } : {})} onSlidesChange={onSlidesChange} />
    </I18nProvider>,
  );
  return { ...view, snapshots, last: () => snapshots[snapshots.length - 1] };
}

// Tests mount the whole editor; on a loaded runner a first mount alone takes seconds.
vi.setConfig({ testTimeout: 15000 });

describe('SlideEditor', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  });

  it('hands the default deck back at mount, and the shell\'s new deck as one blank slide with fade', () => {
    const a = mount();
    expect(a.snapshots).toHaveLength(1);
    // The editor's texts are prompts of the empty fields, not the slides' texts.
    expect(a.last().map((s) => [s.title, s.transition])).toEqual([['', 'fade'], ['', undefined]]);
    expect(a.getAllByTestId('slide-card')).toHaveLength(2);
    expect(a.getByTestId('placeholder-title')).toHaveProperty('value', '');
    expect(a.getByTestId('placeholder-title')).toHaveProperty('placeholder', 'Presentation Title');
    cleanup();
    const b = mount([{ title: '', content: '', bg: '#ffffff', shapes: [], pageW: 12192000, pageH: 6858000 }]);
    expect(b.last()).toEqual([{ title: '', content: '', notes: '', bg: '#ffffff', transition: 'fade', pageW: 12192000, pageH: 6858000, shapes: [], masterShapes: [] }]);
    expect(b.getByTestId('placeholder-content')).toHaveProperty('value', '');
    expect(b.getByTestId('placeholder-content')).toHaveProperty('placeholder', 'Subtitle or description');
  });

  it('types into a field: one undo step per run of keystrokes, and the text reaches the snapshot as a box', () => {
    const ed = mount([{ title: '', content: '', shapes: [] }]);
    const field = ed.getByTestId('placeholder-content') as HTMLTextAreaElement;
    for (const text of ['H', 'He', 'Hel']) {
      act(() => vi.advanceTimersByTime(500));
      fireEvent.change(field, { target: { value: text } });
    }
    const shapes = ed.last()[0].shapes!;
    expect(shapes).toHaveLength(1);
    expect(shapes[0]).toMatchObject({ kind: 'text', text: 'Hel', align: 'l', vanchor: 't' });
    expect(ed.snapshots).toHaveLength(4);
  });

  it('shows the blank field again when the last shape is removed', () => {
    const ed = mount([{ title: 'x', content: 'Notes here', shapes: [{ kind: 'text', x: 0, y: 0, cx: 914400, cy: 914400, text: 'box' }] }]);
    expect(ed.queryByTestId('placeholder-content')).toBeNull();
    fireEvent.click(ed.getByTestId('shape-remove'));
    expect(ed.getByTestId('placeholder-content')).toHaveProperty('value', 'Notes here');
    // The field's text is what the canvas shows now, so the file gets it.
    expect(ed.last()[0].shapes!.map((x) => x.text)).toEqual(['Notes here']);
  });

  it('adds, duplicates and deletes slides from the thumbnail panel', () => {
    const ed = mount();
    fireEvent.click(ed.getByTestId('slide-add'));
    expect(ed.getByTestId('slide-position').textContent).toBe('3 / 3');
    fireEvent.click(ed.getAllByTestId('slide-card-duplicate')[0]);
    expect(ed.last()).toHaveLength(4);
    expect(ed.getByTestId('placeholder-title')).toHaveProperty('placeholder', 'Presentation Title');
    expect(ed.getByTestId('slide-position').textContent).toBe('2 / 4');
    fireEvent.click(ed.getAllByTestId('slide-card-delete')[3]);
    fireEvent.click(ed.getAllByTestId('slide-card')[2]);
    expect(ed.getByTestId('status-position').textContent).toBe('Slide #3 / 3');
  });

  it('keeps the ribbon collapsed across a remount and survives a storage that throws', () => {
    const a = mount();
    expect(a.getByTestId('slide-ribbon-body')).toBeTruthy();
    fireEvent.click(a.getByTestId('ribbon-collapse'));
    expect(localStorage.getItem('qm-ribbon-collapsed')).toBe('1');
    cleanup();
    const b = mount();
    expect(b.queryByTestId('slide-ribbon-body')).toBeNull();
    expect(b.getByTestId('ribbon-collapse').getAttribute('title')).toBe('Expand Ribbon');
    cleanup();
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const c = mount();
    expect(c.getByTestId('slide-ribbon-body')).toBeTruthy();
    spy.mockRestore();
  });

  it.each(['en', 'zh'] as Lang[])('shows no raw translation key in %s', (lang) => {
    const ed = mount([
      { title: '', content: '', transition: 'cut', notes: 'n', shapes: [{ kind: 'text', x: 0, y: 0, cx: 1, cy: 1 }] },
    ], lang);
    const text = ed.container.textContent ?? '';
    expect(text).not.toMatch(/\b(slide|anim|transition|color|art|ribbon)\.[A-Za-z]/);
    for (const el of ed.container.querySelectorAll('[title],[placeholder]')) {
      expect(el.getAttribute('title') ?? '').not.toMatch(/^(slide|ribbon)\./);
      expect(el.getAttribute('placeholder') ?? '').not.toMatch(/^slide\./);
    }
    expect(text).toContain(lang === 'en' ? 'Transition:Switch' : '切换: 切换');
  });
});

describe('links from files', () => {
  it.each([
    ['https://example.com/a', true],
    ['HTTP://EXAMPLE.COM', true],
    ['mailto:someone@example.com', true],
    ['javascript:alert(1)', false],
    [' javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['/relative/path', false],
    ['data:text/html,<b>x</b>', false],
    ['http://', false],
  ])('%s is opened: %s', (href, ok) => {
    expect(safeExternalUrl(href) !== null).toBe(ok);
  });

  it('opens through the host in the window and as a separate window in a plain browser', () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    expect(openExternalLink('https://example.com')).toBe(true);
    expect(open).toHaveBeenCalledWith('https://example.com', '_blank', 'noopener,noreferrer');
    const BrowserOpenURL = vi.fn();
    (window as unknown as { host: unknown }).host = { runtime: { BrowserOpenURL } };
    expect(openExternalLink('mailto:a@b.c')).toBe(true);
    expect(openExternalLink('javascript:alert(1)')).toBe(false);
    expect(BrowserOpenURL.mock.calls).toEqual([['mailto:a@b.c']]);
    expect(open).toHaveBeenCalledTimes(1);
    open.mockRestore();
  });

  it('the link mark opens the shape\'s address and does not select the shape', () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const ed = mount([{ title: '', content: '', shapes: [
      { kind: 'text', x: 0, y: 0, cx: 914400, cy: 914400, text: 'a', link: 'javascript:alert(1)' },
      { kind: 'text', x: 0, y: 0, cx: 914400, cy: 914400, text: 'b', link: 'https://example.com/' },
    ] }]);
    const marks = ed.getAllByTestId('shape-link');
    fireEvent.click(marks[0]);
    fireEvent.click(marks[1]);
    expect(open.mock.calls).toEqual([['https://example.com/', '_blank', 'noopener,noreferrer']]);
    expect(ed.queryByTestId('resize-handle')).toBeNull();
    open.mockRestore();
  });
});

describe('drawn as saved', () => {
  const W = 12192000;
  const box = { kind: 'text', x: 0, y: 0, cx: 6096000, cy: 1828800 };

  it('draws paragraphs without alignment left with their bullets, on the canvas and in the thumbnail alike', () => {
    const paras = [{ runs: [{ text: 'One', sizePt: 24 }] }, { runs: [{ text: ' ' }] }, { align: 'c', runs: [{ text: 'Two', sizePt: 24 }] }];
    const ed = mount([{ title: '', content: '', pageW: W, pageH: 6858000, shapes: [
      { ...box, text: 'One\n \nTwo', bullet: true, paras },
      { ...box, text: 'One\n \nTwo', numbered: true, paras },
    ] }]);
    const texts = (root: string) => [...ed.container.querySelectorAll(`${root} [data-testid=shape-text]`)] as HTMLElement[];
    for (const root of ['[data-testid=slide-canvas]', '[data-testid=slide-card]']) {
      const [bullets, numbers] = texts(root);
      const rows = [...bullets.children] as HTMLElement[];
      expect(rows.map((r) => r.style.textAlign)).toEqual(['left', 'left', 'center']);
      expect([...bullets.querySelectorAll('[data-testid=para-mark]')].map((m) => m.textContent)).toEqual(['•', '•']);
      expect([...numbers.querySelectorAll('[data-testid=para-mark]')].map((m) => m.textContent)).toEqual(['1.', '2.']);
    }
    // A shape of the editor's own without an alignment is drawn left too, as it is saved.
    const face = ed.container.querySelector('[data-testid=slide-canvas] [data-testid=shape-face]') as HTMLElement;
    expect(face.style.textAlign).toBe('left');
  });

  it('draws a WordArt at its point size in its box on the canvas, in the thumbnail and in the show', () => {
    vi.spyOn(window, 'prompt').mockReturnValue('Big words');
    const ed = mount([{ title: '', content: '', pageW: W, pageH: 6858000, shapes: [] }]);
    fireEvent.click(ed.getByTestId('slide-tab-insert'));
    fireEvent.click(ed.getByTestId('cmd-wordart'));
    fireEvent.click(ed.getByTestId('art-pick-0'));
    expect(ed.last()[0].shapes!.at(-1)).toMatchObject({ text: 'Big words', sizePt: 36, cx: Math.round(400 * W / 808), cy: Math.round(80 * W / 808) });
    const art = ed.getByTestId('slide-art');
    expect([art.style.width, art.style.height]).toEqual(['400px', '80px']);
    expect(parseFloat(ed.getByTestId('art-text').style.fontSize)).toBeCloseTo(30.3, 1);
    const thumbArt = [...ed.container.querySelectorAll('[data-testid=slide-card] span')].find((e) => e.textContent === 'Big words') as HTMLElement;
    expect(parseFloat(thumbArt.style.fontSize)).toBeCloseTo(30.3, 1);
    fireEvent.click(ed.getByTestId('slide-play'));
    const shown = document.querySelector('[data-testid=show-art]') as HTMLElement;
    expect([shown.style.width, shown.style.height, parseFloat((shown.firstElementChild as HTMLElement).style.fontSize).toFixed(1)]).toEqual(['400px', '80px', '30.3']);
  });

  it('draws a gradient background on the canvas, in the thumbnail and in the show', () => {
    const bgGradient = { angle: 90, stops: [{ pos: 0, color: '#0B1120' }, { pos: 100, color: '#6366F1' }] };
    const ed = mount([{ title: '', content: '', bg: '#0B1120', bgGradient, pageW: W, pageH: 6858000, shapes: [] }]);
    const css = (el: Element | null) => (el as HTMLElement).getAttribute('style') ?? '';
    expect(css(ed.getByTestId('slide-canvas'))).toMatch(/linear-gradient\(180deg, rgb\(11, 17, 32\) 0%, rgb\(99, 102, 241\) 100%\)/);
    expect(css(ed.getByTestId('slide-thumb'))).toMatch(/linear-gradient\(180deg/i);
    fireEvent.click(ed.getByTestId('slide-play'));
    expect(css(document.querySelector('[data-testid=show-slide]'))).toMatch(/linear-gradient\(180deg/i);
  });
});

describe('the editor translation families', () => {
  it('hold 220 keys: 182 slide (the media size alert and the hidden-slide mark beside the 218), 10 anim, 8 transition, 8 color and 12 art', async () => {
    const { FAMILIES } = await import('../src/i18n/table');
    const counts = ['slide', 'anim', 'transition', 'color', 'art'].map((f) => Object.keys(FAMILIES[f]).length);
    expect(counts).toEqual([182, 10, 8, 8, 12]);
  });
});
