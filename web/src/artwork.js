// The tree's `icon` and `illustration` nodes, drawn with the artwork's SVG markup. The
// markup sits in a box-less wrapper, so the drawing itself is what the layout sees; the
// same node gives the same markup, so a patch leaves a running motion alone. Each drawing's
// markup is made once and kept: a whole tree drawn again (a new window size, a reconnect)
// hands Preact the very same text, which it does not parse again.
import { h } from 'preact';
import { renderIcon, renderIllustration } from './art/index.js';

const markups = new Map();

function markupOf(key, make) {
  let markup = markups.get(key);
  if (markup === undefined) {
    markup = make();
    markups.set(key, markup);
  }
  return markup;
}

function joinClasses(...names) {
  return names.filter((name) => typeof name === 'string' && name !== '').join(' ');
}

// The drawing names itself (or hides itself) for assistive technology; a role or name left
// on the wrapper would add a second, nameless image around it.
function wrapper(kind, name, props, key, markup) {
  const { 'aria-label': _label, 'aria-hidden': _hidden, role: _role, style: _style, ...rest } = props;
  return h('span', {
    ...rest,
    key,
    class: joinClasses('art-slot', props.class),
    [`data-${kind}`]: name,
    dangerouslySetInnerHTML: { __html: markup },
  });
}

// `props` are the node's attributes already converted for Preact; `attrs` the tree's own.
export function iconNode(attrs, props, key) {
  const name = String(attrs.name ?? '');
  const markup = markupOf(JSON.stringify(['icon', name, attrs.size]), () => renderIcon(name, attrs.size));
  return wrapper('icon', name, props, key, markup);
}

export function illustrationNode(attrs, props, key) {
  const name = String(attrs.name ?? '');
  const label = typeof attrs['aria-label'] === 'string' ? attrs['aria-label'] : '';
  const markup = markupOf(JSON.stringify(['illustration', name, attrs.size, label]), () =>
    renderIllustration(name, attrs.size, label),
  );
  return wrapper('illustration', name, props, key, markup);
}
