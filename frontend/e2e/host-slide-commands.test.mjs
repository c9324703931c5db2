// The real window under Xvfb: a round of ribbon and canvas commands on a
// .pptx opened from the command line (a new shape, its font size, colour and
// text, a background, a WordArt), saved with Ctrl+S, then read back by the
// host through /api/doc/local: the file holds the shapes, texts, sizes and
// colours the canvas showed. The deck is LibreOffice's, with layouts a save
// does not keep, so the save goes to a new file through the page's question
// and the host's Save As, as a user's does.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, readFileSync } from 'node:fs';
import { get } from 'node:http';
import { join } from 'node:path';
import { frontendDir } from './lib/harness.mjs';
import { bannerPort, makeProfile, readText, startHost, stopAll, tagged, waitFor, windowTestSkip } from './lib/host.mjs';
import { SAVE_PROBE, saveAsThroughQuestion } from './lib/saveAs.mjs';

const fixture = join(frontendDir, '..', 'tests', 'fixtures', 'pptx', 'deck.pptx');
const skip = windowTestSkip;
after(stopAll);

// Page code: the commands through the page's own events, then what the
// canvas shows afterwards.
const probe = `(function poll(n) {
  const log = (tag, v) => window.host.App.LogError(tag + ': ' + JSON.stringify(v));
  const $ = (id) => document.querySelector('[data-testid=' + id + ']');
  if (!$('slide-canvas')) return n > 0 ? setTimeout(() => poll(n - 1), 100) : log('E2E_FAILED', 'no editor');
  Math.random = () => 0.25;
  window.prompt = () => 'Harbour art';
  const later = (f) => setTimeout(() => {
    try { f(); } catch (e) { log('E2E_FAILED', String(e) + ' ' + e.stack); }
  }, 150);
  const shapes = () => [...document.querySelectorAll('[data-testid=slide-canvas] [data-testid=slide-shape]')];
  const press = (el) => {
    el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: 1, clientY: 1 }));
    window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
  };
  const type = (el, value) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  later(() => {
    $('slide-tab-insert').click();
  });
  later(() => {
    $('cmd-shapes').click();
    later(() => {
      $('shape-pick-ellipse').click();
      $('cmd-wordart').click();
      later(() => {
        $('art-pick-0').click();
        later(() => {
          const mine = shapes().length - 1;
          press(shapes()[mine]);
          $('slide-tab-home').click();
          later(() => {
            const box = $('font-size-box');
            box.focus();
            type(box, '24');
            box.blur();
            later(() => { window.__fontBox = $('font-size-box').value; });
            $('cmd-colour').click();
            later(() => {
              $('colour-pick-10b981').click();
              shapes()[mine].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
              later(() => {
                const field = $('inline-edit');
                type(field, 'Typed in place');
                field.focus();
                if (document.activeElement === field) field.blur();
                else field.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
                $('slide-tab-design').click();
                later(() => {
                  $('bg-dcfce7').click();
                  later(() => {
                    const el = shapes()[mine];
                    const face = el.querySelector('[data-testid=shape-face]');
                    const art = document.querySelector('[data-testid=slide-art]');
                    log('E2E_CANVAS', {
                      count: shapes().length,
                      shape: { left: parseFloat(el.style.left), top: parseFloat(el.style.top), width: parseFloat(el.style.width), height: parseFloat(el.style.height),
                        text: face.textContent, fontPx: parseFloat(getComputedStyle(face).fontSize), colour: getComputedStyle(face).color, fill: getComputedStyle(face).backgroundColor },
                      art: { text: art.textContent.replace('×', ''), left: parseFloat(art.style.left), top: parseFloat(art.style.top) },
                      bg: getComputedStyle($('slide-canvas')).backgroundColor,
                      fontBox: window.__fontBox,
                    });
                  });
                });
              });
            });
          });
        });
      });
    });
  });
})(300);`;

function getJSON(port, path) {
  return new Promise((resolve, reject) => {
    get({ host: '127.0.0.1', port, path }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(body) }));
    }).on('error', reject);
  });
}

const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;

