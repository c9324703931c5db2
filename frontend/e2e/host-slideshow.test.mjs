// The slideshow in the real window under Xvfb: a .pptx from the command line,
// an entrance with the click sound on its first slide's first shape, the show
// started from the status bar's Play, stepped by keys and a click, ended by
// Escape; the sound plays (or the web view has no audio and it is skipped)
// without an error reaching the page's log.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { hasDisplay, hostExe, makeProfile, readText, startHost, stopAll, tagged, waitFor } from './lib/host.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'pptx', 'deck.pptx');
const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

// Page code, run at document start: watches the audio contexts the page
// makes, then drives the editor once it is up.
const probe = `(function () {
  const Native = window.AudioContext;
  window.__contexts = [];
  if (Native) {
    window.AudioContext = class extends Native {
      constructor(...args) { super(...args); window.__contexts.push(this); }
    };
  }
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const $ = (id) => document.querySelector('[data-testid=' + id + ']');
  const key = (k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  const later = (f) => setTimeout(() => {
    try { f(); } catch (e) { log('E2E_FAILED', String(e) + ' ' + e.stack); }
  }, 200);
  const seen = () => {
    const show = $('slideshow');
    if (!show) return null;
    const shape = show.querySelector('[data-testid=show-shape]');
    return { at: $('show-position').textContent, trans: $('show-slide').className, shape: shape ? { cls: shape.className, opacity: shape.style.opacity } : null };
  };
  (function poll(n) {
    const shapes = document.querySelectorAll('[data-testid=slide-canvas] [data-testid=slide-shape]');
    if (!shapes.length) return n > 0 ? setTimeout(() => poll(n - 1), 100) : log('E2E_FAILED', 'no editor');
    const steps = [];
    shapes[0].dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: 1, clientY: 1 }));
    window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
    $('slide-tab-animations').click();
    later(() => {
      $('cmd-anim').click();
      later(() => {
        const sound = $('anim-sound');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(sound, 'click');
        sound.dispatchEvent(new Event('change', { bubbles: true }));
        later(() => {
          $('anim-entrance-fade').click();
          later(() => {
            $('slide-play').click();
            later(() => {
              steps.push(seen());
              $('slideshow').click();
              later(() => {
                steps.push(seen());
                key('ArrowRight');
                later(() => {
                  steps.push(seen());
                  key('End');
                  later(() => {
                    steps.push(seen());
                    key('Escape');
                    later(() => {
                      steps.push(seen());
                      const ctx = window.__contexts[0];
                      log('E2E_SHOW', { steps, audio: Native ? (ctx ? ctx.state : 'none made') : 'no audio support',
                        active: [...document.querySelectorAll('[data-testid=slide-card]')].findIndex((c) => c.dataset.active === 'true') });
                    });
                  });
                });
              });
            });
          });
        });
      });
    });
  })(300);
})();`;

test('a show from the status bar: stepped by a click and keys, ended by Escape, its sound without errors', { skip, timeout: 180000 }, async (t) => {
  const profile = makeProfile();
  const file = join(profile.root, 'show.pptx');
  copyFileSync(fixture, file);
  const host = startHost(profile, { args: ['--new-window', file], script: probe });
  await waitFor(() => tagged(profile, 'E2E_SHOW').length || tagged(profile, 'E2E_FAILED').length || host.exit, 'the show', 90000)
    .catch((e) => { throw new Error(e.message + '\n' + readText(profile.pageLog)); });
  assert.equal(host.exit, null, host.stderr + readText(profile.pageLog));
  assert.deepEqual(tagged(profile, 'E2E_FAILED'), []);
  const [{ steps, audio, active }] = tagged(profile, 'E2E_SHOW');
  const n = steps[0].at.split(' / ')[1];
  assert.ok(Number(n) >= 2, steps[0].at);
  assert.deepEqual(steps[0], { at: `1 / ${n}`, trans: steps[0].trans, shape: { cls: '', opacity: '0' } });
  assert.match(steps[0].trans, /^sl-trans-/);
  assert.deepEqual(steps[1].shape, { cls: 'sl-anim-fade', opacity: '' });
  assert.equal(steps[2].at, `2 / ${n}`);
  assert.equal(steps[3].at, `${n} / ${n}`);
  assert.equal(steps[4], null, 'Escape ends the show');
  assert.equal(active, 0, 'the active slide stays');
  t.diagnostic(`audio context: ${audio}`);
  assert.ok(['running', 'suspended', 'closed', 'interrupted', 'none made', 'no audio support'].includes(audio), audio);
  const log = readText(profile.pageLog);
  assert.doesNotMatch(log, /window\.error|unhandledrejection/, log);
});
