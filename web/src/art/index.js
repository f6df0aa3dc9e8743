// The artwork the page draws for the tree's `icon` and `illustration` nodes, as inline SVG
// markup: no request leaves the page, and the motions in motion.css reach the drawing's
// parts. The markup depends only on its arguments, so a patch that draws the same node again
// hands the patcher the same text and running motions are left alone.
import { icons } from './icons.js';
import coffee from './illustrations/coffee.js';
import resting from './illustrations/resting.js';
import { offlineTyping, typing } from './illustrations/typing.js';
import waving from './illustrations/waving.js';

const illustrations = { waving, typing, coffee, resting, 'offline-typing': offlineTyping };

// The drawing's own box; the view's size scales it.
const illustrationBox = 200;

export const iconNames = Object.keys(icons);
export const illustrationNames = Object.keys(illustrations);

// The accessible name of each illustration.
export function illustrationLabel(name) {
  return Object.hasOwn(illustrations, name) ? illustrations[name].label : '';
}

// The size an icon is drawn at when the tree gives none.
export function iconSize(name) {
  return Object.hasOwn(icons, name) ? icons[name].size : 16;
}

function pixels(value, fallback) {
  const n = Number.parseFloat(value);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

function escapeAttr(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function accessibility(label) {
  return label ? `role="img" aria-label="${escapeAttr(label)}"` : 'aria-hidden="true"';
}

// An icon `size` pixels square (its own size when none is given). Unknown names draw an
// empty box of that size, so the layout holds.
export function renderIcon(name, size) {
  const icon = Object.hasOwn(icons, name) ? icons[name] : null;
  const px = pixels(size, iconSize(name));
  const box = icon ? icon.box : 24;
  const kind = icon ? ` art-icon--${name}` : '';
  return (
    `<svg class="art art-icon${kind}" viewBox="0 0 ${box} ${box}" width="${px}" height="${px}" ` +
    `${icon ? icon.attrs : 'fill="none"'} ${accessibility(icon?.label)} focusable="false">` +
    `${icon ? icon.body : ''}</svg>`
  );
}

// An illustration `size` pixels square (200 when none is given), named `label` for
// assistive technology (its own name when none is given). Parts of the drawing reach outside
// the square and are not clipped; they take no room in the layout.
export function renderIllustration(name, size, label) {
  const art = Object.hasOwn(illustrations, name) ? illustrations[name] : null;
  const px = pixels(size, illustrationBox);
  const kind = art ? ` art-illustration--${name}` : '';
  return (
    `<svg class="art art-illustration${kind}" viewBox="0 0 ${illustrationBox} ${illustrationBox}" ` +
    `width="${px}" height="${px}" overflow="visible" ${accessibility(label || art?.label || name)} ` +
    `focusable="false">${art ? art.draw(`zelk-art-${name}`) : ''}</svg>`
  );
}
