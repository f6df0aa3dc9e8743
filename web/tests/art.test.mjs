// The artwork in a real browser: the preview fixture draws every illustration and icon on
// each scene background, as the views do.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { renderIcon, renderIllustration } from '../src/art/index.js';
import { iconNode, illustrationNode } from '../src/artwork.js';
import { startPreviewServer } from './preview_server.mjs';

const illustrationLabels = {
  waving: 'Zelk waving hello',
  typing: 'Zelk typing on a laptop',
  coffee: 'Zelk relaxing with a cup of coffee',
  resting: 'Zelk getting ready to rest',
  'offline-typing': 'Zelk typing on a laptop while offline',
};

const iconSizes = {
  minimize: 18, close: 18, back: 18, globe: 20, settings: 20, hours: 20, cup: 20,
  stop: 14, play: 14, check: 14, offline: 16, sync: 16, swap: 64,
};

// Which motions each illustration runs, with their periods in seconds. The shadow's pulse
// keeps the period of the figure's bob.
const motions = {
  waving: ['art-blink 4.2', 'art-bob 1.7', 'art-clock-hand 6', 'art-shadow-pulse 1.7', 'art-sparkle 1.8', 'art-wave 0.9'],
  typing: ['art-blink 4.2', 'art-bob 2.6', 'art-clock-hand 2.4', 'art-shadow-pulse 2.6', 'art-typing 0.5', 'art-typing-dot 1'],
  coffee: ['art-shadow-pulse 1.7', 'art-steam 2.2', 'art-sway 3.4'],
  resting: ['art-breathe 3.6', 'art-rising-letter 3'],
  'offline-typing': ['art-blink 4.2', 'art-bob 2.6', 'art-clock-hand 6', 'art-shadow-pulse 2.6', 'art-typing 0.5'],
};

const themes = 4;
const sizes = [90, 120, 200];

let server;
let browser;

before(async () => {
  server = await startPreviewServer();
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function openPreview(reducedMotion = 'no-preference') {
  const context = await browser.newContext({ reducedMotion });
  const page = await context.newPage();
  await page.goto(`${server.url}/tests/fixtures/art-preview.html`);
  await page.waitForSelector('html[data-ready]');
  return page;
}

describe('artwork in the browser', () => {
  test('each illustration is an image with its name, drawn at the size asked for', async () => {
    const page = await openPreview();
    for (const [name, label] of Object.entries(illustrationLabels)) {
      assert.equal(await page.getByRole('img', { name: label, exact: true }).count(), themes * sizes.length, name);
      for (const size of sizes) {
        const box = await page.locator(`svg.art-illustration--${name}[width="${size}"]`).first().boundingBox();
        assert.deepEqual([box.width, box.height], [size, size], `${name} at ${size}`);
      }
    }
  });

  test('icons are hidden from assistive technology except swap, and keep their sizes', async () => {
    const page = await openPreview();
    const drawn = await page.$$eval('svg.art-icon', (svgs) =>
      svgs.map((svg) => ({
        name: [...svg.classList].find((c) => c.startsWith('art-icon--')).slice('art-icon--'.length),
        hidden: svg.getAttribute('aria-hidden'),
        size: [svg.getBoundingClientRect().width, svg.getBoundingClientRect().height],
      })),
    );
    assert.deepEqual(new Set(drawn.map((icon) => icon.name)), new Set(Object.keys(iconSizes)));
    for (const icon of drawn) {
      assert.deepEqual(icon.size, [iconSizes[icon.name], iconSizes[icon.name]], icon.name);
      assert.equal(icon.hidden, icon.name === 'swap' ? null : 'true', icon.name);
    }
    const swap = page.getByRole('img', { name: 'Two sources to reconcile', exact: true });
    assert.equal(await swap.count(), themes);
    assert.equal(await swap.first().evaluate((svg) => svg.classList.contains('art-icon--swap')), true);
  });

  test('motions run on every illustration and move nothing but transforms and opacity', async () => {
    const page = await openPreview();
    const found = await page.evaluate(() => {
      const byIllustration = {};
      const properties = new Set();
      for (const animation of document.getAnimations()) {
        const target = animation.effect.target;
        const art = target.closest('svg.art-illustration');
        const name = [...art.classList].find((c) => c.startsWith('art-illustration--')).slice(18);
        const seconds = animation.effect.getTiming().duration / 1000;
        (byIllustration[name] ??= new Set()).add(`${animation.animationName} ${seconds}`);
        for (const frame of animation.effect.getKeyframes()) {
          for (const key of Object.keys(frame)) properties.add(key);
        }
      }
      return {
        byIllustration: Object.fromEntries(Object.entries(byIllustration).map(([k, v]) => [k, [...v].sort()])),
        properties: [...properties].filter((p) => !['offset', 'computedOffset', 'easing', 'composite'].includes(p)),
      };
    });
    assert.deepEqual(found.byIllustration, motions);
    assert.deepEqual(found.properties.sort(), ['opacity', 'transform']);
  });

  test('with reduced motion every illustration stands still', async () => {
    const page = await openPreview('reduce');
    const still = await page.evaluate(() => ({
      animations: document.getAnimations().length,
      animated: [...document.querySelectorAll('.art, .art *')].filter(
        (el) => getComputedStyle(el).animationName !== 'none',
      ).length,
    }));
    assert.deepEqual(still, { animations: 0, animated: 0 });
  });

  test('a hidden window pauses every motion and showing it resumes them', async () => {
    const page = await openPreview();
    const states = () => page.evaluate(() => [...new Set(document.getAnimations().map((a) => a.playState))]);
    assert.deepEqual(await states(), ['running']);
    await page.evaluate(() => document.documentElement.classList.add('is-hidden'));
    assert.deepEqual(await states(), ['paused']);
    await page.evaluate(() => document.documentElement.classList.remove('is-hidden'));
    assert.deepEqual(await states(), ['running']);
  });
});

describe('artwork markup', () => {
  test('drawing the same node again gives the same markup, so a patch leaves its motions alone', () => {
    assert.equal(renderIllustration('typing', '92'), renderIllustration('typing', 92));
    assert.equal(renderIcon('close', '16'), renderIcon('close', 16));
  });

  test('a label from the tree cannot break out of its attribute', () => {
    const markup = renderIllustration('waving', 90, 'Hi" onload="x()<');
    assert.match(markup, /aria-label="Hi&#34; onload=&#34;x\(\)&#60;"/);
    assert.doesNotMatch(markup, /onload="/);
  });

  test("the page's wrapper leaves naming to the drawing, so no nameless image surrounds it", () => {
    const swap = iconNode({ name: 'swap' }, { role: 'img', 'aria-label': 'Two sources to reconcile' }, 'k');
    const waving = illustrationNode({ name: 'waving', size: '90', 'aria-label': 'Zelk waving hello' },
      { role: 'img', 'aria-label': 'Zelk waving hello' }, 'k');
    for (const [vnode, label] of [[swap, 'Two sources to reconcile'], [waving, 'Zelk waving hello']]) {
      assert.equal(vnode.props.role, undefined);
      assert.equal(vnode.props['aria-label'], undefined);
      assert.match(vnode.props.dangerouslySetInnerHTML.__html, new RegExp(`^<svg[^>]*role="img" aria-label="${label}"`));
    }
  });

  test('unknown names and sizes fall back to an empty box and the natural size', () => {
    assert.match(renderIcon('nope', 'wide'), /width="16" height="16"[^>]*aria-hidden="true"/);
    assert.match(renderIcon('close'), /width="18"/);
    assert.match(renderIllustration('waving', -3), /width="200"/);
  });
});
