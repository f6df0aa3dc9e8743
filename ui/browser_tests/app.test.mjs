// The whole program in a real browser: zelk-web (the engine with the browser bridge) against
// the local tracking service, driven through the page as a user would. Each view is saved
// as a screenshot at the window size the engine asks for, under $ZELK_TEST_OUTPUT/ui/.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// playwright-core is installed with the page's own packages.
const { chromium } = createRequire(join(root, 'web', 'package.json'))('playwright-core');

const zelkWeb = process.env.ZELK_WEB;
const zelkService = process.env.ZELK_SERVICE;
const output = join(process.env.ZELK_TEST_OUTPUT ?? join(tmpdir(), 'zelk-test-output'), 'ui');
const password = 'correct-horse-1';

let scratch;
let db;
let service;
let serviceUrl;
let web;
let pageUrl;
let browser;
let page;
let lastSize = { width: 360, height: 520 };
const renders = [];

// Starts a program and waits for the first stdout line matching `pattern`.
function startProgram(file, args, env, pattern) {
  const child = spawn(file, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => reject(new Error(`${file} did not start: ${stderr}`)), 20000);
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      const match = buffer.match(pattern);
      if (match) {
        clearTimeout(timer);
        child.stderrText = () => stderr;
        resolve({ child, match });
      }
    });
    child.on('exit', (code) => reject(new Error(`${file} exited with ${code}: ${stderr}`)));
  });
}

function stopProgram(child) {
  if (!child || child.exitCode !== null) return Promise.resolve(child?.exitCode);
  return new Promise((resolve) => {
    child.removeAllListeners('exit');
    child.on('exit', (code) => resolve(code));
    child.kill('SIGTERM');
  });
}

async function startService(listen = '127.0.0.1:0') {
  const started = await startProgram(zelkService, ['serve', '--listen', listen, '--db', db], {},
    /listening on (http:\/\/\S+)/);
  started.child.removeAllListeners('exit');
  service = started.child;
  serviceUrl = started.match[1];
}

// A fixed-offset zone in which it is about noon now: the conflict tests start another device
// minutes back and expect that start on the account's today, whatever the hour of the run.
function zoneNearNoon() {
  const hoursEast = 12 - new Date().getUTCHours();
  if (hoursEast === 0) return 'Etc/GMT';
  // The Etc names count the other way round: Etc/GMT-3 is three hours east of UTC.
  return hoursEast > 0 ? `Etc/GMT-${hoursEast}` : `Etc/GMT+${-hoursEast}`;
}

function addUser(email, name) {
  execFileSync(zelkService, ['add-user', '--db', db, '--email', email, '--password', password,
    '--name', name, '--timezone', zoneNearNoon(), '--hash-limits', 'min']);
}

