// The cost of the mascot's motions and of the timer's tick: CPU time of the browser's
// processes while the working view stays open, with motion, with reduced motion, standing
// still, and the floors: one moving element, a blank page (what any open page costs the
// browser) and one text the page itself changes each second (the least a ticking page can
// cost). Prints one line per mode.
//   node bench/motion_cpu.mjs [--seconds 60] [--gallery path/to/zelk-view-gallery]
// The gallery's clock runs (&clock=live), so the timer ticks as it does in the program.
import { readFileSync } from 'node:fs';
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

// The renderer that draws the browser's own interface (its address bar's popup, made
// ahead even in a headless browser) is no page's: it is counted under a name of its own.
function kindOf(process) {
  if (process.type !== 'renderer') return process.type;
  try {
    return readFileSync(`/proc/${process.id}/cmdline`, 'utf8').includes('--top-chrome-webui') ? 'browser UI renderer' : 'renderer';
  } catch {
    return 'renderer';
  }
}

// Cumulative CPU seconds of each of the browser's processes, by process id and kind.
async function cpuTimes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.map((p) => [p.id, { type: kindOf(p), cpu: p.cpuTime }]));
}

// The floor: one element as large as the working view's mascot (92 px) under a single CSS
// transform animation, the least any moving picture can cost.
const floorPage =
  '<!doctype html><style>@keyframes bob{50%{transform:translateY(-9px)}}' +
  'div{width:92px;height:92px;margin:98px auto;border-radius:50%;background:#ffc72c;' +
  'animation:bob 2.6s ease-in-out infinite}</style><div></div>';

// The floor of the tick: the timer's text in the timer's face and size, changed by the page's
// own script once a second, with no engine, no socket and nothing else on the page.
const tickingPage =
  '<!doctype html><style>body{margin:0;background:#fff}p{margin:236px 18px;' +
  'font:800 44px/1.05 sans-serif;font-variant-numeric:tabular-nums;color:#10233a}</style>' +
  '<p>00:00:00</p><script>const text=document.querySelector("p");let s=0;' +
  'setInterval(()=>{s++;text.textContent="00:"+String(Math.floor(s/60)%60).padStart(2,"0")+":"+' +
  'String(s%60).padStart(2,"0")},1000)</script>';

// `open(page)` puts the page under measurement on screen.
async function measure(reducedMotion, open) {
  // A browser of its own for each mode, so that its one page is the only renderer.
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  const context = await sessionContext(browser, server, { viewport: { width: 340, height: 430 }, reducedMotion });
  const page = await context.newPage();
  await open(page);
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

const view = (clock) => async (page) => {
  await page.goto(`${server.address}&view=working${clock}`);
  await page.locator('.art-illustration').waitFor();
};

// The working view with its timer ticking (a patch of the timer's text each second), with
// motion and without; the same view standing still (nothing sent, nothing moving); the floors.
const modes = [
  ['working view, motion', 'no-preference', view('&clock=live')],
  ['working view, reduced motion', 'reduce', view('&clock=live')],
  ['working view, standing clock, reduced motion (a static page)', 'reduce', view('')],
  ['floor: one 92 px element, one transform animation', 'no-preference', (page) => page.setContent(floorPage)],
  ['floor: a blank page, reduced motion', 'reduce', (page) => page.setContent('<!doctype html><title>blank</title>')],
  ['floor: one text changed each second by the page, reduced motion', 'reduce', (page) => page.setContent(tickingPage)],
];

const server = await startFace(path.resolve(values.gallery));
try {
  for (const [label, mode, open] of modes) {
    const byType = await measure(mode, open);
    const total = Object.values(byType).reduce((a, b) => a + b, 0);
    const share = (cpu) => `${((cpu / seconds) * 100).toFixed(2)} %`;
    const parts = Object.entries(byType)
      .sort()
      .map(([type, cpu]) => `${type} ${cpu.toFixed(2)} s (${share(cpu)})`)
      .join(', ');
    console.log(`${label}, ${seconds} s: page (renderer) ${(byType.renderer ?? 0).toFixed(2)} s ` +
      `CPU = ${share(byType.renderer ?? 0)} of one core; all processes ${total.toFixed(2)} s = ${share(total)} [${parts}]`);
  }
} finally {
  await stopFace(server.child);
}
