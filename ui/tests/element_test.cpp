/*
 * Checks the element tree that views are built from: its chained builder functions, its comparison
 * and its JSON form. Builders return elements that are nested through `add`, and `toJson` turns
 * the finished tree into text, which the tests mostly parse again so that they compare content and
 * not layout. The equality tested here is what view tests rely on to tell two renderings apart.
 */
#include "ui/element.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "ui/element_json.h"

namespace zelk::ui {
namespace {

Element startButton(bool busy) {
  // The button helper supplies the "button" type itself, and `label` becomes the aria-label
  // attribute, as the expected JSON below shows.
  return button("btn btn--primary", "onStart")
      .label("Start Work")
      .disabled(busy)
      .add(el("icon").attr("name", "play").attr("size", "14"), span("", "Start Work"));
}

TEST(ElementJson, CarriesTagAttributesChildrenAndHandlers) {
  boost::json::value expected = boost::json::parse(R"({
    "tag":"button",
    "attrs":{"aria-label":"Start Work","class":"btn btn--primary","disabled":true,"type":"button"},
    "children":[
      {"tag":"icon","attrs":{"name":"play","size":"14"}},
      {"tag":"span","text":"Start Work"}
    ],
    "on":{"click":"onStart"}
  })");
  // Comparing parsed values leaves the order of object members out of the check, while the order
  // of the children still counts.
  EXPECT_EQ(boost::json::parse(toJson(startButton(true))), expected);
}

TEST(ElementJson, LeavesOutEmptyMembersAndKeepsKeysAndFalseFlags) {
  // The empty class leaves no attribute behind, but a flag set to false is kept: "hidden":false is
  // a statement, not an absence.
  Element item = textEl("li", "", "Start Work").setKey("e1").flag("hidden", false);
  EXPECT_EQ(boost::json::parse(toJson(item)),
            boost::json::parse(R"({"tag":"li","attrs":{"hidden":false},
                                                     "text":"Start Work","key":"e1"})"));
  // Compared as raw text, to show that no empty attrs, children or on members are written.
  EXPECT_EQ(toJson(el("div")), R"({"tag":"div"})");
}

TEST(ElementJson, EscapesTextThatLooksLikeMarkupOrJson) {
  // The NUL is appended on its own because a std::string built from a literal stops at the first
  // NUL. The comparison below then also covers the length.
  const std::string text = std::string("Bad \"quote\" <b>\\ \u00b7 tab\t line\n bell\a nul") + '\0';
  Element line = para("error-line", text).attr("title", "a\x1f\"b");
  boost::json::value parsed = boost::json::parse(toJson(line));
  EXPECT_EQ(parsed.at("text").as_string(), text);
  EXPECT_EQ(parsed.at("attrs").at("title").as_string(), "a\x1f\"b");
}

TEST(ElementEquality, ComparesTheWholeTree) {
  EXPECT_EQ(startButton(false), startButton(false));
  EXPECT_NE(startButton(false), startButton(true));

  Element a = div("sheet").add(span("timer", "00:00:01"));
  Element b = div("sheet").add(span("timer", "00:00:02"));
  EXPECT_NE(a, b);
  // Same tag, class and child as `a`; only the handler, and in the next line the key, makes the
  // difference.
  EXPECT_NE(a, div("sheet").add(span("timer", "00:00:01")).handle("click", "onX"));
  EXPECT_NE(a, div("sheet").add(span("timer", "00:00:01")).setKey("k"));
}

TEST(ElementBuilder, SkipsAbsentOptionalChildrenAndFlattensLists) {
  std::vector<Element> rows{textEl("li", "", "one"), textEl("li", "", "two")};
  // A false `when` adds nothing, not even an empty placeholder, and the vector's elements become
  // direct children: 0 + 2 + 1 gives three.
  Element list = el("ul").add(when(false, span("", "never")), rows, when(true, span("", "end")));
  ASSERT_EQ(list.children.size(), 3u);
  EXPECT_EQ(*list.children[0].text, "one");
  EXPECT_EQ(*list.children[2].text, "end");
}

TEST(ElementBuilder, LaterSettingOfAnAttributeReplacesTheEarlierOne) {
  Element b = button("btn", "onA").disabled(true).disabled(false).onClick("onB");
  // The second `disabled` call wins, and the click handler given to `button` is likewise replaced,
  // not joined by a second one.
  EXPECT_FALSE(b.hasFlag("disabled"));
  EXPECT_EQ(b.on.at("click"), "onB");
  EXPECT_EQ(*b.attrText("type"), "button");
  // Class names are matched as whole words between spaces, so leading and doubled spaces do no
  // harm.
  EXPECT_TRUE(el("p", " btn  btn--dark ").hasClass("btn--dark"));
}

}  // namespace
}  // namespace zelk::ui
