// What the page reports of a user's action: the handler the tree named, the element's
// value and, inside a form, the values of the form's named entries.

function isInput(el, ...types) {
  return el instanceof HTMLInputElement && types.includes(el.type);
}

function elementValue(el) {
  if (isInput(el, 'checkbox')) return el.checked;
  if (isInput(el, 'radio')) return el.value;
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) {
    return el.value;
  }
  if (el instanceof Element && el.hasAttribute('value')) return el.getAttribute('value');
  return null;
}

function formFields(form) {
  const fields = {};
  for (const el of form.elements) {
    if (!el.name || el instanceof HTMLButtonElement || el instanceof HTMLFieldSetElement) continue;
    if (isInput(el, 'submit', 'button', 'reset', 'image')) continue;
    if (isInput(el, 'checkbox')) fields[el.name] = el.checked;
    else if (isInput(el, 'radio')) {
      if (el.checked) fields[el.name] = el.value;
      else if (!(el.name in fields)) fields[el.name] = null;
    } else fields[el.name] = el.value;
  }
  return fields;
}

export function eventMessage(event, handler) {
  const el = event.currentTarget;
  const form = el instanceof HTMLFormElement ? el : el.closest?.('form');
  const message = { type: 'event', handler, value: elementValue(el) };
  if (form) message.fields = formFields(form);
  return message;
}

// The engine decides what a submit or a bound link does; the browser must not also
// navigate.
export function suppressDefault(event) {
  const el = event.currentTarget;
  if (event.type === 'submit' || (event.type === 'click' && el instanceof HTMLAnchorElement)) {
    event.preventDefault();
  }
}
