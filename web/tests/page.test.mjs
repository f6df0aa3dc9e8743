// The page in a real browser against a running browser face (zelk-web and its demo
// engine): drawing, events, typing across re-renders, the page-level hooks and the
// content security policy.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import http from 'node:http';
import { chromium } from 'playwright-core';
import { sessionContext, startFace, stopFace } from './face_server.mjs';

const zelkWeb = process.env.ZELK_WEB;

// The status the face answers a WebSocket handshake with these headers.
function upgradeStatus(port, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: '127.0.0.1',
      port,
      path: '/ws',
      headers: {
        ...headers,
        connection: 'Upgrade',
        upgrade: 'websocket',
        'sec-websocket-version': '13',
        'sec-websocket-key': 'dGhlIHNhbXBsZSBub25jZQ==',
      },
    });
    request.on('upgrade', (response, socket) => {
      socket.destroy();
      resolve(response.statusCode);
    });
    request.on('response', (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on('error', reject);
    request.end();
  });
}
const outputDir = process.env.ZELK_TEST_OUTPUT ?? path.resolve('test-output');

describe('the page against the browser face', { concurrency: false }, () => {
  let server;
  let browser;
  let origin;

  before(async () => {
    assert.ok(zelkWeb, 'ZELK_WEB names the zelk-web program');
    server = await startFace(zelkWeb, ['--no-open', '--listen', '127.0.0.1:0']);
    origin = server.origin;
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
    await mkdir(outputDir, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    if (server) {
      assert.equal(await stopFace(server.child), 0, 'zelk-web ends cleanly on SIGTERM');
    }
  });

  async function openPage(options = {}, query = '') {
    const context = await sessionContext(browser, server, { viewport: { width: 480, height: 560 }, ...options });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text());
    });
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    page.on('websocket', (socket) => requests.push(socket.url()));
    const response = await page.goto(server.address + query);
    await page.locator('#clicks').waitFor();
    return { context, page, problems, requests, response };
  }

  test('draws the engine tree, with the artwork sized and named', async () => {
    const { context, page, problems } = await openPage();
    assert.match(await page.locator('#clicks').textContent(), /^Clicked \d+ times$/);
    assert.equal(await page.title(), 'Zelk · Demo');
    assert.deepEqual(await page.locator('#app').boundingBox().then((b) => [b.width, b.height]), [340, 430]);

    const waving = page.getByRole('img', { name: 'Zelk waving hello' });
    assert.deepEqual(await waving.boundingBox().then((b) => [b.width, b.height]), [90, 90]);
    const swap = page.getByRole('img', { name: 'Two sources to reconcile' });
    assert.deepEqual(await swap.boundingBox().then((b) => [b.width, b.height]), [64, 64]);
    const play = page.locator('#count [data-icon="play"] svg');
    assert.equal(await play.getAttribute('aria-hidden'), 'true');
    assert.deepEqual(await play.boundingBox().then((b) => [b.width, b.height]), [14, 14]);
    assert.equal(await page.getByRole('button', { name: 'Count' }).count(), 1, 'hidden icon adds nothing to the name');

    const selectable = await page.evaluate(() => ({
      text: getComputedStyle(document.querySelector('#clicks')).userSelect,
      entry: getComputedStyle(document.querySelector('#note')).userSelect,
    }));
    assert.deepEqual(selectable, { text: 'none', entry: 'text' });

    await page.screenshot({ path: path.join(outputDir, 'page-demo.png') });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a click reaches the engine and its new tree reaches every open tab', async () => {
    const first = await openPage();
    const second = await openPage();
    const count = async (page) => Number((await page.locator('#clicks').textContent()).match(/\d+/)[0]);
    const before = await count(first.page);
    await first.page.getByRole('button', { name: 'Count' }).click();
    for (const { page } of [first, second]) {
      await page.locator('#clicks', { hasText: `Clicked ${before + 1} times` }).waitFor();
    }
    await first.context.close();
    await second.context.close();
  });

  test('typed text, focus and caret survive re-renders that lag behind the typing', async () => {
    const { context, page } = await openPage();
    const entry = page.locator('#note');
    await entry.click();
    // Each keystroke is echoed by the engine as the entry's value, a round trip behind.
    await page.keyboard.type('hello world', { delay: 15 });
    await page.locator('#echo', { hasText: 'You typed: hello world' }).waitFor();

    const tick = await page.locator('#tick').textContent();
    await page.locator('#tick', { hasText: /Tick/ }).filter({ hasNotText: tick }).waitFor();
    const state = () =>
      page.evaluate(() => {
        const el = document.querySelector('#note');
        return { value: el.value, focused: document.activeElement === el, caret: [el.selectionStart, el.selectionEnd] };
      });
    assert.deepEqual(await state(), { value: 'hello world', focused: true, caret: [11, 11] });

    // Put the caret inside the text, let a clock tick re-render, then type there.
    await page.keyboard.press('Home');
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
    const tick2 = await page.locator('#tick').textContent();
    await page.locator('#tick', { hasText: /Tick/ }).filter({ hasNotText: tick2 }).waitFor();
    assert.deepEqual(await state(), { value: 'hello world', focused: true, caret: [5, 5] });
    await page.keyboard.type(',');
    await page.locator('#echo', { hasText: 'You typed: hello, world' }).waitFor();
    assert.deepEqual(await state(), { value: 'hello, world', focused: true, caret: [6, 6] });

    // A submit reports the form's named entries and does not navigate.
    await page.keyboard.type('!');
    await page.keyboard.press('Enter');
    await page.locator('#echo', { hasText: 'You typed: hello,! world' }).waitFor();
    assert.equal(new URL(page.url()).pathname, '/');
    await context.close();
  });

  test('says hello with the query (without the key), permission and motion preference', async () => {
    const { context, page } = await openPage({ reducedMotion: 'reduce' }, '&autostarted');
    await page.locator('#hello', { hasText: 'query "?autostarted", notifications default, reduced motion on' }).waitFor();
    await context.close();
  });

  test('says hello only once both typefaces are loaded, so the first tree draws in them', async () => {
    const context = await sessionContext(browser, server, { viewport: { width: 480, height: 560 } });
    await context.addInitScript(() => {
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        if (String(data).includes('"type":"hello"')) {
          window.__facesAtHello = ['400 16px "Plus Jakarta Sans Variable"', '700 16px Fraunces'].map((face) =>
            document.fonts.check(face),
          );
        }
        return send.call(this, data);
      };
    });
    const page = await context.newPage();
    await page.goto(server.address);
    await page.locator('#clicks').waitFor();
    assert.deepEqual(await page.evaluate(() => window.__facesAtHello), [true, true]);
    await context.close();
  });

  test('the tray hooks carry the tray to the page and choices to the engine', async () => {
    const { context, page } = await openPage();
    const tray = await page.evaluate(() => window.__tray);
    assert.deepEqual(tray.map((item) => item.id), ['open', 'start']);
    await page.evaluate(() => window.__trayClick('start'));
    await page.locator('#tray', { hasText: 'Tray: start' }).waitFor();
    await context.close();
  });

  test('opens the line again when it drops, and carries on', async () => {
    const context = await sessionContext(browser, server);
    const page = await context.newPage();
    const lines = [];
    await page.routeWebSocket(/\/ws$/, (ws) => {
      lines.push({ page: ws, server: ws.connectToServer() });
    });
    await page.goto(server.address);
    await page.locator('#clicks').waitFor();
    lines[0].server.close();
    lines[0].page.close();
    await page.waitForFunction(() => document.documentElement.dataset.link === 'down');
    await page.waitForFunction(() => document.documentElement.dataset.link === 'up');
    assert.equal(lines.length, 2);
    const count = Number((await page.locator('#clicks').textContent()).match(/\d+/)[0]);
    await page.getByRole('button', { name: 'Count' }).click();
    await page.locator('#clicks', { hasText: `Clicked ${count + 1} times` }).waitFor();
    await context.close();
  });

  test('shows notifications only with permission already granted', async () => {
    for (const granted of [false, true]) {
      const context = await sessionContext(browser, server);
      if (granted) await context.grantPermissions(['notifications'], { origin });
      await context.addInitScript(() => {
        window.__shown = [];
        const Real = window.Notification;
        window.Notification = class extends Real {
          constructor(title, options) {
            super(title, options);
            window.__shown.push([title, options?.body]);
          }
        };
        let asked = false;
        window.Notification.requestPermission = () => {
          asked = true;
          return Promise.resolve('denied');
        };
        Object.defineProperty(window, '__asked', { get: () => asked });
      });
      const page = await context.newPage();
      await page.goto(server.address);
      await page.locator('#clicks').waitFor();
      await page.locator('#notify').click();
      // The next click's round trip comes after the notification's.
      const count = Number((await page.locator('#clicks').textContent()).match(/\d+/)[0]);
      await page.getByRole('button', { name: 'Count' }).click();
      await page.locator('#clicks', { hasText: `Clicked ${count + 1} times` }).waitFor();
      const shown = await page.evaluate(() => window.__shown);
      assert.deepEqual(shown, granted ? [['Ready to start work?', 'Demo notice']] : []);
      assert.equal(await page.evaluate(() => window.__asked), false, 'never asks for permission');
      await context.close();
    }
  });

  test('opens web addresses in a new browsing context, and nothing else', async () => {
    const context = await sessionContext(browser, server);
    await context.route('https://dashboard.invalid/**', (route) => route.fulfill({ body: 'dashboard' }));
    const page = await context.newPage();
    await page.goto(server.address);
    await page.locator('#clicks').waitFor();
    const [popup] = await Promise.all([context.waitForEvent('page'), page.locator('#open-link').click()]);
    assert.equal(popup.url(), 'https://dashboard.invalid/today');
    assert.equal(await popup.evaluate(() => window.opener), null);
    await popup.close();

    let opened = false;
    context.on('page', () => {
      opened = true;
    });
    await page.locator('#open-script').click();
    const count = Number((await page.locator('#clicks').textContent()).match(/\d+/)[0]);
    await page.getByRole('button', { name: 'Count' }).click();
    await page.locator('#clicks', { hasText: `Clicked ${count + 1} times` }).waitFor();
    assert.equal(opened, false);
    await context.close();
  });

  test('tells the engine when the network comes back', async () => {
    const { context, page } = await openPage();
    const notices = async () => Number((await page.locator('#online').textContent()).match(/\d+/)[0]);
    const before = await notices();
    await context.setOffline(true);
    await context.setOffline(false);
    await page.locator('#online', { hasText: `Online notices: ${before + 1}` }).waitFor();
    await context.close();
  });

  test('is served under the content security policy and asks nothing of other origins', async () => {
    const { context, page, problems, requests, response } = await openPage();
    const port = new URL(origin).port;
    assert.equal(
      response.headers()['content-security-policy'],
      `default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; ` +
        `frame-ancestors 'none'; connect-src 'self' ws://127.0.0.1:${port} ws://localhost:${port}`,
    );
    assert.equal(response.headers()['x-content-type-options'], 'nosniff');
    const wsOrigin = origin.replace(/^http/, 'ws');
    const foreign = requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith(`${wsOrigin}/`));
    assert.deepEqual(foreign, []);
    assert.deepEqual(problems, []);

    // A script from elsewhere is refused by the policy.
    const blocked = await page.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
          const script = document.createElement('script');
          script.src = 'https://127.0.0.2/elsewhere.js';
          document.head.append(script);
        }),
    );
    assert.equal(blocked, 'script-src-elem');
    await context.close();
  });

  test('inside a desktop host speaks over the host link with the same messages', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      window.__sent = [];
      window.__zelkHostLink = { send: (text) => window.__sent.push(JSON.parse(text)) };
    });
    const page = await context.newPage();
    const sockets = [];
    page.on('websocket', (socket) => sockets.push(socket.url()));
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.__sent.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__sent[0]), {
      type: 'hello',
      query: '',
      notificationPermission: 'default',
      reducedMotion: false,
      hidden: false,
    });

    const tree = {
      tag: 'form',
      attrs: { 'aria-label': 'Choices' },
      on: { submit: 'onSubmit' },
      children: [
        { tag: 'input', attrs: { name: 'email', type: 'email', value: 'a@b.c' } },
        { tag: 'input', attrs: { name: 'remember', type: 'checkbox', checked: true }, on: { click: 'onRemember' } },
        { tag: 'input', attrs: { name: 'plan', type: 'radio', value: 'a' } },
        { tag: 'input', attrs: { name: 'plan', type: 'radio', value: 'b', checked: true } },
        { tag: 'button', attrs: { type: 'button', value: 'true', id: 'valued', disabled: false }, text: 'Valued', on: { click: 'onValued' } },
        { tag: 'button', attrs: { type: 'submit', id: 'go', onclick: 'window.__hacked = true' }, text: 'Go' },
      ],
    };
    await page.evaluate((t) => window.__zelkReceive(JSON.stringify({ type: 'render', tree: t })), tree);
    await page.locator('#valued').click();
    await page.locator('#go').click();
    await page.locator('input[name="remember"]').click();
    const sent = await page.evaluate(() => window.__sent.slice(1));
    const fields = { email: 'a@b.c', remember: true, plan: 'b' };
    assert.deepEqual(sent, [
      { type: 'event', handler: 'onValued', value: 'true', fields },
      { type: 'event', handler: 'onSubmit', value: null, fields },
      { type: 'event', handler: 'onRemember', value: false, fields: { ...fields, remember: false } },
    ]);
    // The engine is the authority on a toggle: the next tree puts it back.
    await page.evaluate((t) => window.__zelkReceive(JSON.stringify({ type: 'render', tree: t })), tree);
    assert.equal(await page.locator('input[name="remember"]').isChecked(), true);
    assert.equal(await page.evaluate(() => window.__hacked), undefined, 'listeners come only from the bindings');
    assert.equal(new URL(page.url()).pathname, '/');
    assert.deepEqual(sockets, []);
    await context.close();
  });

  test('a patch changes only the nodes it names and leaves the artwork alone', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      window.__zelkHostLink = { send: () => {} };
    });
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    const receive = (message) => page.evaluate((m) => window.__zelkReceive(JSON.stringify(m)), message);
    await receive({
      type: 'render',
      size: { width: 340, height: 430 },
      tree: {
        tag: 'div',
        children: [
          { tag: 'illustration', attrs: { name: 'typing', size: '92', 'aria-label': 'Zelk typing on a laptop' } },
          { tag: 'span', attrs: { id: 'timer' }, text: '01:00:00' },
          { tag: 'input', attrs: { id: 'box', type: 'checkbox', checked: false }, on: { click: 'onBox' } },
          { tag: 'ul', children: [{ tag: 'li', text: 'one' }] },
        ],
      },
    });
    // Marks on the DOM nodes show which ones a patch made again.
    await page.evaluate(() => {
      for (const el of document.querySelectorAll('#app svg, #timer, #box, ul')) el.dataset.mark = 'old';
    });
    await page.locator('#box').click();  // a click the engine does not follow
    await receive({ type: 'patch', changes: [{ at: [1], text: '01:00:01' }] });
    await receive({ type: 'patch', changes: [{ at: [3], node: { tag: 'ul', children: [{ tag: 'li', text: 'one' }, { tag: 'li', text: 'two' }] } }] });
    await receive({ type: 'patch', changes: [{ at: [1], attrs: { id: 'timer', class: 'timer' }, on: {} }] });
    // Changes that do not fit the tree are dropped whole.
    await receive({ type: 'patch', changes: [{ at: [1], text: 'never' }, { at: [9, 9], text: 'x' }] });
    const state = await page.evaluate(() => ({
      timer: document.querySelector('#timer').textContent,
      timerClass: document.querySelector('#timer').className,
      items: [...document.querySelectorAll('li')].map((li) => li.textContent),
      svgKept: document.querySelector('#app svg').dataset.mark === 'old',
      timerKept: document.querySelector('#timer').dataset.mark === 'old',
      box: document.querySelector('#box').checked,
    }));
    assert.deepEqual(state, { timer: '01:00:01', timerClass: 'timer', items: ['one', 'two'], svgKept: true, timerKept: true, box: false });
    await context.close();
  });

  test("an element's own text follows every tree, before its children, with nothing left behind", async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      window.__zelkHostLink = { send: () => {} };
    });
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    const receive = (message) => page.evaluate((m) => window.__zelkReceive(JSON.stringify(m)), message);
    // What #it holds, node by node: a text as itself, an element by its tag and contents.
    const shown = () =>
      page.evaluate(() => {
        const describe = (node) =>
          node.nodeType === Node.TEXT_NODE ? node.data : `<${node.localName}>${[...node.childNodes].map(describe).join('')}`;
        return [...document.querySelector('#it').childNodes].map(describe);
      });
    const item = (text, children) => ({ tag: 'p', attrs: { id: 'it' }, ...(text === null ? {} : { text }), ...(children ? { children } : {}) });
    const child = { tag: 'b', text: 'child' };
    await receive({ type: 'render', tree: { tag: 'div', children: [item('04:00:00')] } });
    // Each step: the message, then what #it shows.
    const steps = [
      [{ type: 'patch', changes: [{ at: [0], text: '04:00:01' }] }, ['04:00:01']],
      // Back to a text drawn before: never the one of the step between.
      [{ type: 'render', tree: { tag: 'div', children: [item('04:00:00')] } }, ['04:00:00']],
      [{ type: 'patch', changes: [{ at: [0], node: item('04:00:00', [child]) }] }, ['04:00:00', '<b>child']],
      [{ type: 'patch', changes: [{ at: [0], text: 'later' }] }, ['later', '<b>child']],
      [{ type: 'patch', changes: [{ at: [0], node: item(null, [child, { tag: 'i', text: 'more' }]) }] }, ['<b>child', '<i>more']],
      [{ type: 'patch', changes: [{ at: [0], node: item('back', [child]) }] }, ['back', '<b>child']],
      [{ type: 'patch', changes: [{ at: [0], node: item('alone') }] }, ['alone']],
      [{ type: 'patch', changes: [{ at: [0], text: '' }] }, ['']],
    ];
    for (const [message, expected] of steps) {
      await receive(message);
      assert.deepEqual(await shown(), expected, JSON.stringify(message));
    }
    await context.close();
  });

  test('the launcher file opens the page each time; the key leaves the address and a spent one opens nothing', async () => {
    for (let time = 0; time < 2; ++time) {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(server.launcher);
      await page.locator('#clicks').waitFor();
      assert.equal(page.url(), `${origin}/`, 'no key left in the address');
      assert.deepEqual(await context.cookies(), [], 'no cookie, which every port of the host is sent');
      const kept = await page.evaluate(() => ({
        pass: sessionStorage.getItem('zelk.pagePass'),
        inPage: document.querySelector('meta[name="zelk-pass"]') !== null,
      }));
      assert.match(kept.pass, /^[0-9a-f]{32}$/);
      assert.equal(kept.inPage, false, 'the pass leaves the page once it is kept');
      // A reload asks for the page without the key, and the tab's pass lets it in again.
      await page.reload();
      await page.locator('#clicks').waitFor();
      await context.close();
    }
    // The printed address was spent when the suite started: it opens nothing any more.
    const context = await browser.newContext();
    const page = await context.newPage();
    const response = await page.goto(server.printed);
    assert.equal(response.status(), 403);
    assert.match(await page.textContent('body'), /has been used/);
    await context.close();
  });

  test('a listener on another loopback port that the browser is sent to gets nothing that opens the socket', async () => {
    const facePort = Number(new URL(origin).port);
    const seen = [];
    const other = http.createServer((req, res) => {
      seen.push({ url: req.url, headers: req.headers });
      if (req.url === '/hop') {
        res.writeHead(302, { location: `http://127.0.0.1:${other.address().port}/landed` });
        res.end();
        return;
      }
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>Elsewhere</title>');
    });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    const otherPort = other.address().port;
    try {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(server.launcher);
      await page.locator('#clicks').waitFor();
      const pass = await page.evaluate(() => sessionStorage.getItem('zelk.pagePass'));
      assert.match(pass, /^[0-9a-f]{32}$/);

      // Sent there by a redirect from another loopback name, in the owner's own tab, and in
      // a new tab as a link would.
      await page.goto(`http://localhost:${otherPort}/hop`);
      assert.equal(page.url(), `http://127.0.0.1:${otherPort}/landed`);
      const elsewhere = await context.newPage();
      await elsewhere.goto(`http://127.0.0.1:${otherPort}/tab`);
      const tried = await elsewhere.evaluate(async (port) => {
        const opened = await new Promise((resolve) => {
          const ws = new WebSocket(`ws://127.0.0.1:${port}/ws`, ['zelk']);
          ws.onopen = () => resolve(true);
          ws.onerror = () => resolve(false);
        });
        return { stored: sessionStorage.getItem('zelk.pagePass'), opened };
      }, facePort);
      assert.deepEqual(tried, { stored: null, opened: false }, "the other origin's page reads no pass and opens nothing");

      assert.deepEqual(seen.map((r) => r.url).filter((url) => url !== '/favicon.ico'), ['/hop', '/landed', '/tab']);
      for (const { url, headers } of seen) {
        assert.equal(headers.cookie, undefined, `${url} brings no cookie`);
        assert.ok(!JSON.stringify(headers).includes(pass), `${url} brings no pass`);
        // Replayed to the face with the page's own origin forged, it opens no socket.
        const replayed = { ...headers, host: `127.0.0.1:${facePort}`, origin };
        assert.equal(await upgradeStatus(facePort, replayed), 403, `${url} replayed`);
      }
      assert.equal(await upgradeStatus(facePort, { host: `127.0.0.1:${facePort}`, origin, 'sec-websocket-protocol': `zelk, zelk-pass.${pass}` }), 101, 'the pass itself would');
      await context.close();
    } finally {
      other.close();
    }
  });

  test('without the run key the page gets no socket and draws nothing', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await page.waitForTimeout(600);
    assert.equal(await page.locator('#app').innerHTML(), '');
    await context.close();
  });
});
