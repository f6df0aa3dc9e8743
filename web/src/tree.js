// Turns the engine's element trees into Preact's virtual nodes. The page adds nothing of
// its own: every tag, attribute, text and binding comes from the tree.
import { h } from 'preact';
import { iconNode, illustrationNode } from './artwork.js';

// Names Preact would treat as something other than an attribute.
const reserved = new Set(['key', 'ref', 'children', 'dangerouslySetInnerHTML']);

function isToggle(tag, attrs) {
  return tag === 'input' && (attrs.type === 'checkbox' || attrs.type === 'radio');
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

// `listen(eventName, handlerName)` gives the DOM listener for one binding.
export function toVNode(node, listen) {
  if (node === null || node === undefined) return null;
  if (typeof node === 'string' || typeof node === 'number') return String(node);
  const tag = String(node.tag ?? 'div');
  const attrs = node.attrs ?? {};
  const props = attributeProps(tag, attrs);
  for (const [eventName, handlerName] of Object.entries(node.on ?? {})) {
    props[`on${eventName}`] = listen(eventName, String(handlerName));
  }
  const key = node.key ?? undefined;

  if (tag === 'icon') return iconNode(attrs, props, key);
  if (tag === 'illustration') return illustrationNode(attrs, props, key);

  const children = [];
  if (node.text !== undefined && node.text !== null) children.push(String(node.text));
  for (const child of node.children ?? []) children.push(toVNode(child, listen));
  return h(tag, { ...props, key }, ...children);
}
