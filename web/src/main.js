// The page: draws what the engine renders, reports what the user does, and carries out
// the few page-level requests of the engine (title, tray hooks, notifications, links,
// closing).
import './fonts.css';
import './styles/index.css';
import './art/art.css';
import './page.css';

import {keepTabInside} from './focus_cycle.js';
import {hasHostLink, openHostLink} from './host_link.js';
import {createPatcher} from './patcher.js';
import {openSocketLink, queryWithoutKey} from './socket_link.js';

const openableSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

function notificationPermission() {
  return typeof Notification === 'undefined' ? 'denied' : Notification.permission;
}

function prefersReducedMotion() {
  return window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
}

function openUrl(url) {
  let parsed;
  try {
    parsed = new URL(String(url));
  } catch {
    return;
  }
  if (!openableSchemes.has(parsed.protocol)) return;
  window.open(parsed.href, '_blank', 'noopener,noreferrer');
}

// Both typefaces, fetched with the page rather than when the first tree asks for them, so
// that the first frame the engine's tree draws is already in them. A face that cannot be had
// holds nothing up for long: the fallback faces draw then.
const typefaces = ['400 1em "Plus Jakarta Sans Variable"', '700 1em "Fraunces"'];
const typefaceWaitMs = 1000;

function typefacesLoaded() {
  if (!document.fonts?.load) return Promise.resolve();
  const loaded = Promise.all(typefaces.map((face) => document.fonts.load(face).catch(() => [])));
  const late = new Promise((resolve) => setTimeout(resolve, typefaceWaitMs));
  return Promise.race([loaded, late]);
}

function start() {
  const fonts = typefacesLoaded();
  const root = document.getElementById('app');
  let link = null;
  const patcher = createPatcher(root, (message) => link.send(message));
  keepTabInside(root);

  const handlers = {
    render: (m) => patcher.render(m.tree, m.size),
    patch: (m) => patcher.patch(m.changes),
    title: (m) => {
      document.title = String(m.text ?? '');
    },
    tray: (m) => {
      window.__tray = m.items;
    },
    notify: (m) => {
      if (notificationPermission() !== 'granted') return;
      new Notification(String(m.title ?? ''), { body: String(m.body ?? '') });
    },
    openUrl: (m) => openUrl(m.url),
    close: () => {
      link.close();
      window.close();
    },
  };

  // The engine retries the service at once when the network comes back.
  window.addEventListener('online', () => link.send({ type: 'online' }));
  // Motions pause while nobody can see them, and the engine stops drawing.
  const markHidden = () => document.documentElement.classList.toggle('is-hidden', document.hidden);
  document.addEventListener('visibilitychange', () => {
    markHidden();
    link.send({ type: 'visibility', hidden: document.hidden });
  });
  markHidden();

  window.__tray = [];
  window.__trayClick = (id) => link.send({ type: 'trayClick', id: String(id) });

  const openLink = hasHostLink() ? openHostLink : openSocketLink;
  link = openLink({
    // The engine answers the hello with the whole tree.
    onOpen: () =>
      fonts.then(() =>
        link.send({
          type: 'hello',
          query: queryWithoutKey(location.search),
          notificationPermission: notificationPermission(),
          reducedMotion: prefersReducedMotion(),
          hidden: document.hidden,
        }),
      ),
    onMessage: (message) => {
      if (Object.hasOwn(handlers, message.type)) handlers[message.type](message);
    },
    onStateChange: (state) => {
      document.documentElement.dataset.link = state;
    },
  });
}

start();
