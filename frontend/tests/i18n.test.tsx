import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { I18nProvider, translate, useI18n, type I18nValue } from '../src/i18n';

const table = {
  'x.hello': { en: 'Hello {name}, {name}!', zh: '你好 {name}，{name}！' },
  'x.plain': { en: 'Plain', zh: '普通' },
};

describe('translate', () => {
  it.each([
    ['en', 'x.plain', undefined, 'Plain'],
    ['zh', 'x.plain', undefined, '普通'],
    ['mixed', 'x.plain', undefined, '普通'],
    ['en', 'x.hello', { name: 'Ann' }, 'Hello Ann, Ann!'],
    ['mixed', 'x.hello', { name: 3 }, '你好 3，3！'],
    ['en', 'x.missing', undefined, 'x.missing'],
    ['en', 'x.{n}.missing', { n: 7 }, 'x.7.missing'],
    ['zh', 'x.plain', { unused: 'u' }, '普通'],
  ] as const)('%s %s %j → %s', (lang, key, params, want) => {
    expect(translate(lang, key, params, key, table)).toBe(want);
  });

  it('gives the fallback with parameters for a missing key', () => {
    expect(translate('zh', 'x.none', { n: 2 }, '{n} left', table)).toBe('2 left');
  });
});

let hook: I18nValue;
function Probe() {
  hook = useI18n();
  return <span data-testid="probe">{hook.t('app.save')}</span>;
}

describe('I18nProvider and useI18n', () => {
  beforeEach(() => localStorage.clear());
  afterEach(cleanup);

  it.each([
    [null, 'en', 'Save'],
    ['zh', 'zh', '保存'],
    ['mixed', 'mixed', '保存'],
    ['fr', 'en', 'Save'],
    ['', 'en', 'Save'],
  ])('stored language %j starts as %s', (stored, lang, text) => {
    if (stored !== null) localStorage.setItem('quillmere_lang', stored);
    render(<I18nProvider><Probe /></I18nProvider>);
    expect(hook.lang).toBe(lang);
    expect(screen.getByTestId('probe').textContent).toBe(text);
  });

  it('setLang switches the texts and stores the language', () => {
    render(<I18nProvider><Probe /></I18nProvider>);
    act(() => hook.setLang('zh'));
    expect(screen.getByTestId('probe').textContent).toBe('保存');
    expect(localStorage.getItem('quillmere_lang')).toBe('zh');
    expect(hook.t('app.saved', { name: 'a.docx' })).toBe('已保存: a.docx');
    expect(hook.tf('no.such.key', 'fallback {x}', { x: 1 })).toBe('fallback 1');
    expect(hook.tf('app.save', 'fallback')).toBe('保存');
    expect(hook.has('app.save')).toBe(true);
    expect(hook.has('no.such.key')).toBe(false);
    expect(hook.t('no.such.key')).toBe('no.such.key');
  });

  it('works without a provider: English, the key, the fallback, nothing known', () => {
    render(<Probe />);
    expect(hook.lang).toBe('en');
    expect(screen.getByTestId('probe').textContent).toBe('app.save');
    expect(hook.tf('app.save', 'Fallback')).toBe('Fallback');
    expect(hook.has('app.save')).toBe(false);
    expect(() => hook.setLang('zh')).not.toThrow();
  });

  it('survives a storage that throws', () => {
    const orig = Object.getOwnPropertyDescriptor(window, 'localStorage')!;
    Object.defineProperty(window, 'localStorage', { configurable: true, get: () => { throw new Error('denied'); } });
    try {
      render(<I18nProvider><Probe /></I18nProvider>);
      expect(hook.lang).toBe('en');
      act(() => hook.setLang('mixed'));
      expect(hook.lang).toBe('mixed');
    } finally {
      Object.defineProperty(window, 'localStorage', orig);
    }
  });
});
