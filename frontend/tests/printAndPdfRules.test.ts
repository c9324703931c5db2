import { describe, expect, it } from 'vitest';
import {
  buildPrintCss, contentHeightPx, defaultPrintSettings, pageCount, parseCopies, parseMargin, previewPaperPx,
  type PrintSettings,
} from '../src/components/printSettings';
import { jumpStep, pageAtScroll, pageOffset, parsePageField, startJump, wantedPages, zoomIn, zoomOut, ZOOM_MAX, ZOOM_MIN, ZOOM_START } from '../src/editors/pdf/geometry';

const with_ = (p: Partial<PrintSettings>): PrintSettings => ({ ...defaultPrintSettings, ...p });

describe('print dialog rules', () => {
  it('paper geometry and content height', () => {
    expect(previewPaperPx(with_({ orientation: 'landscape' }))).toEqual({ width: 445.5, height: 315 });
    expect(previewPaperPx(with_({ paperSize: 'Letter' }))).toEqual({ width: 324, height: 418.5 });
    expect(contentHeightPx(defaultPrintSettings)).toBe(445.5 - 75);
    expect(contentHeightPx(with_({ margins: { top: 300, bottom: 300, left: 0, right: 0 } }))).toBe(60);
  });

  it('page count: a content just 2 px taller than a page is one page', () => {
    const h = 370.5;
    expect(pageCount(h + 2, h)).toBe(1);
    expect(pageCount(h + 3, h)).toBe(2);
    expect(pageCount(0, h)).toBe(1);
  });

  it('copies and margins parsing', () => {
    expect(['0', '-3', 'x', '', '7', '1500'].map(parseCopies)).toEqual([1, 1, 1, 1, 7, 1500]);
    expect(['x', '', '12.5', '150', '-5'].map(parseMargin)).toEqual([0, 0, 12.5, 150, -5]);
  });

  it('the print style: page rule, hidden body, greyscale for both grey modes', () => {
    const css = buildPrintCss(with_({ color: 'blackwhite', margins: { top: 1, right: 2, bottom: 3, left: 4 } }), '.x');
    expect(css).toContain('@page { size: 210mm 297mm; margin: 1mm 2mm 3mm 4mm; }');
    expect(css).toContain('body * { visibility: hidden !important; }');
    expect(css).toContain('filter: grayscale(100%)');
    expect(css).toContain('.no-print { display: none !important; }');
    expect(buildPrintCss(defaultPrintSettings, '.x')).not.toContain('grayscale');
  });
});

describe('pdf viewer rules', () => {
  it('zoom steps land exactly on the limits', () => {
    let z = ZOOM_START;
    for (let i = 0; i < 20; i++) z = zoomIn(z);
    expect(z).toBe(ZOOM_MAX);
    for (let i = 0; i < 20; i++) z = zoomOut(z);
    expect(z).toBe(ZOOM_MIN);
    expect(zoomIn(1.2)).toBe(1.4);
    expect(zoomOut(0.6)).toBe(0.4);
  });

  it('page offsets, current page from scrolling, neighbours, page field', () => {
    const sizes = [{ width: 100, height: 100 }, { width: 100, height: 200 }, { width: 100, height: 100 }];
    expect(pageOffset(sizes, 1, 1)).toBe(0);
    expect(pageOffset(sizes, 3, 1)).toBe(100 + 16 + 200 + 16);
    expect(pageAtScroll(sizes, 0, 100, 1)).toBe(1);
    expect(pageAtScroll(sizes, 100, 100, 1)).toBe(2);
    expect(pageAtScroll(sizes, 10000, 100, 1)).toBe(3);
    expect(wantedPages(1, 3)).toEqual([1, 2]);
    expect(wantedPages(2, 3)).toEqual([1, 2, 3]);
    expect(wantedPages(1, 1)).toEqual([1]);
    expect(['0', 'abc', '', '2'].map(parsePageField)).toEqual([0, 1, 1, 2]);
  });

  it('a jump holds the page through a stale step of the previous scroll, and lets a later step away go', () => {
    // A jump back to the top starts while the scroll towards page 2 is still moving down.
    const jump = startJump(0, 300, 0);
    expect(jumpStep(jump, 340, 1000, 10)).toBe('hold');
    expect(jumpStep(jump, 200, 1000, 20)).toBe('hold');
    expect(jumpStep(jump, 100, 1000, 30)).toBe('hold');
    expect(jumpStep(jump, 1, 1000, 40)).toBe('arrived');
    // Once on its way, a step away is someone else's scroll.
    const other = startJump(0, 300, 0);
    expect(jumpStep(other, 200, 1000, 10)).toBe('hold');
    expect(jumpStep(other, 500, 1000, 20)).toBe('release');
    // The last page's top may lie past the end of the scroll range.
    expect(jumpStep(startJump(5000, 0, 0), 1000, 1000, 10)).toBe('arrived');
    // A jump that never arrives lets go after three seconds.
    expect(jumpStep(startJump(800, 0, 0), 10, 1000, 3001)).toBe('release');
  });
});
