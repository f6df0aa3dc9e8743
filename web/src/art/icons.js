// The icon set. Stroke icons are drawn in a 24 x 24 box with round caps and joins in the
// current text colour, so a button's ink colours them; the few with a fixed colour say so.
// Every icon is decoration beside a named control and hidden from assistive technology,
// except swap, which stands alone in the conflict badge and so carries its own name.

const stroke = (width, paths, colour = 'currentColor') => ({
  box: 24,
  attrs: `fill="none" stroke="${colour}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"`,
  body: paths,
});

export const icons = {
  minimize: {size: 18, ...stroke(2.6, '<path d="M5.5 16.5h13"/>')},
  close: {size: 18, ...stroke(2.6, '<path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/>')},
  back: {size: 18, ...stroke(2.6, '<path d="M14.5 5.5 8 12l6.5 6.5"/>')},
  globe: {
    size: 20,
    ...stroke(
        2,
        '<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/><ellipse cx="12" cy="12" rx="4" ry="9"/>'),
  },
  // A cog of eight teeth round a hub: rays round a circle would read as a sun.
  settings: {
    size: 20,
    ...stroke(
        2,
        '<path d="M10.5 2.52h3l.43 2.75a7 7 0 0 1 1.46.61l2.25-1.65 2.13 2.13-1.65 2.25a7 7 0 0 1 .61 1.46' +
            'l2.75.43v3l-2.75.43a7 7 0 0 1-.61 1.46l1.65 2.25-2.13 2.13-2.25-1.65a7 7 0 0 1-1.46.61' +
            'l-.43 2.75h-3l-.43-2.75a7 7 0 0 1-1.46-.61l-2.25 1.65-2.13-2.13 1.65-2.25a7 7 0 0 1-.61-1.46' +
            'l-2.75-.43v-3l2.75-.43a7 7 0 0 1 .61-1.46L4.23 6.36l2.13-2.13 2.25 1.65a7 7 0 0 1 1.46-.61z"/>' +
            '<circle cx="12" cy="12" r="3"/>',
        ),
  },
  hours: {size: 20, ...stroke(2, '<circle cx="12" cy="12" r="9"/><path d="M12 6.5V12l3.9 2.25"/>')},
  cup: {
    size: 20,
    ...stroke(
        2.2,
        '<path d="M4.5 10h11v4a5 5 0 0 1-5 5h-1a5 5 0 0 1-5-5z"/>' +
            '<path d="M15.5 11.25h1.25a2.6 2.6 0 0 1 0 5.2H15.5"/><path d="M8 3.75v2.5M12 3.75v2.5"/>',
        ),
  },
  stop: {
    size: 14,
    box: 24,
    attrs: 'fill="#FFC72C"',
    body: '<rect x="5.5" y="5.5" width="13" height="13" rx="3"/>'
  },
  // The small stroke in the fill colour rounds the triangle's corners.
  play: {
    size: 14,
    box: 24,
    attrs: 'fill="#FFC72C" stroke="#FFC72C" stroke-width="2" stroke-linejoin="round"',
    body: '<path d="M8.5 5.5v13L19 12z"/>',
  },
  check: {size: 14, ...stroke(3, '<path d="M5 12.5 9.5 17 19 7"/>', '#1FA24A')},
  // The arcs and the dot are masked by a band along the strike, so a gap on either side of
  // it keeps the strike readable at 16 px. Every copy carries the same mask under the same
  // id, so whichever one the document finds first draws them all alike.
  offline: {
    size: 16,
    ...stroke(
        2,
        '<defs><mask id="zelk-icon-offline-gap" maskUnits="userSpaceOnUse" x="0" y="0" width="24" height="24">' +
            '<rect width="24" height="24" fill="#fff"/><path d="M3.5 3.5l17 17" stroke="#000" stroke-width="5.6"/>' +
            '</mask></defs>' +
            '<g mask="url(#zelk-icon-offline-gap)">' +
            '<path d="M9.17 15.67a4 4 0 0 1 5.66 0M6.34 12.84a8 8 0 0 1 11.32 0M3.51 10.01a12 12 0 0 1 16.98 0"/>' +
            '<circle cx="12" cy="18.8" r="1.2" fill="currentColor"/></g><path d="M3.5 3.5l17 17"/>',
        ),
  },
  sync: {
    size: 16,
    ...stroke(2.6, '<path d="M20 12a8 8 0 1 1-2.34-5.66"/><path d="M17.3 1.9l.36 4.44-4.44.36"/>'),
  },
  swap: {
    size: 64,
    box: 72,
    label: 'Two sources to reconcile',
    attrs:
        'fill="none" stroke="#10233A" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"',
    body: '<path d="M14 27h44M46 15l12 12"/><path d="M58 45H14M26 57 14 45"/>',
  },
};
