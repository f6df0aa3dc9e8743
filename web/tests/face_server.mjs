// Starts a browser-face program (zelk-web or the view gallery) on a free loopback port and
// gives back the address it prints.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export function startFace(program, args = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.match(/^open (http:\/\/127\.0\.0\.1:\d+\/\?k=[0-9a-f]{32})\n/);
      if (line) resolve({ child, address: line[1], origin: new URL(line[1]).origin });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`${program} ended early (${code}): ${out}`)));
  });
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
  const suite = { server: null, browser: null };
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
