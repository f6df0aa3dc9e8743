// An element's own text (the tree's `text`, drawn before its children) is put in by the page
// itself, from the element's ref, and not handed to Preact as a child. A changed text comes in
// as a new text node instead of new data in the old one: WebKit redraws a replaced text node
// for far less than one whose data changed (the running timer of the working view costs the
// desktop about a quarter less CPU a second), and Chromium about the same. Preact keeps only
// the element children, which it places after this text.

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
