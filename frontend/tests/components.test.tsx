import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { I18nProvider, translate, type Lang } from '../src/i18n';
import { AboutPage } from '../src/components/AboutPage';
import { placeMenu } from '../src/components/Dropdown';
import { PrintDialog } from '../src/components/PrintDialog';
import { flipPopup } from '../src/hooks/usePopupAutoFlip';
import { buildSampleHtml, buildSampleMarkdown } from '../src/lib/sampleMarkdown';

const KEY_LEAK = /\b(about|sample|tab|app)\.[A-Za-z]/;

afterEach(cleanup);

describe('AboutPage', () => {
  it.each(['en', 'zh'] as Lang[])('shows only translated texts in %s', (lang) => {
    const { container } = render(<I18nProvider initialLang={lang}><AboutPage /></I18nProvider>);
    const text = container.textContent ?? '';
    expect(text).not.toMatch(KEY_LEAK);
    expect(text).toContain(lang === 'en' ? 'About Quillmere' : '关于 Quillmere');
    expect(text).toContain('v0.7.19');
  });
});

describe('sample Markdown text', () => {
  it.each(['en', 'zh'] as Lang[])('is built in %s with every part in order', (lang) => {
    const t = (key: string, params?: Record<string, string | number>) => translate(lang, key, params);
    const md = buildSampleMarkdown(t);
    expect(md).not.toMatch(KEY_LEAK);
    const headings = md.split('\n').filter((l) => /^#{1,3} /.test(l));
    expect(headings).toEqual([
      `# ${t('sample.md.title')}`, `## ${t('sample.md.features')}`, `## ${t('sample.md.codeExample')}`,
      `## ${t('sample.md.table')}`, `### ${t('sample.md.h3')}`,
    ]);
    expect(md.match(/^```\w+$/gm)).toEqual(['```javascript', '```python']);
    expect(md).toContain(`| ${t('sample.md.feature')} | ${t('sample.md.status')} |`);
    expect(md.match(/\| ✅ \|/g)?.length).toBe(4);
    expect(md).toContain(`> ${t('sample.md.quote')}`);
    expect(buildSampleHtml(t)).not.toMatch(KEY_LEAK);
  });
});

describe('placeMenu', () => {
  const view = { width: 800, height: 600 };
  it.each([
    ['below, at the left edge', { top: 100, bottom: 124, left: 50, width: 80 }, { width: 160, height: 200 }, { top: 126, left: 50, right: 'auto', minWidth: 140 }],
    ['as wide as a wide trigger', { top: 100, bottom: 124, left: 50, width: 220 }, { width: 0, height: 0 }, { top: 126, left: 50, right: 'auto', minWidth: 220 }],
    ['right-aligned near the right edge', { top: 100, bottom: 124, left: 700, width: 80 }, { width: 160, height: 200 }, { top: 126, left: 'auto', right: 0, minWidth: 140 }],
    ['above when below has no room', { top: 500, bottom: 524, left: 50, width: 80 }, { width: 160, height: 200 }, { top: 298, left: 50, right: 'auto', minWidth: 140 }],
    ['below when above has no room either', { top: 100, bottom: 124, left: 50, width: 80 }, { width: 160, height: 500 }, { top: 126, left: 50, right: 'auto', minWidth: 140 }],
  ] as const)('%s', (_name, trigger, menu, want) => {
    expect(placeMenu(trigger, menu, view)).toEqual(want);
  });
});

describe('flipPopup', () => {
  function popup(rect: { left: number; top: number; width: number; height: number }, style: Partial<CSSStyleDeclaration> = {}) {
    const el = document.createElement('div');
    el.className = 'ribbon-popup';
    Object.assign(el.style, { position: 'absolute', ...style });
    document.body.appendChild(el);
    el.getBoundingClientRect = () =>
      ({ ...rect, right: rect.left + rect.width, bottom: rect.top + rect.height, x: rect.left, y: rect.top, toJSON() {} }) as DOMRect;
    return el;
  }
  const view = { width: 800, height: 600 };

  it.each([
    ['near the right edge aligns right', { left: 700, top: 100, width: 96, height: 50 }, { left: 'auto', right: '0px', top: '', bottom: '' }],
    ['near the left edge aligns left', { left: 4, top: 100, width: 96, height: 50 }, { left: '0px', right: 'auto', top: '', bottom: '' }],
    ['past the bottom with room above opens above', { left: 100, top: 500, width: 96, height: 200 }, { left: '', right: '', top: 'auto', bottom: '100%' }],
    ['past the bottom without room above stays', { left: 100, top: 150, width: 96, height: 450 }, { left: '', right: '', top: '', bottom: '' }],
    ['inside the window is left alone', { left: 100, top: 100, width: 96, height: 50 }, { left: '', right: '', top: '', bottom: '' }],
  ])('%s', (_name, rect, want) => {
    const el = popup(rect);
    flipPopup(el, view);
    expect({ left: el.style.left, right: el.style.right, top: el.style.top, bottom: el.style.bottom }).toEqual(want);
    el.remove();
  });

  it('skips hidden popups', () => {
    const el = popup({ left: 700, top: 100, width: 96, height: 50 }, { opacity: '0' });
    flipPopup(el, view);
    expect(el.style.right).toBe('');
    el.remove();
  });
});

describe('PrintDialog printing', () => {
  // The page prints 200 ms after the press, or when the editor's preparation
  // is over if that takes longer: the wait runs beside the preparation.
  it.each([
    { name: 'no preparation', prep: undefined, at: 200 },
    { name: 'a short preparation', prep: 50, at: 200 },
    { name: 'a long preparation', prep: 500, at: 500 },
  ] as { name: string; prep?: number; at: number }[])('with $name, prints at $at ms', async ({ prep, at }) => {
    vi.useFakeTimers();
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    try {
      const onClose = vi.fn();
      const onBeforePrint = prep === undefined ? undefined : () => new Promise<void>((resolve) => setTimeout(resolve, prep));
      const { getByTestId } = render(
        <I18nProvider initialLang="en"><PrintDialog open onClose={onClose} editorType="excel" onBeforePrint={onBeforePrint} /></I18nProvider>,
      );
      fireEvent.click(getByTestId('print-print'));
      await vi.advanceTimersByTimeAsync(at - 1);
      expect(print).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(print).toHaveBeenCalledTimes(1);
      expect(onClose).toHaveBeenCalledTimes(1);
    } finally {
      print.mockRestore();
      vi.useRealTimers();
    }
  });
});
