// The keyboard and the pointer over every real view: the sign-in view takes typing at once,
// each icon-only button names itself in a tooltip, and Tab goes round the window's controls
// with a focus ring at every stop that the window's edge does not cut and that lies over no
// other control; the page's background is the theme's before and behind every scene.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { withGalleryAndBrowser } from './face_server.mjs';

const gallery = process.env.ZELK_VIEW_GALLERY;
const outputDir = path.join(process.env.ZELK_TEST_OUTPUT ?? path.resolve('test-output'), 'keyboard');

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

// Where the focus is and how its ring lies, read in the page.
function focusReport() {
  const app = document.getElementById('app');
  const el = document.activeElement;
  if (!el || !app.contains(el)) return { inApp: false, what: el ? el.tagName : 'nothing' };
  // A radio is drawn by the mark beside it, which carries its ring.
  const drawn = el.getBoundingClientRect().width < 2 && el.nextElementSibling ? el.nextElementSibling : el;
  const style = getComputedStyle(drawn);
  const reach = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
  const box = drawn.getBoundingClientRect();
  const ring = { left: box.left - reach, top: box.top - reach, right: box.right + reach, bottom: box.bottom + reach };
  // What of another control can be seen: its box where it paints one, else its words.
  const seen = (other) => {
    const s = getComputedStyle(other);
    const painted = s.backgroundColor !== 'rgba(0, 0, 0, 0)' || parseFloat(s.borderTopWidth) > 0;
    if (painted) return other.getBoundingClientRect();
    const words = document.createRange();
    words.selectNodeContents(other);
    return words.getBoundingClientRect();
  };
  const overlaps = (b) => b.width > 0 && ring.left < b.right && ring.right > b.left && ring.top < b.bottom && ring.bottom > b.top;
  const others = [...app.querySelectorAll('button, input:not([type="radio"]), .choice, .field__caption')].filter(
    (other) => other !== el && !other.contains(el) && !el.contains(other) && other !== drawn,
  );
  return {
    inApp: true,
    what: `${el.tagName.toLowerCase()} ${el.getAttribute('aria-label') ?? el.getAttribute('name') ?? el.textContent.trim()}`,
    ring: style.outlineStyle === 'none' ? 'none' : `${style.outlineStyle} ${style.outlineWidth}`,
    withinWindow: ring.left >= 0 && ring.top >= 0 && ring.right <= innerWidth && ring.bottom <= innerHeight,
    laidOver: others.filter((other) => overlaps(seen(other))).map((other) => other.getAttribute('aria-label') ?? other.textContent.trim()),
  };
}

describe('keyboard and pointer over every view', { concurrency: false }, () => {
  const suite = withGalleryAndBrowser(gallery, outputDir);

  async function openView(view, width, height) {
    const context = await suite.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    await page.goto(`${suite.server.address}&view=${view}`);
    await page.locator('.scene').waitFor();
    await page.evaluate(() => document.fonts.ready);
    return { context, page };
  }

  test('the sign-in view opens with the Email field taking what is typed', async () => {
    const { context, page } = await openView('sign-in', 380, 400);
    await page.keyboard.type('ada@example.com');
    assert.equal(await page.locator('input[name="email"]').inputValue(), 'ada@example.com');
    // The engine's next trees do not take the focus back once the user has moved it.
    await page.keyboard.press('Tab');
    await page.waitForTimeout(600);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('name')), 'password');
    await context.close();
  });

  for (const [view, width, height] of views) {
    test(`${view}: icon-only buttons carry their name as a tooltip; Tab goes round with a whole ring at every stop`, async () => {
      const { context, page } = await openView(view, width, height);
      const unnamed = await page.$$eval('#app button:not([role="switch"])', (buttons) =>
        buttons
          .filter((b) => b.textContent.trim() === '')
          .filter((b) => !b.getAttribute('aria-label') || b.getAttribute('title') !== b.getAttribute('aria-label'))
          .map((b) => b.outerHTML.slice(0, 80)),
      );
      assert.deepEqual(unnamed, []);

      // From wherever the view opens (the sign-in view's Email field has the focus), round
      // and back to the first stop.
      await page.evaluate(() => document.activeElement?.blur());
      const seen = [];
      for (let press = 0; press < 24; press++) {
        await page.keyboard.press('Tab');
        const report = await page.evaluate(focusReport);
        assert.ok(report.inApp, `stop ${press + 1} is outside the window's controls (${report.what})`);
        if (seen.length > 0 && report.what === seen[0]) break;
        assert.notEqual(report.ring, 'none', `${report.what}: a ring`);
        assert.ok(report.withinWindow, `${report.what}: its ring is cut by the window's edge`);
        assert.deepEqual(report.laidOver, [], `${report.what}: its ring lies over other controls`);
        seen.push(report.what);
        await page.screenshot({ path: path.join(outputDir, `${view}-${String(seen.length).padStart(2, '0')}.png`) });
      }
      assert.ok(seen.length > 0 && seen.length < 24, `Tab comes back to the first stop: ${seen.join(', ')}`);
      await page.keyboard.press('Shift+Tab');
      assert.equal((await page.evaluate(focusReport)).what, seen[seen.length - 1], 'Shift+Tab goes back round');
      await context.close();
    });
  }

  test("the page behind the scene is the theme's colour, and yellow before any scene", async () => {
    const { context, page } = await openView('working', 340, 430);
    const background = () => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    assert.equal(await background(), 'rgb(74, 128, 172)');
    await context.close();
    const bare = await suite.newContext({ viewport: { width: 340, height: 430 } });
    const empty = await bare.newPage();
    // The page's own files, its link to the engine held up: nothing is ever drawn.
    await bare.routeWebSocket(/.*/, () => {});
    await empty.goto(`${suite.server.origin}/`);
    await empty.waitForTimeout(500);
    assert.equal(await empty.evaluate(() => document.querySelector('.scene')), null);
    assert.equal(await empty.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), 'rgb(255, 199, 44)');
    await bare.close();
  });
});
