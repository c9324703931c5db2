// The save road in the real window with real keys: the host's GTK Save As
// dialog ("另存为") answered with a path, and for a tab whose file holds what
// a save cannot keep, Ctrl+S opening the page's question, whose Save As opens
// that dialog.
// SAVE_PROBE is page code (run beside a test's own script) that reports the
// question and the save's toast through the bound LogError.
import { spawnSync } from 'node:child_process';
import { focusHostWindow, hostWindow, readText, tagged, waitFor, xdotool } from './host.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every change of the page's question (its list and refusal) as
// "E2E_ASK: {list, refused}" or "E2E_ANSWERED", and each save's toast as
// "E2E_TOAST: text".
export const SAVE_PROBE = `(function () {
  const log = (line) => window.host.App.LogError(line);
  let asked = '', toast = '';
  setInterval(() => {
    const d = document.querySelector('[data-testid=unkept-dialog]');
    const now = d ? JSON.stringify({
      list: [...d.querySelectorAll('[data-testid=unkept-list] li')].map((li) => li.textContent),
      refused: d.querySelector('[data-testid=unkept-refused]')?.textContent ?? '',
    }) : '';
    if (now !== asked) log(now ? 'E2E_ASK: ' + now : 'E2E_ANSWERED');
    asked = now;
    const t = document.querySelector('[data-testid=toast]')?.textContent ?? '';
    if (t !== toast && /Saved|failed/i.test(t)) log('E2E_TOAST: ' + JSON.stringify(t));
    toast = t;
  }, 50);
})();
`;

/** What SAVE_PROBE has reported in `profile`'s window so far. */
export function saveRoad(profile) {
  return {
    asks: () => tagged(profile, 'E2E_ASK'),
    answered: () => readText(profile.pageLog).split('\n').filter((l) => l === 'E2E_ANSWERED').length,
    toasts: () => tagged(profile, 'E2E_TOAST'),
  };
}

// A key to the window until it has done what it is for: right after a dialog
// of the host closes, the page may not have the keyboard back yet.
export async function keyUntil(host, key, done, what) {
  for (let i = 0; i < 5; i++) {
    xdotool('windowfocus', hostWindow(host));
    xdotool('key', key);
    try {
      return await waitFor(done, what, 5000);
    } catch {
      /* pressed too early: again */
    }
  }
  return waitFor(done, what, 1);
}

/** The host's Save As dialog when one is in view. */
export const visibleSaveDialog = () =>
  spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^另存为$'], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean)[0];

/**
 * Answers the host's Save As dialog with `path` as a user does: the name
 * field holds the offered name, selected; the path typed over it, then Enter
 * (the first may only close the field's completion list) until it closes.
 */
export async function answerSaveDialog(path) {
  const dialog = await waitFor(visibleSaveDialog, 'the Save As dialog', 30000);
  xdotool('windowfocus', dialog);
  await sleep(300);
  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', '15', path);
  await sleep(300);
  for (let i = 0; i < 6 && visibleSaveDialog(); i++) {
    xdotool('windowfocus', visibleSaveDialog() ?? dialog);
    xdotool('key', 'Return');
    await sleep(700);
  }
  if (visibleSaveDialog()) throw new Error('the Save As dialog did not close');
}

/**
 * Ctrl+S answered as a user does: the page's question taken with Enter (its
 * Save As), then each of `paths` in the host's dialog; each but the last is
 * to be refused, the question coming back. The questions asked, and the
 * save's toast.
 */
export async function saveAsThroughQuestion(host, profile, ...paths) {
  const road = saveRoad(profile);
  const [asks, answers, toasts] = [road.asks().length, road.answered(), road.toasts().length];
  await focusHostWindow(host);
  await keyUntil(host, 'ctrl+s', () => road.asks().length > asks, 'the page question');
  for (const [i, path] of paths.entries()) {
    await keyUntil(host, 'Return', () => road.answered() > answers + i, 'the answer');
    await answerSaveDialog(path);
    if (i < paths.length - 1) await waitFor(() => road.asks().length > asks + i + 1, `the refusal of ${path}`, 30000);
  }
  await waitFor(() => road.toasts().length > toasts, 'the save', 30000);
  return { asked: road.asks().slice(asks), toast: road.toasts()[toasts] };
}
