// Typing on a laptop: both hands on the keyboard in turn, brows drawn in, and three dots
// lighting up one after another. The offline variant worries instead and has no dots.
import { arm, bodies, cheeks, line, mascot, openEyes } from '../mascot.js';

const body = bodies.yellow;

// Seen from behind its lid, with the badge on it; the hands rest on the base on either side.
function laptop(badge) {
  return (
    '<rect x="60" y="118" width="80" height="52" rx="7" fill="#EEF2F7" stroke="#C9D3DE" stroke-width="2"/>' +
    '<rect x="44" y="166" width="112" height="10" rx="5" fill="#D5DDE6"/>' +
    badge
  );
}

const tickBadge =
  '<circle cx="100" cy="144" r="11" fill="#4A80AC"/>' +
  '<path d="M94.5 144.5l3.8 3.8 7-7.4" fill="none" stroke="#fff" stroke-width="2.8" stroke-linecap="round" stroke-linejoin="round"/>';
const plainBadge = '<circle cx="100" cy="144" r="11" fill="#34597F"/>';

function dots() {
  return [0, 0.33, 0.66]
    .map((delay, i) => {
      const style = delay ? ` style="animation-delay:${delay}s"` : '';
      return `<circle class="art-dot"${style} cx="${158 + i * 13}" cy="30" r="4.5" fill="#fff"/>`;
    })
    .join('');
}

const hands =
  arm(body, [48, 146], [66, 167], { cls: 'art-type-left', rim: true }) +
  arm(body, [152, 146], [134, 167], { cls: 'art-type-right', rim: true });

function typingPose({ worried }) {
  const brows = worried
    ? line('M73 84 89 78.5M127 84 111 78.5')
    : line('M74 81.5 89 84.5M126 81.5 111 84.5');
  const mouth = worried ? line('M92 113Q100 106.5 108 113', 3) : line('M92 108Q100 115 108 108', 3);
  return {
    body: 'yellow',
    figureClass: 'art-bob art-slow',
    face: brows + openEyes(96, { rx: 6, ry: 7.5 }) + cheeks(body, 109) + mouth,
    front: laptop(worried ? plainBadge : tickBadge) + hands,
  };
}

export const typing = {
  label: 'Zelk typing on a laptop',
  draw: (id) =>
    mascot(id, {
      ...typingPose({ worried: false }),
      shadow: { colour: '#06213B', opacity: 0.45, pulse: 'slow' },
      clock: 'fast',
      around: dots(),
    }),
};

export const offlineTyping = {
  label: 'Zelk typing on a laptop while offline',
  draw: (id) =>
    mascot(id, {
      ...typingPose({ worried: true }),
      shadow: { colour: '#031020', opacity: 0.5, pulse: 'slow' },
      clock: 'turning',
    }),
};

