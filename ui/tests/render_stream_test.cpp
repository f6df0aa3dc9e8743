/*
 * Checks that a tree of elements can reach the page as one whole render followed by small patches.
 * dayTree builds trees that differ in chosen spots, diffTrees is held against expected kinds and
 * paths, and RenderStream is fed one tree after another while applyPatch keeps a JSON copy as the
 * page would. After each patch the copy must equal the JSON of the new tree. Order matters, since
 * a patch only makes sense on top of the tree sent before it.
 */
#include "ui/render_stream.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "ui/element_json.h"
#include "ui/tree_diff.h"

namespace zelk::ui {
namespace {

namespace json = boost::json;

// The expected paths below rest on this child order: icon 0, sheet 1, list 2, and inside the sheet
// label 0, timer 1, button 2. So {1, 1} is the timer and {1, 2} the button.
Element dayTree(const std::string& timer, bool busy = false, int rows = 1) {
  Element list = el("ul", "list");
  for (int i = 0; i < rows; ++i) list.add(textEl("li", "", "row " + std::to_string(i)));
  return div("scene").add(
      el("icon").attr("name", "hours"),
      div("sheet").add(span("label", "Working for"), span("timer", timer),
                       button("btn", "onEnd").disabled(busy).setText("End Work")),
      std::move(list));
}

// Applies a patch message the way the page does, on the JSON form of the tree.
json::value applyPatch(json::value tree, const json::value& message) {
  for (const auto& change : message.at("changes").as_array()) {
    // An empty path leaves the pointer at the root, so a node change there replaces the whole
    // tree.
    json::value* node = &tree;
    for (const auto& index : change.at("at").as_array())
      node = &node->as_object().at("children").as_array().at(index.as_int64());
    const auto& c = change.as_object();
    if (c.contains("node")) {
      *node = c.at("node");
    } else if (c.contains("text")) {
      // Null means the element has no text at all, which differs from an empty string, so the key
      // goes.
      if (c.at("text").is_null())
        node->as_object().erase("text");
      else
        node->as_object()["text"] = c.at("text");
    } else {
      for (const char* name : {"attrs", "on"}) {
        if (c.at(name).as_object().empty())
          node->as_object().erase(name);
        else
          node->as_object()[name] = c.at(name);
      }
    }
  }
  return tree;
}

TEST(TreeDiff, NamesTheSmallestChangeOfEachNode) {
  const Element before = dayTree("01:00:00");
  struct Case {
    const char* name;
    Element after;
    std::vector<std::pair<TreeChange::Kind, std::vector<std::uint32_t>>> expected;
  };
  // A longer list is expected as one replacement of the list at {2}, not as an added row.
  const std::vector<Case> cases{
      {"equal trees", dayTree("01:00:00"), {}},
      {"the timer's text", dayTree("01:00:01"), {{TreeChange::Kind::Text, {1, 1}}}},
      {"a flag", dayTree("01:00:00", true), {{TreeChange::Kind::Props, {1, 2}}}},
      {"a list that grew", dayTree("01:00:00", false, 2), {{TreeChange::Kind::Node, {2}}}},
      {"text and flag together",
       dayTree("01:00:01", true),
       {{TreeChange::Kind::Text, {1, 1}}, {TreeChange::Kind::Props, {1, 2}}}},
      {"another root", div("other"), {{TreeChange::Kind::Node, {}}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<TreeChange::Kind, std::vector<std::uint32_t>>> got;
    for (const auto& change : diffTrees(before, c.after))
      got.emplace_back(change.kind, change.path);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(RenderStream, SendsTheWholeTreeFirstThenOnlyWhatChanged) {
  RenderStream stream;
  auto first = stream.update(dayTree("01:00:00"), {340, 430});
  ASSERT_TRUE(first);
  json::value page = json::parse(*first);
  EXPECT_EQ(page.at("type"), "render");
  EXPECT_EQ(page.at("size"), json::parse(R"({"width":340,"height":430})"));
  json::value tree = page.at("tree");

  EXPECT_FALSE(stream.update(dayTree("01:00:00"), {340, 430})) << "nothing new, nothing sent";

  auto tick = stream.update(dayTree("01:00:01"), {340, 430});
  ASSERT_TRUE(tick);
  EXPECT_EQ(json::parse(*tick),
            json::parse(R"({"type":"patch","changes":[{"at":[1,1],"text":"01:00:01"}]})"));

  // Every kind of change, applied as the page applies them, gives the tree sent whole.
  for (const Element& next : {dayTree("01:00:02", true, 3), dayTree("01:00:02", false, 3),
                              dayTree("01:00:03", true, 0)}) {
    // Each patch starts from the tree of the round before: the first alters text, flag and row
    // count, the second only the flag.
    auto patch = stream.update(next, {340, 430});
    ASSERT_TRUE(patch);
    tree = applyPatch(tree, json::parse(*patch));
    EXPECT_EQ(tree, json::parse(toJson(next)));
  }
  Element untexted = dayTree("01:00:03", true, 0);
  // Differs from the last tree sent only in the missing timer text, which leads to the null branch
  // of applyPatch.
  untexted.children[1].children[1].text.reset();
  tree = applyPatch(tree, json::parse(*stream.update(untexted, {340, 430})));
  EXPECT_EQ(tree, json::parse(toJson(untexted)));
}

TEST(RenderStream, SendsTheWholeTreeAgainAtANewSizeOrAfterAReset) {
  RenderStream stream;
  stream.update(dayTree("01:00:00"), {340, 430});
  // The tree is the same, so the size alone must bring a whole render.
  EXPECT_EQ(json::parse(*stream.update(dayTree("01:00:00"), {380, 680})).at("type"), "render");
  stream.reset();
  EXPECT_FALSE(stream.tree());
  EXPECT_EQ(json::parse(*stream.update(dayTree("01:00:00"), {380, 680})).at("type"), "render");
}

}  // namespace
}  // namespace zelk::ui
