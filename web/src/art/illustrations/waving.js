// Waving hello: the left arm down, the right raised and waving, wide awake and smiling,
// with two sparkles twinkling near the upper corners.
import { arm, bodies, cheeks, mascot, openEyes, wideSmile } from '../mascot.js';

const body = bodies.crimson;

function sparkle(x, y, reach, delay) {
  const style = delay ? ` style="animation-delay:${delay}"` : '';
  return (
    `<path class="art-sparkle"${style} d="M${x} ${y - reach}V${y + reach}M${x - reach} ${y}H${x + reach}" ` +
    'stroke="#fff" stroke-width="4" stroke-linecap="round"/>'
  );
}

export default {
  label: 'Zelk waving hello',
  draw: (id) =>
    mascot(id, {
      body: 'crimson',
      shadow: { colour: '#5A3200', opacity: 0.35, pulse: 'fast' },
      figureClass: 'art-bob',
      clock: 'turning',
      behind: arm(body, [50, 128], [31, 155]) + arm(body, [156, 118], [178, 74], { cls: 'art-wave' }),
      face: openEyes(106) + cheeks(body, 127) + wideSmile(124),
      around: sparkle(28, 34, 8, '') + sparkle(182, 22, 6, '.9s'),
    }),
};
