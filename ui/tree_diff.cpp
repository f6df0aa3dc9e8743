/*
 * Walks two element trees in step and lists what changed, each entry pointing at the node in the
 * new tree.
 */
#include "ui/tree_diff.h"

namespace zelk::ui {
namespace {

// One path vector serves the whole recursion; each change copies it as it stands.
void diffNode(const Element& before, const Element& after, std::vector<std::uint32_t>& path,
              std::vector<TreeChange>& changes) {
  if (before.tag != after.tag || before.key != after.key ||
      before.children.size() != after.children.size()) {
    // Going no deeper is required: the loop below indexes both child lists and needs equal sizes.
    changes.push_back({TreeChange::Kind::Node, path, &after});
    return;
  }
  // Attributes and text are tested separately, so one node can give Props and then Text.
  if (before.attrs != after.attrs || before.on != after.on)
    changes.push_back({TreeChange::Kind::Props, path, &after});
  if (before.text != after.text) changes.push_back({TreeChange::Kind::Text, path, &after});
  for (std::uint32_t i = 0; i < after.children.size(); ++i) {
    path.push_back(i);
    diffNode(before.children[i], after.children[i], path, changes);
    path.pop_back();
  }
}

}  // namespace

std::vector<TreeChange> diffTrees(const Element& before, const Element& after) {
  std::vector<TreeChange> changes;
  std::vector<std::uint32_t> path;
  diffNode(before, after, path, changes);
  return changes;
}

}  // namespace zelk::ui