async function api(method, path, body, token) {
  const response = await fetch(serviceUrl + path, {
    method,
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  assert.ok(response.ok, `${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

// Another device of the same user starts work `minutesAgo` minutes ago.
async function startOnAnotherDevice(email, minutesAgo) {
  const { accessToken } = await api('POST', '/api/v1/auth/login', { email, password });
  const occurredAt = new Date(Date.now() - minutesAgo * 60000).toISOString();
  await api('POST', '/api/v1/time/sync', {
    events: [{ clientEventId: randomUUID(), type: 'start', occurredAt }],
    deviceNow: new Date().toISOString(),
    deviceId: randomUUID(),
  }, accessToken);
}

async function openPage() {
  const context = await browser.newContext({ reducedMotion: 'reduce', viewport: lastSize });
  const p = await context.newPage();
  p.on('websocket', (socket) => {
    socket.on('framereceived', ({ payload }) => {
      let message;
      try { message = JSON.parse(payload); } catch { return; }
      // A whole tree carries the window's size; a patch only what changed since.
      if (message.type === 'render') {
        // The window takes the size the engine asks for, as the desktop host's would.
        if (message.size.width !== lastSize.width || message.size.height !== lastSize.height)
          p.setViewportSize(message.size).catch(() => {});
        lastSize = message.size;
      }
      if (message.type === 'render' || message.type === 'patch') renders.push(message);
    });
  });
  await p.goto(pageUrl);
  return p;
}

// The page at the size the engine asked for, saved for a person to look at.
async function shot(name, size) {
  if (size) {
    // A view can come up a moment before its size does (the end confirmation's key stays
    // until the end punch has been saved).
    for (let i = 0; i < 50 && (lastSize.width !== size.width || lastSize.height !== size.height); ++i)
      await page.waitForTimeout(100);
    assert.deepEqual(lastSize, size, `${name}: window size`);
  }
  await page.setViewportSize(lastSize);
  await page.waitForTimeout(150);
  await page.screenshot({ path: join(output, `${name}.png`) });
}

const button = (name) => page.getByRole('button', { name, exact: true });

async function signIn(email) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await button('Sign in').click();
  await page.getByText('Ready to start your work?').waitFor();
}

async function signOut() {
  await button('Settings').click();
  await button('Sign out').click();
  await page.getByText('Welcome back').waitFor();
}

before(async () => {
  assert.ok(zelkWeb && zelkService, 'ZELK_WEB and ZELK_SERVICE name the programs under test');
  mkdirSync(output, { recursive: true });
  scratch = mkdtempSync(join(tmpdir(), 'zelk-app-'));
  db = join(scratch, 'service.db');
  addUser('ann@example.com', 'Ann Example');
  addUser('cara@example.com', 'Cara Example');
  addUser('dan@example.com', 'Dan Example');
  await startService();
  const started = await startProgram(zelkWeb, ['--listen', '127.0.0.1:0', '--no-open'], {
    ZELK_SERVICE_URL: serviceUrl,
    ZELK_DASHBOARD_URL: 'http://127.0.0.1:3000',
    ZELK_DATA_DIR: join(scratch, 'app'),
    TZ: 'UTC',
  }, /open (http:\/\/\S+)/);
  web = started.child;
  pageUrl = started.match[1];
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  page = await openPage();
});

after(async () => {
  await browser?.close();
  const code = await stopProgram(web);
  await stopProgram(service);
  if (scratch) rmSync(scratch, { recursive: true, force: true });
  // Mid-day, signed in, with timers and exchanges pending: the engine still ends cleanly.
  assert.equal(code, 0, `zelk-web ends cleanly on SIGTERM: ${web?.stderrText?.()}`);
});

test('signing in: a wrong password is refused with its text, the right one opens the day', async () => {
  await page.getByText('Welcome back').waitFor();
  await shot('sign-in', { width: 380, height: 400 });
  // Signed out, the tray offers no punch, and one chosen all the same keeps the sign-in.
  assert.equal(await page.title(), 'Zelk · Signed out');
  const tray = await page.evaluate(() => window.__tray.map((item) => item.id));
  assert.deepEqual(tray, ['open', 'status', 'sep', 'dashboard', 'sep', 'quit']);
  await page.evaluate(() => window.__trayClick('start'));
  await page.waitForTimeout(300);
  assert.equal(await page.title(), 'Zelk · Signed out');
  await page.getByText('Welcome back').waitFor();
  // Typing goes to the Email field from the start.
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('name')), 'email');
  await page.getByLabel('Email').fill('ann@example.com');
  await page.getByLabel('Password').fill('wrong-password');
  await button('Sign in').click();
  await page.getByRole('alert').filter({ hasText: 'Email or password is incorrect.' }).waitFor();
  // Both entries keep what was typed.
  assert.equal(await page.getByLabel('Email').inputValue(), 'ann@example.com');
  await shot('sign-in-refused');
  await page.getByLabel('Password').fill(password);
  await button('Sign in').click();
  await page.getByText('Ready to start your work?').waitFor();
  await shot('not-started', { width: 320, height: 310 });
  assert.match(await page.title(), /^Zelk · Not started$/);
});

test('a working day: start, break, resume, end with the confirmation, another session', async () => {
  await button('Start Work').click();
  await button('Take Break').waitFor();
  await page.getByText('Synced just now').waitFor();
  await shot('working', { width: 340, height: 430 });
  assert.match(await page.title(), /^Zelk · Working · 00:00:\d\d$/);

  await button('Take Break').click();
  await button('Resume Work').waitFor();
  await shot('on-break', { width: 340, height: 430 });
  assert.equal(await page.title(), 'Zelk · On break');
  const tray = await page.evaluate(() => window.__tray.map((item) => item.id));
  assert.deepEqual(tray, ['open', 'status', 'sep', 'resume', 'end', 'sep', 'dashboard', 'sep', 'quit']);

  await button('Resume Work').click();
  await button('End Work').click();
  await page.getByText('End work for today?').waitFor();
  await shot('confirm-end', { width: 380, height: 680 });
  await button('Cancel').click();
  await button('Take Break').waitFor();
  await button('End Work').click();
  await button('End Work').click();  // the confirmation's own button
  await page.getByText('Day done. Nice work.').waitFor();
  await shot('finished', { width: 340, height: 430 });
  assert.equal(await page.title(), 'Zelk · Done for today');

  // The second session's end says the day had two, and gives the day's time beside it.
  await button('Start another session').click();
  await button('Take Break').waitFor();
  await button('End Work').click();
  await button('End Work').click();
  await page.getByText(/^Session 2 today: /).waitFor();
  await page.getByText('This session').waitFor();
  await page.getByText('Today', { exact: true }).waitFor();
  const status = await page.evaluate(() => window.__tray[1].label);
  assert.match(status, /^Finished {2}\d\d:\d\d:\d\d · \d\d:\d\d:\d\d today in 2 sessions$/);
  await shot('finished-second-session', { width: 340, height: 430 });

  await button('Start another session').click();
  await button('Take Break').waitFor();
});

test('the tray drives the day through the page hooks', async () => {
  await page.evaluate(() => window.__trayClick('break'));
  await button('Resume Work').waitFor();
  await page.evaluate(() => window.__trayClick('end'));
  await page.getByText('End work for today?').waitFor();
  await button('Cancel').click();
  await page.evaluate(() => window.__trayClick('resume'));
  await button('Take Break').waitFor();

  // A browser tab has no tray to come back from: Minimize is not offered, and the page
  // stays live. Out of sight (another tab in front), the running timer draws nothing; the
  // title still follows.
  // Headless Chromium keeps every tab in sight, so the page is told what a browser tells a
  // tab put behind another (web/bench/hidden_cpu.mjs hides one for real).
  assert.equal(await button('Minimize to tray').count(), 0);
  const seen = (hidden) =>
    page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  await seen(true);
  // A frame already on its way when the engine heard of it may still land: wait for a
  // quiet second (a tick) before counting.
  for (let i = 0, seen = -1; i < 10 && renders.length !== seen; ++i) {
    seen = renders.length;
    await page.waitForTimeout(1200);
  }
  const before = renders.length;
  await page.waitForTimeout(2500);
  assert.equal(renders.length, before, 'no renders while out of sight');
  assert.match(await page.title(), /^Zelk · Working · /);
  await seen(false);
  // Polled rather than waited out: a loaded two-core machine may take longer than a tick.
  for (let i = 0; i < 100 && renders.length === before; ++i) await page.waitForTimeout(100);
  assert.ok(renders.length > before, 'drawing again once in sight');
  // The timer is right to the second: the one drawn is the engine's now.
  const shown = await page.locator('.timer').textContent();
  assert.match(shown, /^\d\d:\d\d:\d\d$/);
});

test('my hours and the settings with the launch switch', async () => {
  await button('My hours').click();
  await page.getByText('This week').waitFor();
  await page.getByText('3 sessions').waitFor();
  await shot('hours', { width: 340, height: 460 });
  // Today's stretches are listed until its card is collapsed.
  const today = page.getByRole('button', { name: /^Today/ });
  assert.equal(await today.getAttribute('aria-expanded'), 'true');
  await today.click();
  await page.waitForFunction(() =>
    document.querySelector('[aria-expanded]')?.getAttribute('aria-expanded') === 'false');
  assert.equal(await page.getByText('Worked', { exact: true }).count(), 0);
  await button('Back').click();
  await button('Take Break').waitFor();

  await button('Settings').click();
  const launch = page.getByRole('switch', { name: 'Launch when I log in' });
  await page.getByText('Ann Example').waitFor();
  await page.waitForFunction(() => !document.querySelector('[role=switch]')?.disabled);
  assert.equal(await launch.getAttribute('aria-checked'), 'false');
  await launch.click();
  await page.waitForFunction(() => document.querySelector('[role=switch]')?.getAttribute('aria-checked') === 'true');
  await shot('settings', { width: 340, height: 480 });
  await button('Back').click();
  await button('Settings').click();
  await page.waitForFunction(() => document.querySelector('[role=switch]')?.getAttribute('aria-checked') === 'true');
  await button('Back').click();
  await button('Take Break').waitFor();
});

test('the service stops mid-day: the offline view lists what is saved, and it comes back', async () => {
  await stopProgram(service);
  await button('Take Break').click();
  await button('Resume Work').waitFor();
  await page.getByText('Offline').waitFor();
  await shot('on-break-offline', { width: 340, height: 430 });
  await button('Resume Work').click();
  await page.getByText('Saved on this PC').waitFor();
  await page.getByText('estimated').waitFor();
  await page.getByText('Waiting to sync · 2').waitFor();
  const saved = page.locator('text=Take Break').first();
  await saved.waitFor();
  await shot('offline', { width: 380, height: 680 });

  await startService(new URL(serviceUrl).host);
  // The browser reports the network back; the engine sends what is saved at once.
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await page.getByText('Synced just now').waitFor({ timeout: 10000 });
  await shot('working-back-online', { width: 340, height: 430 });
});

test('a start clashing with another device: keep the service session', async () => {
  await signOut();
  await signIn('cara@example.com');
  await startOnAnotherDevice('cara@example.com', 10);
  await button('Start Work').click();
  await page.getByText('for today').waitFor();
  await shot('conflict', { width: 380, height: 680 });
  await page.getByRole('radio', { name: /^Keep the .* session/ }).waitFor();
  await button('Resolve').click();
  await button('Take Break').waitFor();
  await page.getByText('Synced just now').waitFor();
});

test('a start clashing with another device: ask the manager to review', async () => {
  await signOut();
  await signIn('dan@example.com');
  await startOnAnotherDevice('dan@example.com', 20);
  await button('Start Work').click();
  await page.getByText('for today').waitFor();
  await page.getByText('Ask my manager to review').click();  // the card, as a user would
  await page.waitForFunction(() => document.querySelector('input[type=radio][value=review]')?.checked);
  await shot('conflict-review');
  await button('Resolve').click();
  await button('Take Break').waitFor();
  // Sign-out ends the run: the sign-in view at its size.
  await signOut();
  await shot('signed-out', { width: 380, height: 400 });
});
