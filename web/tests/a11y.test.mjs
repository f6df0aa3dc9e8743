// axe-core over every view of the view gallery, with motion and with reduced motion: no
// rule may fail. A rule that cannot apply to a page drawn inside a small fixed window is
// named here with why; everything else runs.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, test } from 'node:test';
import { withGalleryAndBrowser } from './face_server.mjs';

const gallery = process.env.ZELK_VIEW_GALLERY;
const outputDir = path.join(process.env.ZELK_TEST_OUTPUT ?? path.resolve('test-output'), 'a11y');
const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const views = [
  ['sign-in', 380, 400],
  ['sign-in-error', 380, 400],
  ['not-started', 320, 310],
  ['working', 340, 430],
  ['on-break', 340, 430],
  ['on-break-offline', 340, 430],
  ['finished', 340, 430],
  ['confirm-end', 380, 680],
  ['offline', 380, 680],
  ['conflict', 380, 680],
  ['hours', 340, 460],
  ['settings', 340, 360],
];

// The page is the content of one small window, a single panel: there are no regions of a
// document (header, navigation, main part) to hold its content, so the best-practice rule
// asking that all content sit in landmarks does not apply. Every other rule runs, colour
// contrast included.
const notApplicable = {
  region: 'the window is one panel; there are no landmarks to put its content in',
};

describe('accessibility of every view', { concurrency: false }, () => {
  const suite = withGalleryAndBrowser(gallery, outputDir);

  for (const reducedMotion of ['no-preference', 'reduce']) {
    for (const [view, width, height] of views) {
      test(`${view}, ${reducedMotion === 'reduce' ? 'reduced motion' : 'with motion'}: no axe violations`, async () => {
        // axe goes in as a script of the test's own, which the page's policy would refuse.
        const context = await suite.newContext({ viewport: { width, height }, reducedMotion, bypassCSP: true });
        const page = await context.newPage();
        await page.goto(`${suite.server.address}&view=${view}`);
        await page.locator('.scene').waitFor();
        await page.evaluate(() => document.fonts.ready);
        await page.addScriptTag({ content: axeSource });
        const disabled = Object.fromEntries(Object.keys(notApplicable).map((rule) => [rule, { enabled: false }]));
        const violations = await page.evaluate(
          (rules) => window.axe.run(document, { rules, resultTypes: ['violations'] }).then((r) => r.violations),
          disabled,
        );
        const found = violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
        assert.deepEqual(found, []);
        await context.close();
      });
    }
  }
});
