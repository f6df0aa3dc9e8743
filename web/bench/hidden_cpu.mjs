// What the whole program costs while its page is really out of sight: zelk-web against the
// local tracking service, signed in and working, its page in a tab of a real (headed)
// Chromium on a private Xvfb display, with another tab brought to the front of the same
// window, as a user who switches tabs does. Chromium itself then reports the page hidden and
// stops its frames. Prints the CPU of the whole tree (zelk-web and every Chromium process,
// from /proc) for three stretches of the same length:
//   floor     two blank tabs, nothing of ours loaded (before and after)
//   in sight  the working view in front
//   hidden    the working view behind a blank tab
// and then checks, with the page back in front, that it was hidden, drew no frame and got no
// render meanwhile, and shows the timer right to the second (the exit status says whether).
//   node bench/hidden_cpu.mjs [--seconds 60] [--web .../zelk-web] [--service .../zelk-service]
//
// Chromium is started here rather than by playwright-core, and playwright-core is connected
// only to sign in and to check the page afterwards: while it is attached it emulates focus,
// and Chromium keeps a page it emulates focus for visible. The tabs are switched through the
// DevTools HTTP endpoints, which attach nothing.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';
import { holdPass, startFace, stopFace } from '../tests/face_server.mjs';

const { values } = parseArgs({
  options: {
    seconds: { type: 'string', default: '60' },
    web: { type: 'string', default: '../build/release/host/browser/zelk-web' },
    service: { type: 'string', default: '../build/release/service/zelk-service' },
  },
});
const seconds = Number(values.seconds);
const settleMs = 5000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

// Every process's parent, kind and CPU seconds so far (user and system), from /proc.
function processTable() {
  const table = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const fields = readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ');
      const kind = readFileSync(`/proc/${name}/cmdline`, 'utf8').match(/--type=([a-z-]+)/)?.[1] ?? 'main';
      table.set(Number(name), { parent: Number(fields[1]), kind, cpu: (Number(fields[11]) + Number(fields[12])) / ticksPerSecond });
    } catch {
      // ended while being read
    }
  }
  return table;
}

// The processes of the trees under `roots`, each with its root.
function trees(roots) {
  const table = processTable();
  const rootOf = (pid) => {
    for (let at = pid; at > 1; at = table.get(at)?.parent ?? 0) if (roots.has(at)) return at;
    return null;
  };
  const found = new Map();
  for (const [pid, entry] of table) {
    const root = rootOf(pid);
    if (root !== null) found.set(pid, { ...entry, root });
  }
  return found;
}

// CPU seconds each process of the trees used over one stretch. A process started meanwhile
// counts whole; one that ended meanwhile is lost, and counted in `ended`.
async function measure(roots) {
  const before = trees(roots);
  await sleep(seconds * 1000);
  const after = trees(roots);
  const used = new Map();
  for (const [pid, entry] of after) used.set(pid, { ...entry, cpu: entry.cpu - (before.get(pid)?.cpu ?? 0) });
  const ended = [...before.keys()].filter((pid) => !after.has(pid)).length;
  return { used, ended };
}

const sum = (used, keep) => [...used].filter(([pid, entry]) => keep(pid, entry)).reduce((total, [, e]) => total + e.cpu, 0);

// A private display: nothing of the user's is covered, and nothing else draws on it.
function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1024x768x24'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    xvfb.stdio[3].on('data', (data) => resolve({ xvfb, display: `:${String(data).trim()}` }));
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
}

function startChromium(display, profile) {
  const args = [
    '--remote-debugging-port=0', `--user-data-dir=${profile}`, '--no-first-run', '--no-default-browser-check',
    '--password-store=basic', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--window-size=420,560', 'about:blank',
  ];
  if (process.getuid?.() === 0) args.unshift('--no-sandbox');
  const child = spawn('/usr/bin/chromium', args, { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, DISPLAY: display } });
  return new Promise((resolve, reject) => {
    let err = '';
    child.stderr.on('data', (chunk) => {
      err += chunk;
      const match = err.match(/DevTools listening on (ws:\/\/\S+)/);
      if (match) resolve({ child, endpoint: match[1], http: `http://${new URL(match[1]).host}` });
    });
    child.on('exit', (code) => reject(new Error(`chromium ended (${code}): ${err}`)));
  });
}

