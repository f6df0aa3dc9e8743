// Starts a browser-face program (zelk-web or the view gallery) on a free loopback port and
// gives back the addresses it prints, with the pass its printed address opens.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

// The printed address's key opens one page load, which carries the run's pass. It is spent
// here, once, and the pass goes to every browser context a suite opens (sessionContext).
async function passOf(address) {
  const response = await fetch(address, { redirect: 'manual' });
  assert.equal(response.status, 200, `the first load of ${address} is let in`);
  const pass = (await response.text()).match(/<meta name="zelk-pass" content="([0-9a-f]{32})">/)?.[1];
  assert.ok(pass, 'the first load carries the pass');
  return pass;
}

// `launcher` is the owner-only page file (in a runtime folder of the run's own) that opens
// the page with a key renewed each time; `printed` is the printed, already spent, address;
// `address` is the page's own with a query to add to ("&view=working"), which opens in a
// context that holds the pass.
export function startFace(program, args = []) {
  const runtime = mkdtempSync(path.join(tmpdir(), 'zelk-face-'));
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, {
      stdio: ['ignore', 'pipe', 'inherit'],
      env: { ...process.env, XDG_RUNTIME_DIR: runtime },
    });
    child.on('exit', () => rmSync(runtime, { recursive: true, force: true }));
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const lines = out.match(/^open (http:\/\/127\.0\.0\.1:\d+\/\?k=[0-9a-f]{32})\n {2}or (file:\S+)\n/);
      if (!lines) return;
      child.stdout.removeAllListeners('data');
      const origin = new URL(lines[1]).origin;
      passOf(lines[1]).then(
        (pass) => resolve({ child, printed: lines[1], address: `${origin}/?`, origin, launcher: lines[2], pass }),
        reject,
      );
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`${program} ended early (${code}): ${out}`)));
  });
}

// A browser context whose tabs hold the face's pass, as a tab does once it has opened the
// page with a key.
export async function sessionContext(browser, server, options = {}) {
  const context = await browser.newContext(options);
  await context.addInitScript(holdPass, [server.origin, server.pass]);
  return context;
}

// Runs in the page before its own scripts (playwright's addInitScript).
export function holdPass([origin, pass]) {
  if (location.origin === origin) sessionStorage.setItem('zelk.pagePass', pass);
}

// Ends it with SIGTERM; resolves with its exit code.
export function stopFace(child) {
  return new Promise((resolve) => {
    child.removeAllListeners('exit');
    child.on('exit', (code) => resolve(code));
    child.kill('SIGTERM');
  });
}

// Runs the view gallery and a headless Chromium for the suite being declared: both start
// before its first test and end after its last. The fields fill in once the suite starts.
export function withGalleryAndBrowser(gallery, outputDir) {
  const suite = { server: null, browser: null, newContext: (options) => sessionContext(suite.browser, suite.server, options) };
  before(async () => {
    assert.ok(gallery, 'ZELK_VIEW_GALLERY names the view gallery program');
    suite.server = await startFace(gallery);
    suite.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
    await mkdir(outputDir, { recursive: true });
  });
  after(async () => {
    await suite.browser?.close();
    if (suite.server) assert.equal(await stopFace(suite.server.child), 0);
  });
  return suite;
}
