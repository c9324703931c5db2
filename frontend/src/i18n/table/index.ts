// The translation table: one file per key family. A new family is one file
// beside these and one line in FAMILIES; the table test checks every family.
import type { TranslationFamily } from '../types';
import app from './app';
import tab from './tab';
import confirm from './confirm';
import ribbon from './ribbon';
import print from './print';
import pdf from './pdf';
import md from './md';
import sample from './sample';
import about from './about';
import doc from './doc';
import sym from './sym';
import flow from './flow';
import slide from './slide';
import anim from './anim';
import transition from './transition';
import color from './color';
import art from './art';

export const FAMILIES: Record<string, TranslationFamily> = {
  app,
  tab,
  confirm,
  ribbon,
  print,
  pdf,
  md,
  sample,
  about,
  doc,
  sym,
  flow,
  slide,
  anim,
  transition,
  color,
  art,
};

export const TRANSLATIONS: TranslationFamily = Object.assign({}, ...Object.values(FAMILIES));
