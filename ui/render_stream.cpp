/*
 * Turns successive element trees into the JSON messages a page needs to follow them. update keeps
 * the last tree and size, sends a full render when it has no tree or the size differs, and
 * otherwise sends only the differences. Patches therefore build on one another, and update must be
 * called in the order the messages are delivered.
 */
#include "ui/render_stream.h"

#include "ui/element_json.h"
#include "ui/tree_diff.h"

namespace zelk::ui {
namespace {

void writeSize(std::string& out, WindowSize size) {
  out += R"({"width":)" + std::to_string(size.width) + R"(,"height":)" +
         std::to_string(size.height) + "}";
}

std::string renderMessage(const Element& tree, WindowSize size) {
  std::string out;
  out.reserve(4096);
  out += R"({"type":"render","tree":)";
  writeJson(out, tree);
  out += R"(,"size":)";
  writeSize(out, size);
  out += '}';
  return out;
}

void writeChange(std::string& out, const TreeChange& change) {
  out += R"({"at":[)";
  for (std::size_t i = 0; i < change.path.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(change.path[i]);
  }
  out += ']';
  const Element& node = *change.node;
  switch (change.kind) {
    case TreeChange::Kind::Text:
      out += R"(,"text":)";
      // A node without text is written as null, which keeps it distinct from one whose text is
      // empty.
      if (node.text)
        writeJsonString(out, *node.text);
      else
        out += "null";
      break;
    case TreeChange::Kind::Props:
      out += R"(,"attrs":)";
      writeAttrs(out, node);
      out += R"(,"on":)";
      writeBindings(out, node);
      break;
    case TreeChange::Kind::Node:
      out += R"(,"node":)";
      writeJson(out, node);
      break;
  }
  out += '}';
}

}  // namespace

std::optional<std::string> RenderStream::update(Element tree, WindowSize size) {
  // A patch has no place for the size, so a new size needs a full render even if the tree is the
  // same.
  if (!tree_ || size_ != size) {
    std::string message = renderMessage(tree, size);
    tree_ = std::move(tree);
    size_ = size;
    return message;
  }
  const std::vector<TreeChange> changes = diffTrees(*tree_, tree);
  if (changes.empty()) return std::nullopt;
  std::string out = R"({"type":"patch","changes":[)";
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) out += ',';
    writeChange(out, changes[i]);
  }
  out += "]}";
  tree_ = std::move(tree);  // the changes point into the tree; it moves only once they are written
  return out;
}

void RenderStream::reset() {
  // With no tree stored, the next update sends everything again.
  tree_.reset();
  size_.reset();
}

}  // namespace zelk::ui
