// An element's own text (the tree's `text`, drawn before its children) is put in by the page
// itself, from the element's ref, and not handed to Preact as a child. A changed text comes in
// as a new text node instead of new data in the old one: after a text node's data changes,
// WebKit keeps its display link ticking, with a message to and from the web process, for some
// 20 frames; a new node it simply draws once. For the working view's running timer that is
// about a quarter less CPU a second on the desktop; Chromium costs the same either way.
// Preact keeps only the element children, which it places after this text.

const shownText = Symbol('zelk own text');

// `text` is a string, or null for an element without text of its own.
export function showOwnText(el, text) {
  const shown = el[shownText]?.parentNode === el ? el[shownText] : null;
  if (text === null) {
    shown?.remove();
    el[shownText] = undefined;
    return;
  }
  if (shown?.data === text) return;
  const fresh = document.createTextNode(text);
  if (shown) shown.replaceWith(fresh);
  else el.insertBefore(fresh, el.firstChild);
  el[shownText] = fresh;
}
