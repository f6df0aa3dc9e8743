/*
 * Checks what the views say when the PC and the server disagree or cannot talk: punches the server
 * refused, work while offline, and two competing starts for one day. Each test fills a plain view
 * structure, renders it and queries the tree for texts, roles, states and handler names. Times are
 * given as UTC texts and rendered with the zone "UTC", so the expected clock times can be read
 * straight from the input. The handler names are compared as text because they are what ties a
 * button to its action.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/conflict_view.h"
#include "ui/finished_view.h"
#include "ui/not_started_view.h"
#include "ui/offline_view.h"
#include "ui/on_break_view.h"
#include "ui/refused_notice.h"
#include "ui/tests/day_fixture.h"
#include "ui/tests/tree_query.h"
#include "ui/working_view.h"

namespace zelk::ui {
namespace {

using core::PunchAction;
using core::WorkStatus;
using ::testing::Contains;
using testing::day;
using testing::findAllByRole;
using testing::findByRole;
using testing::findByText;
using testing::handlerOf;
using ::testing::HasSubstr;
using testing::ms;
using testing::namesByRole;
using ::testing::Not;
using testing::pending;
using testing::session;
using testing::textOf;
using testing::textsOf;

// --- refused punches --------------------------------------------------------------------

tracker::RefusedPunch refusedPunch(std::string id, PunchAction type, std::string at,
                                   std::optional<std::string> code) {
  // Builds the record a refused punch leaves behind: the punch itself and the server's code, which
  // may be absent.
  tracker::RefusedPunch refused;
  refused.punch.id = std::move(id);
  refused.punch.type = type;
  refused.punch.occurredAt = std::move(at);
  refused.code = std::move(code);
  return refused;
}

TEST(RefusedNotice, SaysWhatWasNotRecordedAndWhy) {
  struct Case {
    std::optional<std::string> code;
    const char* why;
  };
  // The last two rows share a general sentence: a code this program does not know and no code at
  // all must both still give the user an answer.
  const Case cases[] = {
      {"CONFIRM_REQUIRED", "The day was already finished on the server."},
      {"NOT_WORKING", "No session was running on the server."},
      {"NOT_ON_BREAK", "No break was running on the server."},
      {"ALREADY_STARTED", "A session was already running on the server."},
      {"OUT_OF_RANGE", "Its time was too far in the past for the server."},
      {"TOO_MANY_BREAKS", "That session already had too many breaks."},
      {"SOMETHING_NEW", "The server did not accept it."},
      {std::nullopt, "The server did not accept it."},
  };
  for (const auto& c : cases) EXPECT_EQ(refusedReason(c.code), c.why);

  // The notices below only refer to these punches, so the vector has to live until the last
  // rendering.
  const std::vector<tracker::RefusedPunch> punches{
      refusedPunch("a", PunchAction::Start, "2025-03-03T17:30:00.000Z", "CONFIRM_REQUIRED"),
      refusedPunch("b", PunchAction::Break, "2025-03-03T18:00:00.000Z", "NOT_WORKING")};
  // The second member decides whether recording the start as another session is offered. It is
  // true here because the start was refused for want of a confirmation.
  const RefusedNotice two{punches, true};
  Element tree = render(two, "UTC");
  // The whole list of texts is compared in order, so each punch must be followed by its own time
  // and reason, and the offer must come after both.
  EXPECT_EQ(textsOf(tree),
            (std::vector<std::string>{
                "These punches were not recorded", "Start Work", "5:30 PM",
                "The day was already finished on the server.", "Take Break", "6:00 PM",
                "No session was running on the server.",
                "Your start came after the day had ended. You can still record it as another "
                "session.",
                "Record as another session", "Dismiss"}));
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Record as another session")), "onRecordRefused");
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Dismiss")), "onAcknowledgeRefused");

  // Leaves out the start and keeps the break punch. With one punch the heading is in the singular,
  // and with nothing to offer the remaining button reads "Got it" in place of "Dismiss", with the
  // same handler behind it.
  const RefusedNotice one{two.punches.subspan(1), false};
  tree = render(one, "UTC");
  EXPECT_NE(findByText(tree, "This punch was not recorded"), nullptr);
  EXPECT_EQ(findByRole(tree, "button", "Record as another session"), nullptr);
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Got it")), "onAcknowledgeRefused");
}

TEST(RefusedNotice, EveryDayViewCarriesIt) {
  const std::vector<tracker::RefusedPunch> punches{
      refusedPunch("b", PunchAction::Break, "2025-03-03T12:00:00.000Z", "NOT_WORKING")};
  const RefusedNotice notice{punches, false};
  // One open session serves all the states below, even the break and the finished day; this test
  // looks only for the notice, so the figures need not fit the state.
  const auto s = session("2025-03-03T09:00:00.000Z");
  // The working view is rendered twice, online and offline, since a refused punch must stay
  // visible when the connection drops again.
  const std::vector<Element> trees = {
      render(NotStartedView{.tz = "UTC", .nowMs = ms("2025-03-03T13:00:00Z"), .notice = notice}),
      render(WorkingView{.tz = "UTC",
                         .view = day(WorkStatus::Working, s, "2025-03-03T13:00:00Z"),
                         .notice = notice}),
      render(WorkingView{.tz = "UTC",
                         .view = day(WorkStatus::Working, s, "2025-03-03T13:00:00Z"),
                         .online = false,
                         .notice = notice}),
      render(OnBreakView{.tz = "UTC",
                         .view = day(WorkStatus::OnBreak, s, "2025-03-03T13:00:00Z"),
                         .notice = notice}),
      render(FinishedView{.tz = "UTC",
                          .view = day(WorkStatus::Finished, s, "2025-03-03T13:00:00Z"),
                          .notice = notice}),
  };
  for (const auto& tree : trees) {
    EXPECT_NE(findByText(tree, "This punch was not recorded"), nullptr);
    EXPECT_NE(findByRole(tree, "button", "Got it"), nullptr);
  }
  // Without a notice nothing of it may appear, not even an empty heading.
  EXPECT_EQ(findByText(render(NotStartedView{.tz = "UTC"}), "This punch was not recorded"),
            nullptr);
}

// --- offline -----------------------------------------------------------------------------

TEST(OfflineView, WithNothingPendingSaysEverythingIsOnTheServer) {
  auto s = session("2025-03-03T09:00:00.000Z");
  // No outbox is given, so the panel has nothing to list. The timer shows the hour from 9:00 to
  // 10:00 and is marked as estimated, because the server cannot confirm it now.
  Element tree = render(OfflineView{.tz = "UTC",
                                    .nowMs = ms("2025-03-03T10:00:00Z"),
                                    .view = day(WorkStatus::Working, s, "2025-03-03T10:00:00Z")});
  EXPECT_NE(findByText(tree, "01:00:00"), nullptr);
  EXPECT_NE(findByText(tree, "estimated"), nullptr);
  EXPECT_NE(findByText(tree, "Saved on this PC"), nullptr);
  EXPECT_NE(findByText(tree, "Everything so far is already on the server."), nullptr);
  EXPECT_NE(findByText(tree,
                       "We will send these as soon as you are back online. Nothing is lost "
                       "if you close the app or restart."),
            nullptr);
  // Searched for as a part of any text, because the real heading carries a count after these
  // words.
  EXPECT_THAT(textsOf(tree), Not(Contains(HasSubstr("Waiting to sync"))));
  EXPECT_NE(findByRole(tree, "img", "Zelk typing on a laptop while offline"), nullptr);
}

TEST(OfflineView, ListsThePunchesSavedOnThisPcInOrder) {
  // A start held for the user's decision on a conflict is not among those still to be sent.
  auto held = pending("e0", PunchAction::Start, "2025-03-03T08:50:00.000Z");
  // Everything else about this entry is like the others, so the status alone must keep it out of
  // the list.
  held.status = tracker::OutboxStatus::Conflict;
  std::vector<tracker::OutboxEntry> events{
      held, pending("e1", PunchAction::Start, "2025-03-03T09:00:00.000Z"),
      pending("e2", PunchAction::Break, "2025-03-03T12:00:00.000Z"),
      pending("e3", PunchAction::Resume, "2025-03-03T12:20:00.000Z")};
  auto s = session("local-e1", std::nullopt, {}, "local-e1");
  s.startedAt = "2025-03-03T09:00:00.000Z";
  s.breaks = {{"2025-03-03T12:00:00.000Z", "2025-03-03T12:20:00.000Z"}};
  // The count of 3 given to `day` matches the entries still to be sent: four in the outbox less
  // the held one.
  Element tree = render(OfflineView{.tz = "UTC",
                                    .nowMs = ms("2025-03-03T12:30:00Z"),
                                    .view = day(WorkStatus::Working, s, "2025-03-03T12:30:00Z", 3),
                                    .outbox = events});

  auto items = findAllByRole(tree, "listitem");
  // Three rows for four entries. The held start at 8:50 would otherwise have come first.
  ASSERT_EQ(items.size(), 3u);
  // The row's label and time are joined without a space in the accessible name.
  EXPECT_EQ(items[0].name, "Start Work9:00 AM");
  EXPECT_EQ(items[1].name, "Take Break12:00 PM");
  EXPECT_EQ(items[2].name, "Resume Work12:20 PM");
  // Rows are keyed by the punch's own id, so a row keeps its identity when the ones before it have
  // been sent and disappear.
  EXPECT_EQ(*items[0].element->key, "e1");
  EXPECT_NE(findByText(tree, "Waiting to sync · 3"), nullptr);
  EXPECT_EQ(findByText(tree, "Everything so far is already on the server."), nullptr);
  EXPECT_NE(findByText(tree,
                       "We will send these as soon as you are back online. Nothing is lost "
                       "if you close the app or restart."),
            nullptr);
}

TEST(OfflineView, OffersOnlyMinimizeTakeBreakAndEndWork) {
  Element tree =
      render(OfflineView{.tz = "UTC",
                         .nowMs = ms("2025-03-03T10:00:00Z"),
                         .view = day(WorkStatus::Working, std::nullopt, "2025-03-03T10:00:00Z")});
  // The complete list of button names in order, so an extra button would fail the test as surely
  // as a missing one.
  EXPECT_EQ(namesByRole(tree, "button"),
            (std::vector<std::string>{"Minimize to tray", "Take Break", "End Work"}));
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Minimize to tray")), "onMinimize");
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Take Break")), "onBreak");
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "End Work")), "onEnd");
  EXPECT_NE(findByText(tree, "Offline"), nullptr) << "a label, not a button";
  // The state is Working but there is no session to count from, so the timer must stand at zero
  // and not fail.
  EXPECT_NE(findByText(tree, "00:00:00"), nullptr);
}

// --- conflict ----------------------------------------------------------------------------

ConflictView conflict(std::optional<std::string> serverStart) {
  // The choice, the resolving flag and the error keep their defaults, so the result is the dialog
  // as it first opens.
  return ConflictView{.localStartedAt = "2025-03-03T09:10:00.000Z",
                      .serverStartedAt = std::move(serverStart),
                      .tz = "UTC"};
}

std::string paragraph(const Element& tree) {
  // Found by its opening words and read as a whole, because the times inside it are elements of
  // their own and the sentence is spread over several nodes.
  const Element* found = testing::findFirst(tree, [](const Element& node) {
    return node.tag == "p" && textOf(node).rfind("You started work here", 0) == 0;
  });
  // An empty string when there is no such paragraph, so the comparison fails with a readable
  // message and no null pointer is followed.
  return found ? textOf(*found) : std::string();
}

TEST(ConflictView, ExplainsBothStartsAndOffersTheTwoResolutions) {
  Element tree = render(conflict("2025-03-03T08:30:00.000Z"));
  // The heading is in two parts, and joining their texts puts no space between them.
  EXPECT_EQ(textOf(*findAllByRole(tree, "heading").at(0).element), "Two startsfor today");
  EXPECT_EQ(paragraph(tree),
            "You started work here at 9:10 AM while offline, but a session from another device "
            "already began at 8:30 AM.");
  // Matches an element whose text is the time alone, which shows that it is set apart from the
  // sentence around it.
  EXPECT_NE(findByText(tree, "9:10 AM"), nullptr);
  EXPECT_TRUE(findByText(tree, "9:10 AM")->hasClass("strong"));

  const Element* group = findByRole(tree, "radiogroup", "How should we resolve this?");
  ASSERT_NE(group, nullptr);
  // Searched for inside the group, so both options must belong to it and not merely stand
  // somewhere on the page.
  auto radios = findAllByRole(*group, "radio");
  ASSERT_EQ(radios.size(), 2u);
  // A radio's name is its title followed directly by its explanation. The first names the server's
  // start, the second the one made here.
  EXPECT_EQ(radios[0].name, "Keep the 8:30 AM sessionYour breaks from this PC are added to it.");
  EXPECT_EQ(radios[1].name,
            "Ask my manager to reviewSends your 9:10 AM start as a correction request.");
  EXPECT_TRUE(radios[0].element->hasFlag("checked")) << "keep is chosen at first";
  EXPECT_FALSE(radios[1].element->hasFlag("checked"));
  // The event is named because radios report a change, while the buttons elsewhere are looked up
  // without one.
  EXPECT_EQ(handlerOf(*radios[0].element, "change"), "onChooseKeep");
  EXPECT_EQ(handlerOf(*radios[1].element, "change"), "onChooseReview");

  EXPECT_EQ(namesByRole(tree, "button"), (std::vector<std::string>{"Resolve"}));
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Resolve")), "onResolve");
  EXPECT_TRUE(findAllByRole(tree, "alert").empty());
  EXPECT_NE(findByRole(tree, "img", "Two sources to reconcile"), nullptr);
}

TEST(ConflictView, WithoutTheServicesStartSaysEarlierWithoutAt) {
  // With the server's start unknown the wording has to change, not just the value: "at 8:30 AM"
  // becomes "earlier", without the "at" that would otherwise be left hanging.
  Element tree = render(conflict(std::nullopt));
  EXPECT_EQ(paragraph(tree),
            "You started work here at 9:10 AM while offline, but a session from another device "
            "already began earlier.");
  EXPECT_TRUE(findByText(tree, "earlier")->hasClass("strong"));
  EXPECT_NE(findByText(tree, "Keep the earlier session"), nullptr);
}

TEST(ConflictView, ShowsTheChoiceTheResolvingStateAndTheFailure) {
  ConflictView input = conflict("2025-03-03T08:30:00.000Z");
  // The choice, a running resolution and an earlier error are set together, to show that none of
  // them hides the others.
  input.choice = ConflictChoice::Review;
  input.resolving = true;
  input.error = "Cannot reach the server.";
  Element tree = render(input);
  auto radios = findAllByRole(tree, "radio");
  // The marks follow the given choice, so the default on the first option must be gone and not
  // remain beside the new one.
  EXPECT_FALSE(radios.at(0).element->hasFlag("checked"));
  EXPECT_TRUE(radios.at(1).element->hasFlag("checked"));
  // Disabled while a resolution is running, so that a second press cannot send another one.
  EXPECT_TRUE(findByRole(tree, "button", "Resolve")->hasFlag("disabled"));
  auto alerts = findAllByRole(tree, "alert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].name, "Cannot reach the server.");
}

}  // namespace
}  // namespace zelk::ui
