#pragma once

// What the page is sent of the trees the engine renders. The first tree (and the first after
// reset(), or at a new window size) goes whole:
//   {"type":"render","tree":{...},"size":{"width":340,"height":430}}
// after that only what changed, as a list the page applies in order:
//   {"type":"patch","changes":[{"at":[3,1],"text":"01:02:03"},
//                              {"at":[3,4,0],"attrs":{...},"on":{...}},
//                              {"at":[2],"node":{...}}]}
// and nothing when the tree is the one the page has already.

#include <optional>
#include <string>

#include "ui/element.h"
#include "ui/window_size.h"

namespace zelk::ui {

class RenderStream {
 public:
  // The message that brings the page to this tree, or nothing when it has it already.
  std::optional<std::string> update(Element tree, WindowSize size);
  // The page has drawn nothing (a new page, or one that stopped drawing for a while).
  void reset();

  // The last tree sent, and its size.
  const std::optional<Element>& tree() const { return tree_; }
  const std::optional<WindowSize>& size() const { return size_; }

 private:
  std::optional<Element> tree_;
  std::optional<WindowSize> size_;
};

}  // namespace zelk::ui
