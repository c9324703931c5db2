// pdf.js 3.11 is loaded on first use from the page's own vendor folder, as a
// classic script that defines window.pdfjsLib.

export interface PdfViewport { width: number; height: number }
export interface PdfRenderTask { promise: Promise<void>; cancel(): void }
export interface PdfPage {
  getViewport(opts: { scale: number }): PdfViewport;
  render(opts: { canvasContext: CanvasRenderingContext2D; viewport: PdfViewport }): PdfRenderTask;
}
export interface PdfDocument {
  numPages: number;
  getPage(n: number): Promise<PdfPage>;
  destroy?(): Promise<void>;
}
export interface PdfJsLib {
  GlobalWorkerOptions: { workerSrc: string };
  getDocument(params: Record<string, unknown>): { promise: Promise<PdfDocument> };
}

declare global {
  interface Window {
    pdfjsLib?: PdfJsLib;
  }
}

export const PDFJS_SRC = '/vendor/pdf.min.js';
export const PDFJS_WORKER_SRC = '/vendor/pdf.worker.min.js';

let loading: Promise<PdfJsLib> | null = null;
let workerSet = false;

function setWorker(lib: PdfJsLib): PdfJsLib {
  if (!workerSet) {
    lib.GlobalWorkerOptions.workerSrc = PDFJS_WORKER_SRC;
    workerSet = true;
  }
  return lib;
}

/** Makes sure pdf.js is present, adding its script to the head once. */
export function ensurePdfJs(): Promise<PdfJsLib> {
  if (window.pdfjsLib) return Promise.resolve(setWorker(window.pdfjsLib));
  if (loading) return loading;
  loading = new Promise<PdfJsLib>((resolve, reject) => {
    const script = document.createElement('script');
    script.src = PDFJS_SRC;
    script.async = true;
    script.onload = () => {
      if (window.pdfjsLib) resolve(setWorker(window.pdfjsLib));
      else reject(new Error('PDF.js failed to load'));
    };
    script.onerror = () => reject(new Error('Failed to load PDF.js script'));
    document.head.appendChild(script);
  }).catch((e) => {
    loading = null;
    throw e;
  });
  return loading;
}

/**
 * Opens a document. Script evaluation inside pdf.js stays off: a crafted font
 * could otherwise run code in a page that holds file-writing bindings.
 */
export function openPdfDocument(lib: PdfJsLib, url: string): Promise<PdfDocument> {
  return lib.getDocument({
    url,
    isEvalSupported: false,
    cMapUrl: '/vendor/cmaps/',
    cMapPacked: true,
    standardFontDataUrl: '/vendor/standard_fonts/',
  }).promise;
}

/** Resets the module state (tests). */
export function resetPdfJsForTest(): void {
  loading = null;
  workerSet = false;
}
