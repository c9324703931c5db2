// The slide editor in the real window under Xvfb: a .pptx given on the
// command line opens into the editor; text typed into a slide's field and the
// boxes of the file's shapes survive the shell's save and a reopen, and
// LibreOffice's PDF of the saved file shows the typed text. The deck is
// LibreOffice's, with layouts a save does not keep, so Ctrl+S asks for a new
// file as it does a user: the page's question, then the host's Save As.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir, libreOfficePdf } from './lib/harness.mjs';
import { makeProfile, readText, startHost, stopHost, stopAll, tagged, waitFor, windowTestSkip } from './lib/host.mjs';
import { SAVE_PROBE, saveAsThroughQuestion } from './lib/saveAs.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'pptx', 'deck.pptx');
const skip = windowTestSkip || (!existsSync(fixture) ? 'needs the .pptx reader and its fixture tests/fixtures/pptx/deck.pptx' : false);
after(stopAll);

const TYPED = 'Typed in the window';

// Page code: waits for the editor, reports what it shows, then (when asked)
// adds a slide and types into its title field.
const probe = (edit) => `(function poll(n) {
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const failed = [...document.querySelectorAll('[data-testid=toast]')].map((t) => t.textContent).find((t) => /fail|失败/i.test(t));
  const canvas = document.querySelector('[data-testid=slide-canvas]');
  if (!canvas) {
    if (failed) return log('E2E_OPEN_FAILED', failed);
    return n > 0 ? setTimeout(() => poll(n - 1), 100) : log('E2E_OPEN_FAILED', 'no editor');
  }
  const shapes = (sel) => [...document.querySelectorAll(sel)].map((s) => ({ w: parseFloat(s.style.width), h: parseFloat(s.style.height), text: s.querySelector('[data-testid=shape-text]')?.textContent ?? '' }));
  const cards = document.querySelectorAll('[data-testid=slide-card]');
  const seen = [];
  const visit = (i) => {
    if (i < cards.length) {
      cards[i].click();
      return setTimeout(() => { seen.push(shapes('[data-testid=slide-canvas] [data-testid=slide-shape]')); visit(i + 1); }, 150);
    }
    log('E2E_EDITOR', { standin: document.querySelectorAll('[data-standin]').length, cards: cards.length, slides: seen });
    if (!${edit}) return;
    document.querySelector('[data-testid=slide-add]').click();
    setTimeout(() => {
      const field = document.querySelector('[data-testid=placeholder-title]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, ${JSON.stringify(TYPED)});
      field.dispatchEvent(new Event('input', { bubbles: true }));
      setTimeout(() => log('E2E_TYPED', field.value), 300);
    }, 300);
  };
  visit(0);
})(300);`;

async function openInWindow(file, edit) {
  const profile = makeProfile();
  const host = startHost(profile, { args: ['--new-window', file], script: probe(edit) + SAVE_PROBE });
  const result = await waitFor(
    () => tagged(profile, 'E2E_EDITOR')[0] ?? (tagged(profile, 'E2E_OPEN_FAILED')[0] !== undefined && { failed: tagged(profile, 'E2E_OPEN_FAILED')[0] }) ?? host.exit,
    'the editor in the window', 60000,
  );
  return { profile, host, result };
}

test('a .pptx on the command line opens into the editor; typed text and shape boxes survive save and reopen', { skip, timeout: 240000 }, async () => {
  const dir = makeProfile().root;
  const file = join(dir, 'deck.pptx');
  const kept = join(dir, 'deck-kept.pptx');
  copyFileSync(fixture, file);
  const original = readFileSync(file);

  const first = await openInWindow(file, true);
  assert.equal(first.result.failed, undefined, readText(first.profile.pageLog));
  assert.equal(first.result.standin, 0, 'the editor, not the stand-in');
  assert.ok(first.result.cards >= 2, JSON.stringify(first.result));
  const before = first.result.slides;

  await waitFor(() => tagged(first.profile, 'E2E_TYPED').length, 'the typed title');
  const { asked, toast } = await saveAsThroughQuestion(first.host, first.profile, kept);
  await stopHost(first.host);
  assert.ok(asked[0].list.some((text) => /layouts/.test(text)), JSON.stringify(asked));
  assert.equal(toast, 'Saved: deck-kept.pptx');
  assert.ok(readFileSync(file).equals(original), 'the opened file is unchanged');

  // LibreOffice's own reading of the saved file shows the typed text.
  const text = spawnSync('pdftotext', [libreOfficePdf(kept, join(dir, 'lo')), '-'], { encoding: 'utf8' }).stdout;
  assert.ok(text.includes(TYPED), text);

  // The new file reopened: the added slide carries the text, the file's shapes keep their boxes.
  const second = await openInWindow(kept, false);
  await stopHost(second.host);
  const after = second.result.slides;
  assert.equal(after.length, before.length + 1, readText(second.profile.pageLog));
  const near = (a, b) => Math.abs(a - b) < 0.5;
  before.forEach((shapes, i) => {
    for (const [j, s] of shapes.entries()) {
      assert.ok(near(after[i][j].w, s.w) && near(after[i][j].h, s.h), `slide ${i + 1} shape ${j + 1}: ${JSON.stringify([s, after[i][j]])}`);
    }
  });
  assert.ok(after[after.length - 1].some((s) => s.text === TYPED), JSON.stringify(after[after.length - 1]));
});
