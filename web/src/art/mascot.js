// The mascot, a round alarm clock come to life, drawn in a 200 x 200 box. Every illustration
// is the same character in another pose, so the parts live here and each pose only places
// them. Classes starting with "art-" are the hooks of motion.css.

export const ink = '#1A1F36';

export const bodies = {
  crimson: { light: '#FF7A9C', mid: '#D81E5B', dark: '#8E0E33', highlight: 0.55, cheek: '#FFB3C4', cheekOpacity: 0.6 },
  yellow: { light: '#FFF1A6', mid: '#FFC72C', dark: '#E39400', highlight: 0.65, cheek: '#FF8FA3', cheekOpacity: 0.55 },
};

// Gradient and filter ids are global to the document the drawing is inlined into, so each
// illustration prefixes its own; the same illustration drawn twice repeats identical
// definitions, which is harmless.
function defs(id, body) {
  return (
    '<defs>' +
    `<radialGradient id="${id}-body" cx="35%" cy="28%" r="85%">` +
    `<stop offset="0" stop-color="${body.light}"/><stop offset=".55" stop-color="${body.mid}"/>` +
    `<stop offset="1" stop-color="${body.dark}"/></radialGradient>` +
    `<linearGradient id="${id}-metal" x1="0" y1="0" x2="1" y2="1">` +
    '<stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#D9D4C8"/></linearGradient>' +
    `<filter id="${id}-soft" x="-30%" y="-150%" width="160%" height="400%">` +
    '<feGaussianBlur stdDeviation="5"/></filter>' +
    '</defs>'
  );
}

// The soft shadow under the feet. A pulsing shadow follows the figure's bob (or, without a
// bob, its own beat); the opacity given here is the one it keeps while standing still.
function drawShadow(id, { colour, opacity, pulse }) {
  const cls = pulse ? ` class="art-shadow-pulse${pulse === 'slow' ? ' art-slow' : ''}"` : '';
  return (
    `<ellipse${cls} cx="100" cy="188" rx="52" ry="8" fill="${colour}" opacity="${opacity}" ` +
    `filter="url(#${id}-soft)"/>`
  );
}

// An arm is a thick stroke from inside the body out to a round hand; `cls` lets a motion
// move the whole limb. A limb drawn over the body gets a thin rim in the body's darkest
// colour so that it stands out from the body behind it.
export function arm(body, [x1, y1], [x2, y2], { cls = '', rim = false } = {}) {
  const group = cls ? `<g class="${cls}">` : '<g>';
  const path = `d="M${x1} ${y1}L${x2} ${y2}" stroke-linecap="round"`;
  const outline = rim
    ? `<path ${path} stroke="${body.dark}" stroke-width="16"/>` +
      `<circle cx="${x2}" cy="${y2}" r="10" fill="${body.dark}"/>`
    : '';
  return (
    group +
    outline +
    `<path ${path} stroke="${body.mid}" stroke-width="13"/>` +
    `<circle cx="${x2}" cy="${y2}" r="8.5" fill="${body.mid}"/></g>`
  );
}

export function cheeks(body, y) {
  const fill = `fill="${body.cheek}" opacity="${body.cheekOpacity}"`;
  return `<circle cx="${100 - 34}" cy="${y}" r="8" ${fill}/><circle cx="${100 + 34}" cy="${y}" r="8" ${fill}/>`;
}

// Open oval eyes with white highlights, inside the group that blinks.
export function openEyes(y, { rx = 6.5, ry = 8.5 } = {}) {
  const eye = (x) =>
    `<ellipse cx="${x}" cy="${y}" rx="${rx}" ry="${ry}" fill="${ink}"/>` +
    `<circle cx="${x + 2.2}" cy="${y - ry * 0.4}" r="${rx * 0.38}" fill="#fff"/>`;
  return `<g class="art-blink">${eye(82)}${eye(118)}</g>`;
}

// Closed eyes as arcs: `lift` > 0 curves them up (contented), < 0 down (drowsy).
export function closedEyes(y, lift) {
  const arc = (x) => `M${x - 8} ${y}Q${x} ${y - lift * 2} ${x + 8} ${y}`;
  return `<path d="${arc(82)}${arc(118)}" fill="none" stroke="${ink}" stroke-width="3.6" stroke-linecap="round"/>`;
}

export function wideSmile(y) {
  return (
    `<path d="M80 ${y}Q100 ${y + 27} 120 ${y}Q100 ${y + 7} 80 ${y}z" fill="${ink}" stroke="${ink}" ` +
    'stroke-width="2" stroke-linejoin="round"/>' +
    `<path d="M91 ${y + 12.5}Q100 ${y + 9} 109 ${y + 12.5}Q100 ${y + 19} 91 ${y + 12.5}z" fill="#FF6F91"/>`
  );
}

export function line(d, width = 3.4) {
  return `<path d="${d}" fill="none" stroke="${ink}" stroke-width="${width}" stroke-linecap="round"/>`;
}

// The clock face in the cap: a turning red hand (at 6 s a turn, or 2.4 s when fast) beside a
// short dark one, or two still dark hands.
function clock(hands) {
  const face = `<circle cx="100" cy="45" r="9.5" fill="#fff" stroke="${ink}" stroke-width="2"/>`;
  const hand = (x, y, colour, cls = '') =>
    `<path${cls} d="M100 45L${x} ${y}" stroke="${colour}" stroke-width="2.4" stroke-linecap="round"/>`;
  const pin = `<circle cx="100" cy="45" r="1.5" fill="${ink}"/>`;
  if (hands === 'still') return face + hand(95.6, 42.2, ink) + hand(105.4, 40.2, ink) + pin;
  const cls = hands === 'fast' ? ' class="art-clock-hand art-fast"' : ' class="art-clock-hand"';
  return face + hand(104.2, 47.4, ink) + hand(100, 38, '#D81E5B', cls) + pin;
}

// The whole illustration: shadow, then the figure from back to front. `behind` is drawn
// before the body (limbs whose roots the body hides), `face` on it, `front` over it (props
// and the hands that hold them), `around` outside the figure's motion (sparkles, letters).
export function mascot(id, { body: bodyName, shadow, figureClass, clock: hands, behind = '', face = '', front = '', around = '' }) {
  const body = bodies[bodyName];
  const highlight =
    `<path d="M49.6 104A52 54 0 0 1 82.2 67.3" fill="none" stroke="#fff" stroke-opacity="${body.highlight}" ` +
    'stroke-width="5" stroke-linecap="round"/>';
  const figure =
    `<ellipse cx="80" cy="178" rx="15" ry="8" fill="${body.dark}"/>` +
    `<ellipse cx="120" cy="178" rx="15" ry="8" fill="${body.dark}"/>` +
    `<circle cx="54" cy="68" r="14" fill="url(#${id}-metal)"/>` +
    `<circle cx="146" cy="68" r="14" fill="url(#${id}-metal)"/>` +
    `<rect x="76" y="30" width="48" height="30" rx="9" fill="url(#${id}-metal)"/>` +
    behind +
    `<ellipse cx="100" cy="118" rx="60" ry="62" fill="url(#${id}-body)"/>` +
    highlight +
    clock(hands) +
    face +
    front;
  return defs(id, body) + drawShadow(id, shadow) + `<g class="${figureClass}">${figure}</g>` + around;
}
