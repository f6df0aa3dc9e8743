// Getting ready to rest: arms hanging, eyes drowsy, breathing slowly, with "z", "z", "Z"
// drifting up at the upper right.
import { arm, bodies, cheeks, closedEyes, ink, mascot } from '../mascot.js';

const body = bodies.yellow;

function letter(text, x, y, size, delay) {
  const style = delay ? ` style="animation-delay:${delay}"` : '';
  return (
    `<text class="art-letter"${style} x="${x}" y="${y}" font-size="${size}" font-weight="800" fill="#fff" ` +
    'font-family="\'Plus Jakarta Sans Variable\', \'Plus Jakarta Sans\', system-ui, sans-serif">' +
    `${text}</text>`
  );
}

export default {
  label: 'Zelk getting ready to rest',
  draw: (id) =>
    mascot(id, {
      body: 'yellow',
      shadow: { colour: '#2A0310', opacity: 0.4, pulse: null },
      figureClass: 'art-breathe',
      clock: 'still',
      behind: arm(body, [52, 130], [36, 158]) + arm(body, [148, 130], [164, 158]),
      face: closedEyes(106, -3.5) + cheeks(body, 122) + `<ellipse cx="100" cy="125" rx="4.5" ry="3.5" fill="${ink}"/>`,
      around: letter('z', 165, 64, 16, '') + letter('z', 177, 47, 22, '1s') + letter('Z', 191, 28, 28, '2s'),
    }),
};
