/*
 * Renders AwayView values straight into element trees and checks sentences, button names, handlers
 * and values. The prompt holds either an away stretch or a forgotten end, and that decides which
 * question and buttons appear. Each button names its handler, and the stretch's buttons carry the
 * prompt's id as their value, so an answer can be matched to its question.
 */
#include "ui/away_view.h"

#include <gtest/gtest.h>

#include "ui/tests/tree_query.h"

namespace zelk::ui {
namespace {

using testing::findByRole;
using testing::handlerOf;
using testing::namesByRole;
using testing::textsOf;

core::EpochMs at(const char* text) {
  return *core::parseInstant(text);
}

TEST(AwayView, AsksHowToCountTheStretchAndOffersTheEndOnlyWhenItApplies) {
  AwayPrompt prompt{
      "q1", core::AwayQuestion{at("2025-03-03T12:05:00Z"), at("2025-03-03T12:40:00Z"), false},
      std::nullopt};
  Element tree = render(AwayView{"UTC", at("2025-03-03T12:41:00Z"), prompt});
  EXPECT_EQ(textsOf(tree)[1], "You were away 12:05 PM \u2013 12:40 PM");
  EXPECT_EQ(namesByRole(tree, "button"),
            (std::vector<std::string>{"Record as a break", "Keep as work"}));
  for (const char* name : {"Record as a break", "Keep as work"})
    EXPECT_EQ(*findByRole(tree, "button", name)->attrText("value"), "q1");
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Record as a break")), "onAwayBreak");
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Keep as work")), "onAwayKeep");

  prompt.away->offerEnd = true;
  // Berlin is one hour ahead of UTC in early March, so 12:05Z becomes 1:05 PM, in the sentence and
  // on the end button alike.
  tree = render(AwayView{"Europe/Berlin", at("2025-03-03T12:41:00Z"), prompt});
  EXPECT_EQ(textsOf(tree)[1], "You were away 1:05 PM \u2013 1:40 PM");  // the user's zone
  const Element* end = findByRole(tree, "button", "End work at 1:05 PM");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(handlerOf(*end), "onAwayEnd");
}

TEST(AwayView, ForgottenEndNamesTheDayTheUserWasLastHere) {
  const core::EpochMs evening = at("2025-03-03T17:45:00Z");  // a Monday
  // Days are told apart by calendar date, not by hours passed: 05:30 the next morning is under
  // twelve hours later and already "yesterday", while 23:50 is still "today". Three days on, the
  // date is spelled out.
  struct Row {
    core::EpochMs nowMs;
    const char* line;
  } rows[] = {
      {at("2025-03-04T08:30:00Z"), "You were last here at 5:45 PM yesterday."},
      {at("2025-03-04T05:30:00Z"), "You were last here at 5:45 PM yesterday."},
      {at("2025-03-03T23:50:00Z"), "You were last here at 5:45 PM today."},
      {at("2025-03-06T08:30:00Z"), "You were last here at 5:45 PM on Monday, 3 March."},
  };
  for (const auto& row : rows) {
    Element tree =
        render(AwayView{"UTC", row.nowMs, {"q1", std::nullopt, core::ForgottenEnd{evening}}});
    EXPECT_EQ(textsOf(tree)[1], row.line);
    EXPECT_EQ(textsOf(tree)[2], "End that session at 5:45 PM?");
    EXPECT_EQ(namesByRole(tree, "button"),
              (std::vector<std::string>{"End it then", "It is still running"}));
    EXPECT_EQ(handlerOf(*findByRole(tree, "button", "End it then")), "onForgottenEnd");
    EXPECT_EQ(handlerOf(*findByRole(tree, "button", "It is still running")), "onForgottenKeep");
  }
}

}  // namespace
}  // namespace zelk::ui
