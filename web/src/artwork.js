// Icons and illustrations are named in the tree and drawn by the page. Until the
// artwork lands each one is a labelled box of its real size, so that layout, sizes and
// accessible names can already be checked.
import { h } from 'preact';

// Drawn size of each icon when the tree gives none.
const iconSizes = {
  minimize: 18,
  close: 18,
  back: 18,
  globe: 20,
  settings: 20,
  hours: 20,
  cup: 20,
  stop: 14,
  play: 14,
  check: 14,
  offline: 16,
  sync: 16,
  swap: 64,
};

// Icons are decoration beside a named control, except this one, which stands alone.
const meaningfulIcons = {
  swap: 'Two sources to reconcile',
};

const illustrationNames = {
  waving: 'Zelk waving hello',
  typing: 'Zelk typing on a laptop',
  coffee: 'Zelk relaxing with a cup of coffee',
  resting: 'Zelk getting ready to rest',
  'offline-typing': 'Zelk typing on a laptop while offline',
};

function pixels(value, fallback) {
  const n = Number.parseFloat(value);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

function joinClasses(...names) {
  return names.filter((name) => typeof name === 'string' && name !== '').join(' ');
}

// `props` are the node's other attributes, already converted; `name` and `size` are read
// from the tree's attributes.
export function iconNode(attrs, props, key) {
  const name = String(attrs.name ?? '');
  const size = pixels(attrs.size, iconSizes[name] ?? 16);
  const label = meaningfulIcons[name];
  const accessibility = label
    ? { role: 'img', 'aria-label': props['aria-label'] ?? label }
    : { 'aria-hidden': 'true' };
  return h(
    'span',
    {
      ...props,
      ...accessibility,
      key,
      class: joinClasses('artwork-placeholder', 'artwork-placeholder--icon', `icon--${name}`, props.class),
      'data-icon': name,
      style: { width: `${size}px`, height: `${size}px` },
    },
    name,
  );
}

export function illustrationNode(attrs, props, key) {
  const name = String(attrs.name ?? '');
  const size = pixels(attrs.size, 200);
  return h(
    'span',
    {
      ...props,
      key,
      role: 'img',
      'aria-label': props['aria-label'] ?? illustrationNames[name] ?? name,
      class: joinClasses(
        'artwork-placeholder',
        'artwork-placeholder--illustration',
        `illustration--${name}`,
        props.class,
      ),
      'data-illustration': name,
      style: { width: `${size}px`, height: `${size}px` },
    },
    name,
  );
}
