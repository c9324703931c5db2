// Saving a tab: the plan (where it goes), the page's question when the tab
// cannot hold its file, the host's dialog and write, or a download when the
// page has no host of its own.
import type { Backend } from '../services/backend';
import type { Document } from '../types/document';
import { lastSegment } from '../lib/paths';
import { planSave, refusesTarget, withExtension } from './savePlan';
import { workbookObject } from './workbookRest';
import type { UnkeptQuestion } from './UnkeptDialog';
import { emptyDocument, type OpenWindow } from './windows';

type Translate = (key: string, params?: Record<string, string | number>) => string;

export interface SaveContext {
  backend: Backend | null;
  t: Translate;
  toast: (text: string) => void;
  withBusy: <T>(fn: () => Promise<T>) => Promise<T>;
  /** Shows the page's question; true goes on to the Save As dialog. */
  askUnkept: (question: UnkeptQuestion) => Promise<boolean>;
  apiBase: () => Promise<string>;
}

/** A save that wrote the tab's own content to `target`: the tab now stands for that file. */
export interface SavedTab {
  target: string;
  /** The record whose content was written. */
  written: OpenWindow;
}

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The deck as the host writes it. */
function deckOf(slides: NonNullable<OpenWindow['slides']>): Record<string, unknown> {
  const first = slides[0];
  const deck: Record<string, unknown> = {
    pageW: first.pageW && first.pageW > 0 ? first.pageW : 12192000,
    pageH: first.pageH && first.pageH > 0 ? first.pageH : 6858000,
    slides,
  };
  if (Array.isArray(first.masterShapes) && first.masterShapes.length) deck.masterShapes = first.masterShapes;
  return deck;
}

/**
 * Saves the tab `w`: `format` is the document format asked for ("" for a
 * quick save), `forceDialog` the Save as / Export road. Null when nothing was
 * written, or only an export that leaves the tab as it was.
 */
export async function saveTab(ctx: SaveContext, w: OpenWindow, format: string, forceDialog: boolean): Promise<SavedTab | null> {
  const { backend: b, t, toast } = ctx;
  if (!b) return null;
  if (b.mode() !== 'local') {
    if (w.type !== 'pdf') await downloadTab(ctx, w, format === 'pdf' ? 'pdf' : 'docx');
    return null;
  }
  const fallback = (w.type === 'document' && w.doc?.meta?.title) || t('app.untitled');
  const plan = planSave(w.type, w.path, format, forceDialog, fallback, w.unkept ?? []);
  if (!plan) return null;
  const slides = w.slideSnapshot ?? w.slides ?? [];
  if (w.type === 'slide' && slides.length === 0) {
    toast(t('app.noSlides'));
    return null;
  }
  let target = plan.target;
  let refused = '';
  while (!target) {
    if (plan.unkept.length > 0 || refused) {
      if (!(await ctx.askUnkept({ name: w.title, unkept: plan.unkept, refused }))) return null;
    }
    let chosen: string;
    try {
      chosen = await b.saveFileDialog(plan.defaultName, plan.format);
    } catch (e) {
      toast(t('app.saveFailed', { msg: errText(e) }));
      return null;
    }
    if (!chosen) return null;
    const named = withExtension(chosen, plan.format);
    if (refusesTarget(plan, named)) refused = lastSegment(named);
    else target = named;
  }
  const to = target;
  try {
    await ctx.withBusy(async () => {
      switch (w.type) {
        case 'document':
          toast(t('app.saving'));
          await b.writeDocument(to, plan.format, w.doc ?? emptyDocument());
          break;
        case 'spreadsheet':
          // The opened workbook when the editor never handed one back: never an empty write.
          // Sent as the object: its text is made once, by the bridge.
          await b.writeXLSX(to, workbookObject(w.sheetSnapshot ?? w.sheets ?? [], w.sheetRest));
          break;
        case 'slide':
          await b.writePPTX(to, JSON.stringify(deckOf(slides)));
          break;
        case 'markdown':
          await b.writeTextFile(to, w.md ?? '');
          break;
        case 'html':
          await b.writeTextFile(to, w.html ?? '');
          break;
      }
    });
  } catch (e) {
    toast(t('app.saveFailed', { msg: errText(e) }));
    return null;
  }
  toast(t('app.saved', { name: lastSegment(to) }));
  if (w.type === 'document' && plan.format === 'pdf') return null; // an export changes neither path nor saved state
  return { target: to, written: w };
}

function downloadBlob(blob: Blob, name: string) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** A download of the tab through the local HTTP API (the page's road without a host of its own). */
export async function downloadTab(ctx: SaveContext, w: OpenWindow | undefined, format: 'docx' | 'pdf'): Promise<void> {
  const { t, toast } = ctx;
  const FORMAT = format.toUpperCase();
  // Markdown and HTML need no host: their text is the file.
  if (w && (w.type === 'markdown' || w.type === 'html')) {
    const ext = w.type === 'markdown' ? 'md' : 'html';
    downloadBlob(new Blob([(w.type === 'markdown' ? w.md : w.html) ?? ''], { type: 'text/plain;charset=utf-8' }), `${w.title.replace(/\.[^.]*$/, '') || 'untitled'}.${ext}`);
    toast(t('app.exported', { format: ext.toUpperCase() }));
    return;
  }
  // The HTTP API has no route for workbooks or decks: say so rather than download an empty document.
  if (w && (w.type === 'spreadsheet' || w.type === 'slide')) {
    toast(t('app.saveFailed', { msg: `${w.type === 'spreadsheet' ? 'writeXLSX' : 'writePPTX'} not supported in remote mode` }));
    return;
  }
  toast(t('app.exporting', { format: FORMAT }));
  await ctx.withBusy(async () => {
    const live = w?.doc ?? emptyDocument();
    // Sent as it stands: the host decodes every block kind.
    const body: Document = { ...live, meta: live.meta ?? { title: t('app.untitled') } };
    try {
      const route = format === 'docx' ? '/api/doc/save' : '/api/doc/export-pdf';
      const res = await fetch(`${await ctx.apiBase()}${route}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      if (!res.ok) {
        toast(t('app.exportFailed', { msg: (await res.text()).slice(0, 150) }));
        return;
      }
      const type = res.headers.get('content-type') ?? '';
      const bytes = await res.arrayBuffer();
      const expected = format === 'docx' ? 'vnd.openxmlformats-officedocument.wordprocessingml.document' : 'pdf';
      if (!type.includes(expected) && !type.includes('octet-stream') && bytes.byteLength < 2000) {
        toast(t('app.exportFailed', { msg: new TextDecoder().decode(bytes).slice(0, 150) }));
        return;
      }
      downloadBlob(new Blob([bytes], { type: type || 'application/octet-stream' }), `${body.meta?.title || 'untitled'}.${format}`);
      toast(t('app.exported', { format: FORMAT }));
    } catch (e) {
      toast(t('app.exportFailed', { msg: errText(e) }));
    }
  });
}
