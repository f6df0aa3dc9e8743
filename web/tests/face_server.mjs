// Starts a browser-face program (zelk-web or the view gallery) on a free loopback port and
// gives back the address it prints.
import { spawn } from 'node:child_process';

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
