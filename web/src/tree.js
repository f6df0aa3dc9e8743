// Turns the engine's element trees into Preact's virtual nodes. The page adds nothing of
// its own: every tag, attribute, text and binding comes from the tree.
//
// A tree node that a patch left alone is the same object as before, and so gets the same
// virtual node back: Preact skips an unchanged node without looking inside, so a tick that
// changes one text costs that one node, not the whole tree.
import { h } from 'preact';
import { iconNode, illustrationNode } from './artwork.js';
import { showOwnText } from './own_text.js';

// Names Preact would treat as something other than an attribute.
const reserved = new Set(['key', 'ref', 'children', 'dangerouslySetInnerHTML']);

function isToggle(tag, attrs) {
  return tag === 'input' && (attrs.type === 'checkbox' || attrs.type === 'radio');
}

// What the page keeps on the element itself once Preact has placed it: its own text and,
// on a toggle, the engine's word, so that a click the engine did not follow is put back
// after the next message (see patcher.js).
function keepOnElement(text, checked) {
  return (el) => {
    if (!el) return;
    showOwnText(el, text);
    if (checked !== undefined) el.zelkChecked = checked;
  };
}

function attributeProps(tag, attrs) {
  const props = {};
  for (const [name, value] of Object.entries(attrs)) {
    // Listeners only ever come from the tree's `on` bindings.
    if (reserved.has(name) || /^on/i.test(name)) continue;
    if (value === false || value === null || value === undefined) continue;
    props[name] = value;
  }
  // The engine is the authority on a toggle: the box shows what it says, not the last click.
  if (isToggle(tag, attrs)) props.checked = attrs.checked !== undefined && attrs.checked !== false;
  return props;
}

// `listen(eventName, handlerName)` gives the DOM listener for one binding. `made` keeps the
// virtual node of each tree node already turned.
export function createTreeTurner(listen) {
  const made = new WeakMap();

  function toVNode(node) {
    if (node === null || node === undefined) return null;
    if (typeof node === 'string' || typeof node === 'number') return String(node);
    const known = made.get(node);
    if (known) return known;
    const vnode = freshVNode(node);
    made.set(node, vnode);
    return vnode;
  }

  function freshVNode(node) {
    const tag = String(node.tag ?? 'div');
    const attrs = node.attrs ?? {};
    const props = attributeProps(tag, attrs);
    for (const [eventName, handlerName] of Object.entries(node.on ?? {})) {
      props[`on${eventName}`] = listen(eventName, String(handlerName));
    }
    const key = node.key ?? undefined;

    if (tag === 'icon') return iconNode(attrs, props, key);
    if (tag === 'illustration') return illustrationNode(attrs, props, key);

    const text = node.text === undefined || node.text === null ? null : String(node.text);
    const ref = keepOnElement(text, props.checked);
    const children = (node.children ?? []).map(toVNode);
    return h(tag, { ...props, key, ref }, ...children);
  }

  return toVNode;
}

// The tree with one patch change applied: the nodes on the path to the change are new
// objects, every other node stays the one it was. A change whose path does not fit the tree
// gives null (the page then waits for a whole tree).
export function applyChange(tree, change) {
  const at = Array.isArray(change?.at) ? change.at : null;
  if (!at || !tree || typeof tree !== 'object') return null;
  const replaced = (node, depth) => {
    if (depth === at.length) return changed(node, change);
    const index = at[depth];
    const children = node.children;
    if (!Array.isArray(children) || !Number.isInteger(index) || index < 0 || index >= children.length) return null;
    const child = replaced(children[index], depth + 1);
    if (child === null) return null;
    const copy = children.slice();
    copy[index] = child;
    return { ...node, children: copy };
  };
  return replaced(tree, 0);
}

function changed(node, change) {
  if (Object.hasOwn(change, 'node')) return change.node && typeof change.node === 'object' ? change.node : null;
  if (!node || typeof node !== 'object') return null;
  if (Object.hasOwn(change, 'text')) return { ...node, text: change.text };
  if (Object.hasOwn(change, 'attrs')) return { ...node, attrs: change.attrs ?? {}, on: change.on ?? {} };
  return null;
}
