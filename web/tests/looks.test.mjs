// The looks of every view, drawn by the page from the view gallery's fixed inputs in a real
// browser at its window size, with motion and with reduced motion: window and top-bar sizes,
// the timer's size, the keyboard focus ring's colour, motions, typefaces and requests. Every
// view is kept as a screenshot in the test output, with one contact sheet of them all.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';
import { withGalleryAndBrowser } from './face_server.mjs';

const gallery = process.env.ZELK_VIEW_GALLERY;
const outputDir = path.join(process.env.ZELK_TEST_OUTPUT ?? path.resolve('test-output'), 'looks');

const navy = 'rgb(16, 35, 58)';
const white = 'rgb(255, 255, 255)';

// Each view with its window, whether its scene is compact, the size of its running timer
// (none where it has no timer) and the ring that keyboard focus draws on controls lying on
// the scene itself; controls on the white sheet always get a navy ring.
const views = [
  { view: 'sign-in', window: [380, 400], compact: false, timer: null, sceneRing: navy },
  { view: 'sign-in-error', window: [380, 400], compact: false, timer: null, sceneRing: navy },
  { view: 'not-started', window: [320, 310], compact: false, timer: null, sceneRing: navy },
  { view: 'working', window: [340, 430], compact: true, timer: 44, sceneRing: white },
  { view: 'on-break', window: [340, 430], compact: true, timer: 44, sceneRing: navy },
  { view: 'finished', window: [340, 430], compact: true, timer: null, sceneRing: white },
  { view: 'confirm-end', window: [380, 680], compact: false, timer: null, sceneRing: white },
  { view: 'offline', window: [380, 680], compact: false, timer: 46, sceneRing: white },
  { view: 'conflict', window: [380, 680], compact: false, timer: null, sceneRing: navy },
  { view: 'hours', window: [340, 460], compact: false, timer: null, sceneRing: white },
  { view: 'settings', window: [340, 360], compact: true, timer: null, sceneRing: white },
];

const motionModes = ['no-preference', 'reduce'];
const shots = [];

