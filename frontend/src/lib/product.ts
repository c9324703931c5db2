// The product's own names, shown by the about page and the sample texts.
export const PRODUCT_NAME = 'Quillmere';
/** Shown at the right end of the status bar and on the about page. */
export const APP_VERSION = 'v0.7.19';