test('a round of commands saved through the window reads back with what the canvas showed', { skip, timeout: 180000 }, async () => {
  const profile = makeProfile();
  const opened = join(profile.root, 'round.pptx');
  const file = join(profile.root, 'round-kept.pptx');
  copyFileSync(fixture, opened);
  const original = readFileSync(opened);
  const host = startHost(profile, { args: ['--new-window', opened], script: probe + SAVE_PROBE });
  await waitFor(() => tagged(profile, 'E2E_CANVAS').length || tagged(profile, 'E2E_FAILED').length || host.exit, 'the commands', 90000).catch((e) => { throw new Error(e.message + '\n' + readText(profile.pageLog)); });
  assert.equal(host.exit, null, host.stderr + readText(profile.pageLog));
  assert.deepEqual(tagged(profile, 'E2E_FAILED'), []);
  const [canvas] = tagged(profile, 'E2E_CANVAS');
  assert.equal(canvas.fontBox, '24');
  assert.equal(canvas.shape.text, 'Typed in place');
  assert.equal(canvas.shape.colour, rgb('#10b981'));
  assert.equal(canvas.shape.fill, rgb('#4f46e5'));
  assert.equal(canvas.bg, rgb('#dcfce7'));
  assert.equal(canvas.art.text, 'Harbour art');
  const { toast } = await saveAsThroughQuestion(host, profile, file);
  assert.equal(toast, 'Saved: round-kept.pptx');
  assert.ok(readFileSync(opened).equals(original), 'the opened file is unchanged');

  const { status, json } = await getJSON(bannerPort(host), `/api/doc/local?path=${encodeURIComponent(file)}`);
  assert.equal(status, 200, JSON.stringify(json));
  const slides = json.document.blocks.filter((b) => b.kind === 'slide').map((b) => b.data);
  const first = slides[0];
  const pageW = first.pageW;
  const emu = (px) => (px * pageW) / 808;
  // Colours as the file holds them: the reader gives slide backgrounds, fills
  // and text colours back empty.
  const slideXml = execFileSync('unzip', ['-p', file, 'ppt/slides/slide1.xml'], { encoding: 'utf8' });
  assert.match(slideXml, /<p:bg><p:bgPr><a:solidFill><a:srgbClr val="DCFCE7"\/>/);
  const shapeXml = slideXml.split('<p:sp>').find((part) => part.includes('Typed in place'));
  assert.ok(shapeXml, slideXml);
  assert.match(shapeXml, /<p:spPr>.*<a:solidFill><a:srgbClr val="4F46E5"\/><\/a:solidFill>.*<\/p:spPr>/s);
  const runColours = [...shapeXml.matchAll(/<a:rPr\b[^>]*?(?:\/>|>(.*?)<\/a:rPr>)/gs)].map((m) => /<a:srgbClr val="([0-9A-F]{6})"/.exec(m[1] ?? '')?.[1]);
  assert.ok(runColours.length > 0, shapeXml);
  assert.deepEqual([...new Set(runColours)], ['10B981']);
  const shape = first.shapes.find((s) => s.text === 'Typed in place');
  assert.ok(shape, JSON.stringify(first.shapes.map((s) => s.text)));
  assert.equal(shape.geom, 'ellipse');
  for (const [got, px] of [[shape.x, canvas.shape.left], [shape.y, canvas.shape.top], [shape.cx, canvas.shape.width], [shape.cy, canvas.shape.height]]) {
    assert.ok(Math.abs(got - emu(px)) <= 2, `${got} vs ${emu(px)}`);
  }
  const runs = (shape.paras ?? []).flatMap((p) => p.runs);
  const sizes = new Set([shape.sizePt, ...runs.map((r) => r.sizePt)].filter((v) => v !== undefined));
  assert.deepEqual([...sizes], [24]);
  // The WordArt is a bold centred text box of its point size.
  const art = first.shapes.find((s) => s.text === 'Harbour art');
  assert.ok(art, JSON.stringify(first.shapes.map((s) => s.text)));
  assert.ok(Math.abs(art.x - emu(canvas.art.left)) <= 2 && Math.abs(art.y - emu(canvas.art.top)) <= 2);
  assert.equal(art.sizePt ?? art.paras?.[0]?.runs?.[0]?.sizePt, 36);
  assert.equal(canvas.count, first.shapes.length - 1, 'every canvas shape and the WordArt, nothing more');
});