describe('the looks of every view', { concurrency: false }, () => {
  const suite = withGalleryAndBrowser(gallery, outputDir);

  async function openView(view, [width, height], reducedMotion) {
    const context = await suite.newContext({ viewport: { width, height }, reducedMotion });
    const page = await context.newPage();
    const requests = [];
    page.on('request', (request) => requests.push({ url: request.url(), type: request.resourceType() }));
    await page.goto(`${suite.server.address}&view=${view}`);
    await page.locator('.scene').waitFor();
    await page.evaluate(() => document.fonts.ready);
    return { context, page, requests };
  }

  // Tabs through every control and reads the ring each one draws. A radio hidden under its
  // drawn mark rings the mark.
  async function focusRings(page) {
    const rings = [];
    for (let i = 0; i < 16; i += 1) {
      await page.keyboard.press('Tab');
      const ring = await page.evaluate(() => {
        const focused = document.activeElement;
        if (!focused || focused === document.body) return null;
        const drawn = focused.matches('input[type="radio"]') ? focused.nextElementSibling : focused;
        const style = getComputedStyle(drawn);
        return {
          name: focused.getAttribute('aria-label') || focused.name || focused.textContent.trim(),
          onSheet: focused.closest('.sheet') !== null,
          outline: `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}`,
        };
      });
      if (!ring || rings.some((r) => r.name === ring.name)) break;
      rings.push(ring);
    }
    return rings;
  }

  // Every text the view draws comes from a typeface the page carries: the fonts used for each
  // element's own text, as the browser's renderer reports them.
  async function systemFontsUsed(page) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '.scene *' });
    const system = new Set();
    for (const nodeId of nodeIds) {
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      for (const font of fonts) if (!font.isCustomFont) system.add(font.familyName);
    }
    await cdp.detach();
    return [...system];
  }

  for (const entry of views) {
    for (const reducedMotion of motionModes) {
      const mode = reducedMotion === 'reduce' ? 'reduced motion' : 'motion';
      test(`${entry.view} with ${mode}`, async () => {
        const { context, page, requests } = await openView(entry.view, entry.window, reducedMotion);
        const [width, height] = entry.window;

        const facts = await page.evaluate(() => {
          const box = (selector) => {
            const r = document.querySelector(selector)?.getBoundingClientRect();
            return r ? [r.x, r.y, r.width, r.height] : null;
          };
          // A timer put on the sheet shows the size this scene gives the timer style.
          const probe = document.createElement('p');
          probe.className = 'timer';
          document.querySelector('.sheet').append(probe);
          const probeSize = getComputedStyle(probe).fontSize;
          probe.remove();
          const timer = document.querySelector('.timer');
          return {
            scene: box('.scene'),
            topBar: document.querySelector('.topbar').getBoundingClientRect().height,
            timerStyle: probeSize,
            timer: timer ? getComputedStyle(timer).fontSize : null,
            // The buttons of a row share its width: a wide one 1.25 shares, a danger one 1.2,
            // the others one. Each button's width per share, relative to the first one's.
            rows: [...document.querySelectorAll('.btn-row')].map((row) => {
              const share = (b) => (b.matches('.btn--wide') ? 1.25 : b.matches('.btn--danger') ? 1.2 : 1);
              const perShare = [...row.querySelectorAll('.btn')].map((b) => b.getBoundingClientRect().width / share(b));
              return perShare.map((w) => Math.round((w / perShare[0]) * 100) / 100);
            }),
            running: document.getAnimations().filter((a) => a.playState === 'running').length,
            // The settings switch: its knob slides and its colour changes, over 0.15 s.
            switchSlide: ['.switch', '.switch__knob'].map((s) => {
              const el = document.querySelector(s);
              return el ? `${getComputedStyle(el).transitionProperty} ${getComputedStyle(el).transitionDuration}` : null;
            }),
          };
        });
        assert.deepEqual(facts.scene, [0, 0, width, height], 'the scene fills the window');
        assert.equal(facts.topBar, entry.compact ? 56 : 68, 'top-bar height');
        assert.equal(facts.timerStyle, entry.compact ? '44px' : '64px', 'timer style of the scene');
        assert.equal(facts.timer, entry.timer ? `${entry.timer}px` : null, 'the view’s timer');
        for (const row of facts.rows) assert.ok(row.every((w) => w === 1), `buttons share their row: ${row}`);
        if (entry.view === 'settings') {
          const slide = reducedMotion === 'reduce' ? ['none 0s', 'none 0s'] : ['background-color 0.15s', 'transform 0.15s'];
          assert.deepEqual(facts.switchSlide, slide, 'the switch slides');
        }
        if (reducedMotion === 'reduce') assert.equal(facts.running, 0, 'no motion runs');
        else if (await page.locator('.art-illustration').count()) assert.ok(facts.running > 0, 'the mascot moves');

        assert.deepEqual(await systemFontsUsed(page), [], 'only the typefaces the page carries');

        const shot = path.join(outputDir, `${entry.view}${reducedMotion === 'reduce' ? '-reduced' : ''}.png`);
        await page.screenshot({ path: shot });
        shots.push({ label: `${entry.view} · ${mode}`, file: shot });

        if (reducedMotion === 'no-preference') {
          const rings = await focusRings(page);
          assert.ok(rings.length > 0, 'keyboard focus reaches the controls');
          for (const ring of rings) {
            const colour = ring.onSheet ? navy : entry.sceneRing;
            assert.equal(ring.outline, `solid 3px ${colour}`, `focus ring of ${ring.name}`);
          }
        }

        const leaving = requests.filter((r) => !r.url.startsWith(`${suite.server.origin}/`));
        assert.deepEqual(leaving, [], 'no request leaves the page');
        assert.deepEqual(requests.filter((r) => r.type === 'image'), [], 'artwork is drawn inline');
        await context.close();
      });
    }
  }

  test('the contact sheet lays every screenshot out in one picture', async () => {
    assert.ok(shots.length > 0, 'screenshots were taken');
    const cells = await Promise.all(
      shots.map(async ({ label, file }) => {
        const data = (await readFile(file)).toString('base64');
        return `<figure><img src="data:image/png;base64,${data}"><figcaption>${label}</figcaption></figure>`;
      }),
    );
    const context = await suite.newContext({ viewport: { width: 1600, height: 800 } });
    const page = await context.newPage();
    await page.setContent(
      '<style>body{margin:0;padding:16px;background:#d8dde3;font:13px sans-serif;display:flex;' +
        'flex-wrap:wrap;gap:16px;align-items:flex-start}figure{margin:0}img{display:block;' +
        'box-shadow:0 2px 8px rgba(0,0,0,.25)}figcaption{padding-top:4px}</style>' +
        cells.join(''),
    );
    await page.screenshot({ path: path.join(outputDir, 'contact-sheet.png'), fullPage: true });
    await context.close();
  });
});
