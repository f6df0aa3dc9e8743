// Real views, rendered in C++ and drawn by the page, in a real browser: the typefaces and
// artwork load, typing into the sign-in entries survives a stream of patches, a submit
// carries the form's entries, and a switch round-trips.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { withGalleryAndBrowser } from './face_server.mjs';

const gallery = process.env.ZELK_VIEW_GALLERY;
const outputDir = process.env.ZELK_TEST_OUTPUT ?? path.resolve('test-output');

describe('real views through the page', { concurrency: false }, () => {
  const suite = withGalleryAndBrowser(gallery, outputDir);

  async function openView(view, width, height) {
    const context = await suite.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text());
    });
    await page.goto(`${suite.server.address}&view=${view}`);
    await page.locator('.scene').waitFor();
    await page.evaluate(() => document.fonts.ready);
    return { context, page, problems };
  }

  for (const [view, width, height] of [
    ['sign-in', 380, 400],
    ['not-started', 320, 310],
    ['working', 340, 430],
    ['settings', 340, 360],
  ]) {
    test(`${view} fills its window with both typefaces and the artwork`, async () => {
      const { context, page, problems } = await openView(view, width, height);
      const frame = await page.locator('.scene').boundingBox();
      assert.deepEqual([frame.x, frame.y, frame.width, frame.height], [0, 0, width, height]);
      const fonts = await page.evaluate(() =>
        [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
      );
      assert.ok(fonts.some((f) => f.includes('Plus Jakarta Sans')), `interface face loaded: ${fonts}`);
      assert.ok(fonts.includes('Fraunces'), `brand face loaded: ${fonts}`);
      await page.screenshot({ path: path.join(outputDir, `view-${view}.png`) });
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test('sign-in keeps what is typed across patches and submits both entries', async () => {
    const { context, page } = await openView('sign-in', 380, 400);
    const email = page.locator('input[name="email"]');
    const password = page.locator('input[name="password"]');
    await email.click();
    await page.keyboard.type('ada@example.com', { delay: 40 });
    await page.keyboard.press('Tab');
    await page.keyboard.type('s3cret!', { delay: 40 });
    assert.equal(await email.inputValue(), 'ada@example.com');
    assert.equal(await password.inputValue(), 's3cret!');
    assert.ok(await password.evaluate((el) => el === document.activeElement));

    await page.keyboard.press('Enter');
    await page.getByText('submitted ada@example.com / 7 characters').waitFor();
    // The error line was patched in above the button; the entries and the focus stay.
    assert.equal(await email.inputValue(), 'ada@example.com');
    assert.equal(await password.inputValue(), 's3cret!');
    assert.ok(await password.evaluate((el) => el === document.activeElement));
    await page.screenshot({ path: path.join(outputDir, 'view-sign-in-submitted.png') });
    await context.close();
  });

  test('the settings switch round-trips through the engine', async () => {
    const { context, page } = await openView('settings', 340, 360);
    const toggle = page.getByRole('switch', { name: 'Launch when I log in' });
    assert.equal(await toggle.getAttribute('aria-checked'), 'false');
    await toggle.click();
    await page.locator('[role="switch"][aria-checked="true"]').waitFor();
    await toggle.click();
    await page.locator('[role="switch"][aria-checked="false"]').waitFor();
    await context.close();
  });
});