const devtools = async (http, what, method = 'GET') => {
  const response = await fetch(`${http}/json/${what}`, { method });
  const text = await response.text();
  return text.startsWith('{') || text.startsWith('[') ? JSON.parse(text) : text;
};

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
const { xvfb, display } = await startDisplay();
const browser = await startChromium(display, path.join(scratch, 'profile'));
const roots = new Set([face.child.pid, browser.child.pid]);
const share = (cpu) => `${((cpu / seconds) * 100).toFixed(3)} %`;
const figure = (cpu) => `${cpu.toFixed(2)} s = ${share(cpu)}`;
let zelkRenderer = null;  // the process drawing Zelk's tab, found while it is in sight
const report = (label, { used, ended }) => {
  const whole = sum(used, () => true);
  const engine = sum(used, (pid) => pid === face.child.pid);
  const ours = engine + sum(used, (pid) => pid === zelkRenderer);
  const kinds = new Map();
  for (const [pid, { root, kind, cpu }] of used) {
    if (root !== browser.child.pid) continue;
    const name = pid === zelkRenderer ? "Zelk's renderer" : kind;
    kinds.set(name, (kinds.get(name) ?? 0) + cpu);
  }
  const parts = [...kinds].filter(([, cpu]) => cpu > 0).map(([name, cpu]) => `${name} ${cpu.toFixed(2)} s`).join(', ');
  console.log(`${label}, ${seconds} s: whole tree ${figure(whole)} of one core; zelk-web ${figure(engine)}` +
    `${zelkRenderer ? `, zelk-web and Zelk's renderer ${figure(ours)}` : ''} [Chromium: ${parts}` +
    `${ended ? `; ${ended} processes ended meanwhile` : ''}]`);
  return { whole, ours };
};
// The playwright-core page of the tab with DevTools id `id`.
async function pageOf(cdp, id) {
  const context = cdp.contexts()[0];
  for (const page of context.pages()) {
    const session = await context.newCDPSession(page);
    const { targetInfo } = await session.send('Target.getTargetInfo');
    await session.detach();
    if (targetInfo.targetId === id) return page;
  }
  throw new Error(`no tab ${id}`);
}

