// The cost of the mascot's motions: CPU time of the browser's processes while the working
// view stays open, with motion and with reduced motion. Prints one line per mode.
//   node bench/motion_cpu.mjs [--seconds 60] [--gallery path/to/zelk-view-gallery]
// The gallery's clock runs (&clock=live), so the timer ticks as it does in the program.
import path from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';
import { sessionContext, startFace, stopFace } from '../tests/face_server.mjs';

const { values } = parseArgs({
  options: {
    seconds: { type: 'string', default: '60' },
    gallery: { type: 'string', default: process.env.ZELK_VIEW_GALLERY ?? '../build/dev/host/browser/zelk-view-gallery' },
  },
});
const seconds = Number(values.seconds);
const settleMs = 3000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Cumulative CPU seconds of each of the browser's processes, by process id and kind.
async function cpuTimes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.map((p) => [p.id, { type: p.type, cpu: p.cpuTime }]));
}

async function measure(address, reducedMotion) {
  // A browser of its own for each mode, so that its one page is the only renderer.
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  const context = await sessionContext(browser, server, { viewport: { width: 340, height: 430 }, reducedMotion });
  const page = await context.newPage();
  await page.goto(`${address}&view=working&clock=live`);
  await page.locator('.art-illustration').waitFor();
  await sleep(settleMs);
  const cdp = await browser.newBrowserCDPSession();
  const before = await cpuTimes(cdp);
  await sleep(seconds * 1000);
  const after = await cpuTimes(cdp);
  const byType = {};
  for (const [id, end] of after) {
    const start = before.get(id);
    if (start) byType[end.type] = (byType[end.type] ?? 0) + end.cpu - start.cpu;
  }
  await browser.close();
  return byType;
}

const server = await startFace(path.resolve(values.gallery));
try {
  for (const [label, mode] of [['motion', 'no-preference'], ['reduced motion', 'reduce']]) {
    const byType = await measure(server.address, mode);
    const total = Object.values(byType).reduce((a, b) => a + b, 0);
    const share = (cpu) => `${((cpu / seconds) * 100).toFixed(1)} %`;
    const parts = Object.entries(byType)
      .sort()
      .map(([type, cpu]) => `${type} ${cpu.toFixed(2)} s (${share(cpu)})`)
      .join(', ');
    console.log(`working view, ${label}, ${seconds} s: page (renderer) ${(byType.renderer ?? 0).toFixed(2)} s ` +
      `CPU = ${share(byType.renderer ?? 0)} of one core; all processes ${total.toFixed(2)} s [${parts}]`);
  }
} finally {
  await stopFace(server.child);
}
