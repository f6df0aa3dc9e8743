#pragma once

// The changes that turn one element tree into the next, so that a tick that only moves a
// timer on sends that one text and the page patches that one node. A node is named by its
// path, the child indexes from the root.
//
// Per node, the smallest of: its text changed; its attributes or bindings changed (the
// children are compared further); or it is replaced whole, when its tag, key or number of
// children changed.

#include <cstdint>
#include <vector>

#include "ui/element.h"

namespace zelk::ui {

struct TreeChange {
  enum class Kind { Text, Props, Node };
  Kind kind;
  std::vector<std::uint32_t> path;
  const Element* node;  // in the new tree; valid as long as it is
};

// Parents come before their children. Empty when the trees are equal.
std::vector<TreeChange> diffTrees(const Element& before, const Element& after);

}  // namespace zelk::ui