let failed = false;
try {
  const [first] = (await devtools(browser.http, 'list')).filter((t) => t.type === 'page');
  const front = await devtools(browser.http, 'new?about:blank', 'PUT');
  await sleep(settleMs);
  const floorBefore = report('floor: two blank tabs, nothing of ours', await measure(roots));

  // The first tab becomes Zelk's: signed in and working, then left alone.
  await devtools(browser.http, `activate/${first.id}`);
  let cdp = await chromium.connectOverCDP(browser.endpoint);
  let page = await pageOf(cdp, first.id);
  await page.addInitScript(holdPass, [face.origin, face.pass]);
  // The messages the page gets from the engine while hidden, by type; from a second after it
  // went out of sight, since a tick may already be on its way when the engine hears of it.
  await page.addInitScript(() => {
    window.__whileHidden = {};
    let hiddenSince = 0;
    document.addEventListener('visibilitychange', () => (hiddenSince = performance.now()));
    const Socket = window.WebSocket;
    window.WebSocket = class extends Socket {
      constructor(...args) {
        super(...args);
        this.addEventListener('message', (event) => {
          if (!document.hidden || performance.now() - hiddenSince < 1000) return;
          const type = JSON.parse(event.data).type;
          window.__whileHidden[type] = (window.__whileHidden[type] ?? 0) + 1;
        });
      }
    };
  });
  await page.goto(face.origin);
  await page.getByLabel('Email').fill('ann@example.com');
  await page.getByLabel('Password').fill('correct-horse-1');
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  const start = page.getByRole('button', { name: 'Start Work', exact: true });
  await start.waitFor();
  const startedBefore = Date.now();
  await start.click();
  await page.getByRole('button', { name: 'Take Break', exact: true }).waitFor();
  const startedAfter = Date.now();
  // What the page goes through, kept in the page to be read afterwards: each change of
  // visibility, and any frame drawn while hidden.
  await page.evaluate(() => {
    window.__seen = [];
    document.addEventListener('visibilitychange', () => {
      window.__seen.push(document.visibilityState);
      if (document.hidden) requestAnimationFrame(() => document.hidden && window.__seen.push('a frame while hidden'));
    });
  });
  await cdp.close();
  await sleep(settleMs);
  const inSightRun = await measure(roots);
  // The renderer that draws the moving working view is by far the busiest.
  let busiest = 0;
  for (const [pid, { kind, cpu }] of inSightRun.used) {
    if (kind === 'renderer' && cpu > busiest) [busiest, zelkRenderer] = [cpu, pid];
  }
  report('working view in sight', inSightRun);

  await devtools(browser.http, `activate/${front.id}`);
  await sleep(settleMs);
  const hidden = report('working view hidden behind another tab', await measure(roots));

  await devtools(browser.http, `activate/${first.id}`);
  cdp = await chromium.connectOverCDP(browser.endpoint);
  page = await pageOf(cdp, first.id);
  const seen = await page.evaluate(() => window.__seen);
  const received = await page.evaluate(() => window.__whileHidden);
  // The timer against the start: each reading falls between the seconds since the click
  // was sent and since its answer was drawn, allowing a tick 150 ms to reach the page.
  const wrong = [];
  for (let i = 0; i < 15; ++i) {
    const [shown, now] = await page.evaluate(() => [document.querySelector('.timer')?.textContent, Date.now()]);
    const [h, m, s] = (shown ?? '').split(':').map(Number);
    const got = h * 3600 + m * 60 + s;
    const low = Math.floor((now - 150 - startedAfter) / 1000);
    const high = Math.floor((now - startedBefore) / 1000);
    if (!(got >= low && got <= high)) wrong.push(`${shown} at ${((now - startedBefore) / 1000).toFixed(1)} s`);
    await sleep(200);
  }
  const messages = Object.entries(received).map(([type, count]) => `${type} ×${count}`).join(', ') || 'none';
  console.log(`back in sight, the page had seen: ${seen.join(', ') || 'nothing'}; messages while hidden: ` +
    `${messages}; its timer is ${wrong.length ? `wrong: ${wrong.join('; ')}` : 'right to the second'}`);
  failed = seen.join() !== 'hidden,visible' || 'render' in received || 'patch' in received || wrong.length > 0;

  // The floor again, with Zelk's tab emptied, to show how far the floor itself moves.
  await page.goto('about:blank');
  await cdp.close();
  await devtools(browser.http, `activate/${front.id}`);
  await sleep(settleMs);
  const floorAfter = report('floor again, Zelk\'s tab emptied', await measure(roots));
  const floor = (floorBefore.whole + floorAfter.whole) / 2;
  console.log(`hidden: the whole tree ${share(hidden.whole - floor)} of one core above the mean floor ` +
    `(the two floors differ by ${share(Math.abs(floorBefore.whole - floorAfter.whole))}); ` +
    `zelk-web and Zelk's renderer together ${share(hidden.ours)}`);
} finally {
  browser.child.kill('SIGTERM');
  await new Promise((resolve) => browser.child.once('exit', resolve));
  xvfb.kill('SIGTERM');
  await stopFace(face.child);
  serve.kill('SIGTERM');
  rmSync(scratch, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
