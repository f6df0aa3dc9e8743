// Applies what the engine sends to the DOM: a whole tree (`render`), or the changes since
// the last one (`patch`, see tree.js). Preact keeps the DOM nodes that stay, so focus and
// caret normally survive on their own; on top of that the entry the user is typing into is
// never overwritten by a tree that has not caught up with the typing yet.
import { render } from 'preact';
import { applyChange, createTreeTurner } from './tree.js';
import { eventMessage, suppressDefault } from './events.js';

function isTextEntry(el) {
  if (el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file'].includes(el.type);
}

function snapshotFocus(root) {
  const el = document.activeElement;
  if (!el || el === document.body || !root.contains(el)) return null;
  const snapshot = { el, id: el.id, name: el.getAttribute('name'), tag: el.tagName };
  if (isTextEntry(el) || el instanceof HTMLSelectElement) snapshot.value = el.value;
  if (isTextEntry(el)) {
    try {
      snapshot.selection = [el.selectionStart, el.selectionEnd, el.selectionDirection];
    } catch {
      // Some entry types (email, number) have no selection to keep.
    }
  }
  return snapshot;
}

function findReplacement(root, snapshot) {
  if (snapshot.el.isConnected && root.contains(snapshot.el)) return snapshot.el;
  if (snapshot.id) return root.querySelector(`#${CSS.escape(snapshot.id)}`);
  if (snapshot.name) return root.querySelector(`${snapshot.tag}[name="${CSS.escape(snapshot.name)}"]`);
  return null;
}

// An element that comes with `autofocus` takes the focus once, when it first appears and
// nothing else in the page has it: the sign-in view's Email field, say. A later patch never
// takes the focus back from where the user moved it.
function focusNewcomers(root, focused) {
  for (const el of root.querySelectorAll('[autofocus]')) {
    if (focused.has(el)) continue;
    focused.add(el);
    const active = document.activeElement;
    if (!active || active === document.body || !root.contains(active))
      el.focus({preventScroll: true});
  }
}

function restoreFocus(root, snapshot) {
  if (!snapshot) return;
  const el = findReplacement(root, snapshot);
  if (!el) return;
  if (snapshot.value !== undefined && el.value !== snapshot.value) el.value = snapshot.value;
  if (document.activeElement !== el) el.focus({ preventScroll: true });
  const selection = snapshot.selection;
  if (selection && selection[0] !== null && (el.selectionStart !== selection[0] || el.selectionEnd !== selection[1])) {
    try {
      el.setSelectionRange(selection[0], selection[1], selection[2] ?? 'none');
    } catch {
      // The entry changed to a type without a selection.
    }
  }
}

// A toggle the user clicked shows the engine's value again unless the engine followed the
// click: an unchanged node is not drawn again, so the box would keep the click.
function restoreToggles(root) {
  for (const box of root.querySelectorAll('input[type="checkbox"], input[type="radio"]')) {
    if (box.zelkChecked !== undefined && box.checked !== box.zelkChecked) box.checked = box.zelkChecked;
  }
}

export function createPatcher(root, send) {
  const listen = (eventName, handler) => (event) => {
    suppressDefault(event);
    send(eventMessage(event, handler));
  };
  const toVNode = createTreeTurner(listen);
  const autofocused = new WeakSet();
  let tree = null;

  function draw() {
    const focus = snapshotFocus(root);
    render(toVNode(tree), root);
    restoreFocus(root, focus);
    focusNewcomers(root, autofocused);
    restoreToggles(root);
  }

  return {
    render(nextTree, size) {
      if (size && Number.isFinite(size.width) && Number.isFinite(size.height)) {
        root.style.setProperty('--zelk-width', `${size.width}px`);
        root.style.setProperty('--zelk-height', `${size.height}px`);
      }
      tree = nextTree;
      draw();
    },
    // A page that has no tree yet, or one the changes do not fit, keeps what it has; the
    // engine sends the whole tree to every page that says hello.
    patch(changes) {
      if (!Array.isArray(changes) || tree === null) return;
      let next = tree;
      for (const change of changes) {
        next = applyChange(next, change);
        if (next === null) return;
      }
      tree = next;
      draw();
    },
  };
}
