// Relaxing with a cup of coffee: eyes closed in contented arcs, the left arm down, the right
// hand holding a cup with steam rising from it; the whole figure sways gently.
import { arm, bodies, cheeks, closedEyes, mascot, wideSmile } from '../mascot.js';

const body = bodies.crimson;

function steam(x, delay) {
  const style = delay ? ` style="animation-delay:${delay}"` : '';
  return (
    `<path class="art-steam"${style} d="M${x} 98q-4.5-5 0-10t0-10" fill="none" stroke="#fff" ` +
    'stroke-width="3.2" stroke-linecap="round"/>'
  );
}

const cup =
  '<path d="M182 110h3a6.5 6.5 0 0 1 0 13h-3" fill="none" stroke="#F3EFE7" stroke-width="4"/>' +
  '<path d="M155 104h28v13a14 14 0 0 1-14 14 14 14 0 0 1-14-14z" fill="#F3EFE7"/>' +
  '<path d="M158 109h22" stroke="#A8651F" stroke-width="3.2" stroke-linecap="round"/>';

export default {
  label: 'Zelk relaxing with a cup of coffee',
  draw: (id) =>
    mascot(id, {
      body: 'crimson',
      shadow: { colour: '#5A3200', opacity: 0.35, pulse: 'fast' },
      figureClass: 'art-sway',
      clock: 'still',
      behind: arm(body, [50, 128], [31, 155]),
      face: closedEyes(108, 4.5) + cheeks(body, 124) + wideSmile(122),
      front: cup + arm(body, [140, 142], [158, 129], { rim: true }) + steam(163, '') + steam(175, '.7s'),
    }),
};
