// Tab and Shift+Tab go round the window's controls. The page is the whole window: focus
// that left it would land on the web view itself, a stop where nothing shows the focus.
const candidates =
    'button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
    'textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

// The controls Tab stops at, in order. A group of radio buttons is one stop: its checked
// button, or its first when none is.
function stops(root) {
  const groups = new Set();
  const found = [];
  for (const el of root.querySelectorAll(candidates)) {
    if (el.getClientRects().length === 0) continue;
    if (el instanceof HTMLInputElement && el.type === 'radio' && el.name) {
      if (groups.has(el.name)) continue;
      groups.add(el.name);
      const group =
          [...root.querySelectorAll(`input[type="radio"][name="${CSS.escape(el.name)}"]`)];
      found.push(group.find((radio) => radio.checked) ?? el);
      continue;
    }
    found.push(el);
  }
  return found;
}

function sameStop(a, b) {
  if (a === b) return true;
  return a instanceof HTMLInputElement && a.type === 'radio' && b instanceof HTMLInputElement &&
      b.type === 'radio' && a.name !== '' && a.name === b.name;
}

export function keepTabInside(root) {
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const all = stops(root);
    if (all.length === 0) return;
    const active = document.activeElement;
    const first = all[0];
    const last = all[all.length - 1];
    let next = null;
    if (!active || !root.contains(active))
      next = event.shiftKey ? last : first;
    else if (!event.shiftKey && sameStop(active, last))
      next = first;
    else if (event.shiftKey && sameStop(active, first))
      next = last;
    if (!next) return;
    event.preventDefault();
    next.focus();
  });
}
