// How printed slides are arranged: sheets of slides per page, the grid's
// columns, the notes and outline titles, and the printable area of a sheet.
import { paperMm, type PrintSettings } from '../../components/printSettings';
import type { Slide } from './model';

export type PrintContent = PrintSettings['pptContent'];

/** Columns of a sheet's grid for a number of slides per sheet. */
export function gridColumns(per: number): number {
  if (per <= 2) return 1;
  if (per === 4) return 2;
  return 3;
}

export function perSheet(settings: Pick<PrintSettings, 'slidesPerPage'>): number {
  const n = Number(settings.slidesPerPage);
  return Number.isInteger(n) && n >= 1 ? n : 1;
}

/** The slide positions of each sheet, the last completed with nulls (empty cells). */
export function sheetsOf(count: number, per: number): (number | null)[][] {
  const sheets: (number | null)[][] = [];
  for (let i = 0; i < count; i += per) {
    const cells: (number | null)[] = [];
    for (let j = 0; j < per; j++) cells.push(i + j < count ? i + j : null);
    sheets.push(cells);
  }
  return sheets;
}

/** A slide's title in the notes pages and the outline: "Slide " and its number when empty, in every language. */
export function printTitle(slide: Pick<Slide, 'title'>, position: number): string {
  return slide.title !== '' ? slide.title : `Slide ${position + 1}`;
}

const PX_PER_MM = 96 / 25.4;

/** The printable area of one sheet in CSS pixels: the paper less its margins. */
export function printableArea(s: PrintSettings): { width: number; height: number } {
  const mm = paperMm(s);
  const m = s.margins;
  return {
    width: Math.max(40, (mm.width - m.left - m.right) * PX_PER_MM),
    height: Math.max(40, (mm.height - m.top - m.bottom) * PX_PER_MM),
  };
}
