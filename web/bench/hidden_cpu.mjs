// What the whole program costs while its page is out of sight: zelk-web against the local
// tracking service, signed in and working, and the browser showing its page, first in
// sight, then out of sight. Prints the CPU of the engine's process and of the browser's
// processes for each. Headless Chromium keeps every tab in sight, so the page is told what a
// browser tells a tab put behind another (the same `visibilitychange` the page listens to).
//   node bench/hidden_cpu.mjs [--seconds 30] [--web .../zelk-web] [--service .../zelk-service]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';
import { sessionContext, startFace, stopFace } from '../tests/face_server.mjs';

const { values } = parseArgs({
  options: {
    seconds: { type: 'string', default: '30' },
    web: { type: 'string', default: '../build/release/host/browser/zelk-web' },
    service: { type: 'string', default: '../build/release/service/zelk-service' },
  },
});
const seconds = Number(values.seconds);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

// CPU seconds a process has used so far (user and system).
function processCpu(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

async function browserCpu(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.map((p) => [p.id, p.cpuTime]));
}

const scratch = mkdtempSync(path.join(tmpdir(), 'zelk-hidden-'));
const db = path.join(scratch, 'service.db');
const service = path.resolve(values.service);
execFileSync(service, ['add-user', '--db', db, '--email', 'ann@example.com', '--password', 'correct-horse-1',
  '--hash-limits', 'min']);
const serve = spawn(service, ['serve', '--listen', '127.0.0.1:0', '--db', db], { stdio: ['ignore', 'pipe', 'inherit'] });
const serviceUrl = await new Promise((resolve) => {
  let out = '';
  serve.stdout.on('data', (chunk) => {
    out += chunk;
    const match = out.match(/listening on (http:\/\/\S+)/);
    if (match) resolve(match[1]);
  });
});
process.env.ZELK_SERVICE_URL = serviceUrl;
process.env.ZELK_DATA_DIR = path.join(scratch, 'app');
const face = await startFace(path.resolve(values.web), ['--listen', '127.0.0.1:0', '--no-open']);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
try {
  const context = await sessionContext(browser, face, { viewport: { width: 340, height: 430 } });
  const page = await context.newPage();
  await page.goto(face.address);
  await page.getByLabel('Email').fill('ann@example.com');
  await page.getByLabel('Password').fill('correct-horse-1');
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.getByRole('button', { name: 'Start Work', exact: true }).click();
  await page.getByRole('button', { name: 'Take Break', exact: true }).waitFor();
  const cdp = await browser.newBrowserCDPSession();

  for (const hidden of [false, true]) {
    await page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await sleep(3000);
    const engineBefore = processCpu(face.child.pid);
    const browserBefore = await browserCpu(cdp);
    await sleep(seconds * 1000);
    const engine = processCpu(face.child.pid) - engineBefore;
    let inBrowser = 0;
    for (const [id, cpu] of await browserCpu(cdp)) inBrowser += cpu - (browserBefore.get(id) ?? cpu);
    const share = (cpu) => `${((cpu / seconds) * 100).toFixed(3)} %`;
    console.log(`working, page ${hidden ? 'out of sight' : 'in sight'}, ${seconds} s: engine (zelk-web) ` +
      `${engine.toFixed(3)} s = ${share(engine)} of one core; browser ${inBrowser.toFixed(3)} s = ` +
      `${share(inBrowser)}; together ${share(engine + inBrowser)}`);
  }
} finally {
  await browser.close();
  await stopFace(face.child);
  serve.kill('SIGTERM');
  rmSync(scratch, { recursive: true, force: true });
}
