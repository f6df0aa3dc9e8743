// The tracker over a scripted service, a fake clock and fake timers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/errors.h"
#include "tracker/tests/punch.h"
#include "tracker/tests/tracker_fixture.h"

namespace zelk::tracker::testing {
namespace {

using core::PunchAction;
using core::WorkStatus;
using ::testing::ElementsAre;

// The defaults describe a punch not yet sent; the extra arguments build entries as an earlier
// exchange left them, such as a conflict with one attempt and a code.
OutboxEntry entry(std::string id, PunchAction type, std::string occurredAt,
                  OutboxStatus status = OutboxStatus::Pending, std::int64_t attempts = 0,
                  std::optional<std::string> code = std::nullopt) {
  OutboxEntry made;
  made.id = std::move(id);
  made.type = type;
  made.occurredAt = std::move(occurredAt);
  made.status = status;
  made.attempts = attempts;
  made.code = std::move(code);
  return made;
}

// Keeps the order of the events array, so comparing with ElementsAre checks the sending order as
// well as the ids.
std::vector<std::string> eventIds(const json::object& syncBody) {
  std::vector<std::string> ids;
  for (const auto& event : syncBody.at("events").as_array())
    ids.emplace_back(event.at("clientEventId").as_string());
  return ids;
}

// --- State store ---------------------------------------------------------------------

TEST_F(TrackerTest, EveryChangeHandsOutANewRecordAndTellsEveryListenerInOrder) {
  make();
  auto before = tracker->state();
  std::vector<std::string> calls;
  // The listener reads the state when it is called, so this also proves that the new record is in
  // place before anyone is told.
  auto unsubscribeFirst = tracker->subscribe(
      [&] { calls.push_back("first sees " + std::string(toString(tracker->state()->auth))); });
  // The returned unsubscribe function is dropped, and the listener must stay subscribed all the
  // same.
  tracker->subscribe([&] { calls.push_back("second"); });

  tracker->authLost();
  tracker->authLost();  // told even when nothing changed
  unsubscribeFirst();
  run(tracker->boot());  // no tokens: signed out once more

  EXPECT_EQ(before->auth, AuthStatus::Loading);  // a record handed out never changes
  EXPECT_NE(tracker->state(), before);
  // Two authLost calls tell both listeners twice; the boot after the first one left tells only the
  // second. That makes five calls.
  EXPECT_THAT(calls, ElementsAre("first sees signed_out", "second", "first sees signed_out",
                                 "second", "second"));
}

// A view that goes away while the tracker tells its listeners (the one before it swapped
// the screen) unsubscribes in its destructor; it must not be told after that.
TEST_F(TrackerTest, AListenerRemovedWhileListenersAreToldIsNotCalled) {
  make();
  std::vector<std::string> calls;
  auto view = std::make_unique<std::string>("second");
  // Declared ahead of the first subscription because that listener captures it, but filled only
  // when the second one subscribes.
  std::function<void()> unsubscribeView;
  tracker->subscribe([&] {
    calls.push_back("first");
    // On the second notice the view is already gone, so it must not be unsubscribed again.
    if (!view) return;
    unsubscribeView();
    // From here the second listener would dereference a null pointer if the tracker still called
    // it in this round.
    view.reset();
  });
  unsubscribeView = tracker->subscribe([&] { calls.push_back(*view); });

  tracker->authLost();
  tracker->authLost();
  EXPECT_THAT(calls, ElementsAre("first", "first"));
}

TEST_F(TrackerTest, StoredStartConflictIsShownBeforeAnyExchange) {
  // The end conflict comes first in the list, so taking simply the oldest conflict would pick the
  // wrong entry.
  const OutboxEntry endConflict = entry("e-1", PunchAction::End, "2024-03-04T07:00:00.000Z",
                                        OutboxStatus::Conflict, 1, "NOT_WORKING");
  const OutboxEntry startConflict = entry("e-2", PunchAction::Start, "2024-03-04T08:05:00.000Z",
                                          OutboxStatus::Conflict, 1, "SESSION_OPEN_ELSEWHERE");
  local->values["zelk.outbox.v1"] = serializeOutbox({endConflict, startConflict});
  make();

  ASSERT_TRUE(state().conflict);  // only start conflicts are put before the user
  EXPECT_EQ(state().conflict->event, startConflict);
  // The service's start time and session id come from an exchange with it, and none has happened
  // yet; the stored entry alone cannot supply them.
  EXPECT_FALSE(state().conflict->serverStartedAt);
  EXPECT_FALSE(state().conflict->serverSessionId);

  run(tracker->askManagerToReview());  // no snapshot with a session yet: nothing to propose
  EXPECT_TRUE(transport->requests().empty());
  EXPECT_TRUE(state().conflict);
}

// --- Boot ----------------------------------------------------------------------------

TEST_F(TrackerTest, BootWithoutTokensIsSignedOutAndAsksNothing) {
  make();
  run(tracker->boot());
  EXPECT_EQ(state().auth, AuthStatus::SignedOut);
  EXPECT_TRUE(transport->requests().empty());
}

TEST_F(TrackerTest, BootTakesProfileAndDayThenFlushesAndFollowsTheServiceClock) {
  service.serverAheadMs = 90'000;
  service.status = "working";
  service.session = sessionJson("s-1", "2024-03-04T08:00:00.000Z");
  signedIn();

  EXPECT_EQ(state().auth, AuthStatus::SignedIn);
  ASSERT_TRUE(state().profile);
  EXPECT_EQ(state().profile->email, "ann@example.com");
  ASSERT_TRUE(state().snapshot);
  // The offset is the service's clock minus the device's, so a service that is ahead gives a
  // positive number.
  EXPECT_EQ(state().offsetMs, 90'000);
  EXPECT_TRUE(state().online);
  EXPECT_EQ(requestsTo("/api/v1/time/today").size(), 2u);  // the boot's, then the empty flush's
  // One hour since the start by the device clock, ninety seconds more by the service's.
  ASSERT_TRUE(tracker->view().totals);
  EXPECT_EQ(tracker->view().totals->workingSeconds, 3600 + 90);
}

TEST_F(TrackerTest, FailedBootNeverFlushes) {
  struct Case {
    const char* name;
    std::function<void(ScriptedService&)> script;
    AuthStatus auth;
    bool online;
    std::optional<std::string> error;
    bool retry;
  };
  // The three kinds of failure end differently. No connection keeps the user signed in, offline
  // and with a retry waiting; a refusal signs out; an error answer stays signed in and online with
  // a text, but without a retry.
  const std::vector<Case> cases = {
      {"unreachable", [](ScriptedService& s) { s.offline = true; }, AuthStatus::SignedIn, false,
       std::nullopt, true},
      {"refused even after renewal",
       [](ScriptedService& s) {
         s.failures["/api/v1/me"] = {401, -1};
       },
       AuthStatus::SignedOut, true, std::nullopt, false},
      // `me` answers, `today` fails: the first failure wins and the profile is dropped.
      {"server error",
       [](ScriptedService& s) {
         s.failures["/api/v1/time/today"] = {500, -1};
       },
       AuthStatus::SignedIn, true, "Scripted failure 500", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A default service drops the failures and the offline flag of the case before. It has no
    // clock until one is assigned, so that must happen before it is used.
    ScriptedService fresh;
    fresh.clock = &clock;
    service = fresh;
    c.script(service);
    retryDelays.clear();
    // A new transport starts with no recorded requests, so the counts below belong to this case
    // alone.
    transport = std::make_shared<FakeTransport>(
        [this](const HttpRequest& request) { return service(request); });
    tracker.reset();
    signedIn();

    EXPECT_EQ(state().auth, c.auth);
    EXPECT_EQ(state().online, c.online);
    EXPECT_EQ(state().error, c.error);
    EXPECT_FALSE(state().profile);
    EXPECT_EQ(timers.pendingCount(), c.retry ? 1u : 0u);
    EXPECT_TRUE(requestsTo("/api/v1/time/sync").empty());
    // A flush of an empty outbox would ask for the day a second time, so more than one request
    // here would mean that the failed boot went on to flush.
    EXPECT_LE(requestsTo("/api/v1/time/today").size(), 1u);
  }
}

TEST_F(TrackerTest, UnreachableBootRetriesBootingUntilItSucceeds) {
  service.offline = true;
  signedIn();
  // The first retry comes two seconds after the failed boot and starts the whole boot again, which
  // is why the profile is asked for a second time.
  wait(2000);
  EXPECT_EQ(requestsTo("/api/v1/me").size(), 2u);
  service.offline = false;
  wait(5000);
  EXPECT_EQ(requestsTo("/api/v1/me").size(), 3u);
  EXPECT_TRUE(state().profile);
  EXPECT_TRUE(state().online);
  // Only the two failed boots set a timer. The third try succeeds, so no third delay follows.
  EXPECT_THAT(retryDelays, ElementsAre(2000, 5000));
  EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(TrackerTest, AccountOnUtcMovesToTheDeviceZoneOnce) {
  struct Case {
    const char* name;
    std::string accountZone;
    std::string deviceZone;
    bool changeFails;
    std::size_t changes;
    std::string zoneAfter;
  };
  // The zone is changed only when the account is on UTC and the PC's zone is both known and
  // something other than UTC.
  const std::vector<Case> cases = {
      {"UTC account on a Berlin PC", "UTC", "Europe/Berlin", false, 1, "Europe/Berlin"},
      {"account with its own zone", "Europe/Paris", "Europe/Berlin", false, 0, "Europe/Paris"},
      {"PC on UTC", "UTC", "UTC", false, 0, "UTC"},
      {"PC zone unknown", "UTC", "", false, 0, "UTC"},
      {"change refused", "UTC", "Europe/Berlin", true, 1, "UTC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.profile["timezone"] = c.accountZone;
    service.failures.clear();
    if (c.changeFails) service.failures["/api/v1/me/settings"] = {500, -1};
    transport = std::make_shared<FakeTransport>(
        [this](const HttpRequest& request) { return service(request); });
    deps.deviceTimezone = c.deviceZone;
    tracker.reset();
    signedIn();
    run(tracker->boot());  // a second boot never changes the zone again

    // After a successful change the second boot finds the new zone and asks nothing, so there is
    // one request. After a refused one the account is still on UTC and the second boot tries
    // again, which makes two.
    EXPECT_EQ(requestsTo("/api/v1/me/settings").size(), c.changes * (c.changeFails ? 2 : 1));
    ASSERT_TRUE(state().profile);
    EXPECT_EQ(state().profile->timezone, c.zoneAfter);
    // The zone change is a side matter: its refusal must not put an error before the user or stop
    // the boot.
    EXPECT_FALSE(state().error);
  }
}

// --- Sign-in and sign-out ------------------------------------------------------------

TEST_F(TrackerTest, FailedSignInSetsTheTextForTheViewAndPassesTheFailureOn) {
  struct Case {
    const char* name;
    std::function<void(ScriptedService&)> script;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"wrong password",
       [](ScriptedService& s) {
         s.failures["/api/v1/auth/login"] = {401, 1};
       },
       "Email or password is incorrect."},
      {"unreachable", [](ScriptedService& s) { s.offline = true; },
       "Cannot reach the server. Check your connection."},
      {"service error",
       [](ScriptedService& s) {
         s.failures["/api/v1/auth/login"] = {503, 1};
       },
       "Scripted failure 503"},
  };
  make();
  // Leaves the loading state first, so that SignedOut below is what a failed sign-in falls back
  // to.
  run(tracker->boot());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The service is shared by all cases, so the unreachable one must not leak into the next.
    service.offline = false;
    c.script(service);
    // The failure has to come out twice: as an exception for the caller and as a text in the state
    // for the view.
    EXPECT_ANY_THROW(run(tracker->signIn("ann@example.com", "pw")));
    EXPECT_EQ(state().error, c.error);
    EXPECT_EQ(state().auth, AuthStatus::SignedOut);
  }
  service.offline = false;
  run(tracker->signIn("ann@example.com", "pw"));
  EXPECT_EQ(state().auth, AuthStatus::SignedIn);
  EXPECT_FALSE(state().error);  // cleared when the sign-in starts
}

TEST_F(TrackerTest, SignOutKeepsThePunchesForTheNextSignIn) {
  const OutboxEntry conflict = entry("e-0", PunchAction::Start, "2024-03-03T08:05:00.000Z",
                                     OutboxStatus::Conflict, 1, "SESSION_OPEN_ELSEWHERE");
  local->values["zelk.outbox.v1"] = serializeOutbox({conflict});
  signedIn();
  service.offline = true;
  // A waiting conflict does not block a new punch: the start is saved next to it, which gives the
  // two entries checked below.
  run(tracker->start());
  run(tracker->signOut());  // the service cannot be told; the tokens go all the same

  EXPECT_EQ(state().auth, AuthStatus::SignedOut);
  EXPECT_FALSE(state().profile);
  EXPECT_FALSE(state().snapshot);
  ASSERT_EQ(state().outbox.size(), 2u);
  // The conflict is derived from the outbox, so it survives the sign-out even though the snapshot
  // is dropped.
  EXPECT_EQ(state().conflict->event, conflict);
  EXPECT_EQ(timers.pendingCount(), 0u);  // the retry went with the session
  wait(2000);
  EXPECT_EQ(requestsTo("/api/v1/time/sync").size(), 1u);

  service.offline = false;
  run(tracker->signIn("ann@example.com", "pw"));
  // syncBodies holds only what reached the scripted service. The attempt made offline shows up in
  // the transport's requests but not here, so the first body is the one sent after signing in
  // again.
  ASSERT_EQ(service.syncBodies.size(), 1u);
  EXPECT_THAT(eventIds(service.syncBodies[0]), ElementsAre("00000000-0000-4000-8000-000000000001"));
  EXPECT_THAT(state().outbox, ElementsAre(conflict));  // still waiting for the user
  EXPECT_TRUE(state().conflict);
}

// Signed out, or before the boot has said who is signed in, the outbox belongs to whoever
// signed in last: a punch then would go out in that account's name at its next sign-in.
TEST_F(TrackerTest, NoPunchIsRecordedWhileNobodyIsSignedIn) {
  make();  // not booted yet
  // Before the boot the tracker is still loading. A start would fit an empty day, so only the
  // missing sign-in can refuse it.
  EXPECT_FALSE(tracker->record(PunchAction::Start));
  EXPECT_TRUE(state().outbox.empty());

  signedIn();
  service.offline = true;
  run(tracker->start());  // still waiting to go out when the user signs out
  run(tracker->signOut());
  // The unsent start is still replayed into the day, so a break or an end would be allowed by the
  // day itself. This makes sure the refusals below come from nobody being signed in.
  ASSERT_EQ(tracker->view().status, WorkStatus::Working);
  const std::size_t requests = transport->requests().size();
  // Comparing the stored text as well shows that nothing was written, not merely that nothing was
  // shown.
  const std::string savedOutbox = local->values.at("zelk.outbox.v1");
  struct Case {
    const char* name;
    PunchAction action;
    bool confirm;
  };
  for (const auto& c : std::vector<Case>{{"start", PunchAction::Start, false},
                                         {"another session", PunchAction::Start, true},
                                         {"break", PunchAction::Break, false},
                                         {"resume", PunchAction::Resume, false},
                                         {"end", PunchAction::End, false}}) {
    SCOPED_TRACE(c.name);
    run(punch(*tracker, c.action, c.confirm));
  }
  EXPECT_EQ(state().outbox.size(), 1u);  // the start made while signed in, nothing after
  EXPECT_EQ(local->values.at("zelk.outbox.v1"), savedOutbox);
  EXPECT_EQ(transport->requests().size(), requests);
}

// The token renewal fails (the user opens the week) while a retry waits: the retry wakes to
// a signed-out tracker and sends nothing under the lost session.
TEST_F(TrackerTest, RetryThatWakesSignedOutSendsNothing) {
  signedIn();
  // Only the sync path is out of reach. The week and the renewal can still answer, so the retry
  // can be waiting while the session is lost.
  service.unreachablePaths = {"/api/v1/time/sync"};
  run(tracker->start());
  ASSERT_EQ(timers.pendingCount(), 1u);
  // The week is refused, the client then tries to renew the tokens, and that is refused too;
  // together they end the session.
  service.failures["/api/v1/time/sessions"] = {401, -1};
  service.failures["/api/v1/auth/refresh"] = {401, -1};
  EXPECT_ANY_THROW(run(tracker->loadWeek()));
  EXPECT_EQ(state().auth, AuthStatus::SignedOut);

  service.unreachablePaths.clear();
  wait(2000);
  EXPECT_EQ(timers.pendingCount(), 0u);
  // The single request is the one made by the start itself.
  EXPECT_EQ(requestsTo("/api/v1/time/sync").size(), 1u);
  EXPECT_EQ(state().outbox.size(), 1u);  // kept for the next sign-in
}

TEST_F(TrackerTest, AnotherAccountNeverSendsOrLosesThePreviousAccountsPunches) {
  signedIn();
  service.offline = true;
  run(tracker->start());  // Ann's punch, not delivered
  const std::string annPunch = state().outbox.at(0).id;
  run(tracker->signOut());

  service.offline = false;
  service.profile["email"] = "bob@example.com";
  run(tracker->signIn("Bob@Example.com", "pw"));
  // Ann's punch leaves the outbox at this sign-in, before any flush could send it under Bob's
  // name.
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_TRUE(service.syncBodies.empty());
  run(tracker->start());  // Bob's own punch goes out alone
  ASSERT_EQ(service.syncBodies.size(), 1u);
  EXPECT_EQ(eventIds(service.syncBodies[0]).size(), 1u);
  EXPECT_NE(eventIds(service.syncBodies[0])[0], annPunch);
  EXPECT_EQ(local->values.at("zelk.outboxOwner.v1"), "bob@example.com");

  run(tracker->signOut());
  service.profile["email"] = "ann@example.com";
  service.status = "not_started";
  run(tracker->signIn("ann@example.com", "pw"));
  ASSERT_EQ(service.syncBodies.size(), 2u);
  // The punch comes back with its original id, the one it was recorded under before Bob signed in.
  EXPECT_THAT(eventIds(service.syncBodies[1]), ElementsAre(annPunch));
  EXPECT_TRUE(state().outbox.empty());
  // Once Ann has her punches back and Bob has none waiting, the key for punches put aside is
  // removed, not left behind empty.
  EXPECT_EQ(local->values.count("zelk.outbox.aside.v1"), 0u);
}

// --- Punches -------------------------------------------------------------------------

TEST_F(TrackerTest, PunchTheProjectedDayDoesNotAllowRecordsNothing) {
  struct Case {
    const char* name;
    std::string status;
    PunchAction action;
    bool confirm;
  };
  // A confirmation opens another session only after the day is finished. While working, even a
  // confirmed start is refused; after the end, an unconfirmed one is.
  const std::vector<Case> cases = {
      {"break before starting", "not_started", PunchAction::Break, false},
      {"end before starting", "not_started", PunchAction::End, false},
      {"resume while working", "working", PunchAction::Resume, false},
      {"second start", "working", PunchAction::Start, true},
      {"break on a break", "on_break", PunchAction::Break, false},
      {"new session without confirmation", "finished", PunchAction::Start, false},
  };
  signedIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.status = c.status;
    service.session = sessionJson("s-1", "2024-03-04T08:00:00.000Z");
    // With nothing to send, the flush fetches the day, which brings the scripted status into the
    // tracker. The requests are counted after it, so only those of the punch itself would add to
    // the number.
    run(tracker->flush());
    const std::size_t before = transport->requests().size();
    run(punch(*tracker, c.action, c.confirm));
    EXPECT_EQ(transport->requests().size(), before);
    EXPECT_TRUE(state().outbox.empty());
  }
  service.status = "finished";
  // The check runs when the sync arrives. If no sync came it would be skipped silently, which is
  // why the number of bodies is checked afterwards.
  service.onSync = [&] {
    EXPECT_TRUE(service.syncBodies.back()["events"]
                    .as_array()[0]
                    .as_object()
                    .at("confirmNewSession")
                    .as_bool());
  };
  run(tracker->start(true));
  EXPECT_EQ(service.syncBodies.size(), 1u);
}

TEST_F(TrackerTest, PunchWhoseSaveFailsReachesTheCallerAndSendsNothing) {
  signedIn();
  auto before = tracker->state();
  local->failWrites = true;
  EXPECT_THROW(run(tracker->start()), LocalStoreError);
  // The same record is compared, not an equal one: a punch that could not be saved publishes no
  // change at all. Saving comes before showing and sending.
  EXPECT_EQ(tracker->state(), before);
  EXPECT_TRUE(service.syncBodies.empty());
}

TEST_F(TrackerTest, OfflineDayAcrossMidnightIsDeliveredInOneSyncWhenTheNetworkIsBack) {
  clock.set(at("2024-03-04T22:00:00Z"));  // 23:00 in Berlin
  signedIn();
  service.offline = true;

  run(tracker->start());
  auto attempts = [&] { return state().outbox.at(0).attempts; };
  EXPECT_EQ(attempts(), 1);  // the punch's own flush
  EXPECT_FALSE(state().online);
  for (std::int64_t delay : {2000, 5000, 15000, 30000, 60000, 60000}) wait(delay);
  // One attempt by the punch's own flush and one for each of the six waits: 1 + 6 = 7.
  EXPECT_EQ(attempts(), 7);
  // Each failed attempt sets the next delay, so seven attempts leave seven delays. The steps grow
  // up to one minute and then repeat it.
  EXPECT_THAT(retryDelays, ElementsAre(2000, 5000, 15000, 30000, 60000, 60000, 60000));
  run(tracker->flush());  // the periodic flush
  EXPECT_EQ(attempts(), 8);
  EXPECT_EQ(timers.pendingCount(), 1u);  // joined the back-off, did not add a timer

  clock.set(at("2024-03-05T00:00:00Z"));  // 01:00 in Berlin
  run(tracker->end());
  ASSERT_EQ(state().outbox.size(), 2u);
  // The end flushes the whole outbox, so the older start is tried a ninth time while the end
  // itself counts its first attempt.
  EXPECT_EQ(attempts(), 9);
  EXPECT_EQ(state().outbox[1].attempts, 1);
  DayView day = tracker->view();
  EXPECT_EQ(day.status, WorkStatus::Finished);
  ASSERT_TRUE(day.session);
  // Until the service has given an id, the session is named after the punch that started it, with
  // local- in front.
  EXPECT_EQ(day.session->id, "local-" + state().outbox[0].id);
  // From 22:00 to 00:00 UTC is two hours, or 7200 seconds, although the local date changed in
  // between at the zone's midnight.
  EXPECT_EQ(day.totals->workingSeconds, 7200);
  EXPECT_EQ(day.pendingCount, 2);

  service.offline = false;
  service.status = "finished";
  service.session =
      sessionJson("s-9", "2024-03-04T22:00:00.000Z", "2024-03-05T00:00:00.000Z", {}, "2024-03-04");
  // Half a second passes between the end punch and the sync, so deviceNow below shows that the
  // time is taken when sending and not when punching.
  clock.advance(500);
  const std::size_t syncsBefore = service.syncBodies.size();
  // Being told that the network is back sends at once, without waiting for the minute still
  // running on the retry timer.
  tracker->notifyOnline();
  settle();
  ASSERT_EQ(service.syncBodies.size(), syncsBefore + 1);
  const auto& body = service.syncBodies.back();
  EXPECT_EQ(eventIds(body).size(), 2u);
  EXPECT_EQ(body.at("deviceNow").as_string(), "2024-03-05T00:00:00.500Z");
  EXPECT_EQ(body.at("deviceId").as_string(), "d0000000-0000-4000-8000-000000000000");
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_TRUE(state().online);
  EXPECT_EQ(tracker->view().session->id, "s-9");
  EXPECT_EQ(timers.pendingCount(), 0u);

  // The back-off starts again from the beginning.
  service.offline = true;
  run(tracker->flush());
  // The successful sync has cleared the back-off, so this failure waits two seconds again and not
  // sixty.
  EXPECT_EQ(retryDelays.back(), 2000);
}

TEST_F(TrackerTest, PunchRecordedDuringAFlushSurvivesItsAnswer) {
  signedIn();
  // Answers are held back from here, so the flush of the start stays in flight while other calls
  // arrive.
  transport->hold();
  auto started = spawn(tracker->start());
  auto paused = spawn(tracker->flush());  // the periodic flush joins the one in flight
  EXPECT_EQ(requestsTo("/api/v1/time/sync").size(), 1u);

  service.status = "working";
  service.session = sessionJson("s-2", "2024-03-04T09:00:00.000Z");
  clock.advance(60'000);
  // This punch is recorded after the request went out, so the answer on its way knows nothing of
  // it.
  auto breakTaken = spawn(tracker->takeBreak());
  ASSERT_EQ(state().outbox.size(), 2u);  // saved and shown at once
  EXPECT_EQ(tracker->view().status, WorkStatus::OnBreak);

  transport->release();
  settle();
  // The break joins the flush in flight instead of starting another, and that flush does not pick
  // it up afterwards.
  EXPECT_EQ(requestsTo("/api/v1/time/sync").size(), 1u);
  ASSERT_EQ(state().outbox.size(), 1u);
  EXPECT_EQ(state().outbox[0].type, PunchAction::Break);
  // It has not been part of any request yet, so no attempt is counted.
  EXPECT_EQ(state().outbox[0].attempts, 0);
  EXPECT_EQ(tracker->view().status, WorkStatus::OnBreak);  // replayed over the new snapshot
  for (auto* done : {&started, &paused, &breakTaken})
    EXPECT_EQ(done->wait_for(std::chrono::seconds(0)), std::future_status::ready);

  // The next flush carries the break, which shows that it was only left waiting.
  run(tracker->flush());
  EXPECT_TRUE(state().outbox.empty());
}

// --- Flush ---------------------------------------------------------------------------

TEST_F(TrackerTest, LargeOutboxGoesOutInBatchesEachAnsweredBeforeTheNext) {
  std::vector<OutboxEntry> stored;
  // 1001 entries are two full batches of 500 and one more, so the last batch holds a single punch.
  for (int i = 0; i < 1001; ++i)
    stored.push_back(entry("e-" + std::to_string(i),
                           i % 2 == 0 ? PunchAction::Start : PunchAction::End,
                           core::formatInstant(at("2024-03-01T08:00:00Z") + i * 1000)));
  local->values["zelk.outbox.v1"] = serializeOutbox(stored);
  std::vector<std::size_t> outboxWhenSent;
  // Records how many entries are still in the outbox each time a sync arrives: 1001, then 501,
  // then 1. Each answered batch has to be removed before the next one is sent, otherwise 1001
  // would repeat.
  service.onSync = [&] { outboxWhenSent.push_back(tracker->state()->outbox.size()); };
  signedIn();

  ASSERT_EQ(service.syncBodies.size(), 3u);
  EXPECT_EQ(service.syncBodies[0].at("events").as_array().size(), 500u);
  EXPECT_EQ(service.syncBodies[1].at("events").as_array().size(), 500u);
  EXPECT_EQ(service.syncBodies[2].at("events").as_array().size(), 1u);
  // The ids count from e-0, so the first batch ends with e-499.
  EXPECT_EQ(eventIds(service.syncBodies[1]).front(), "e-500");
  EXPECT_THAT(outboxWhenSent, ElementsAre(1001, 501, 1));
  EXPECT_TRUE(state().outbox.empty());
}

TEST_F(TrackerTest, RefusedSyncKeepsThePunchesAndRetries) {
  signedIn();
  service.failures["/api/v1/time/sync"] = {503, 1};
  run(tracker->start());
  EXPECT_EQ(state().error, "Scripted failure 503");
  EXPECT_TRUE(state().online);
  // An answer from the service, even an error, is not counted as an attempt here, and the tracker
  // stays online. A lost connection would do both: raise the count and show offline.
  EXPECT_EQ(state().outbox.at(0).attempts, 0);
  // Unlike a boot that was answered with an error, a flush that was answered with one is tried
  // again.
  EXPECT_EQ(timers.pendingCount(), 1u);
  wait(2000);
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_FALSE(state().error);  // a flush that delivered clears the text
}

TEST_F(TrackerTest, RenewalFailingDuringAFlush) {
  struct Case {
    const char* name;
    std::function<void(ScriptedService&)> renewal;
    AuthStatus auth;
    bool online;
    std::int64_t attempts;
    bool retry;
    bool tokensKept;
    int authLost;
  };
  // Only a renewal that cannot reach the service counts as a network failure: the user stays
  // signed in, the attempt is counted and a retry waits. Both kinds of error answer sign the user
  // out, but only the refusal also removes the tokens.
  const std::vector<Case> cases = {
      {"renewal refused",
       [](ScriptedService& s) {
         s.failures["/api/v1/auth/refresh"] = {401, 1};
       },
       AuthStatus::SignedOut, true, 0, false, false, 1},
      {"renewal unreachable",
       [](ScriptedService& s) { s.unreachablePaths.insert("/api/v1/auth/refresh"); },
       AuthStatus::SignedIn, false, 1, true, true, 0},
      {"renewal answered 500",
       [](ScriptedService& s) {
         s.failures["/api/v1/auth/refresh"] = {500, 1};
       },
       AuthStatus::SignedOut, true, 0, false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedService fresh;
    fresh.clock = &clock;
    service = fresh;
    authLostCalls = 0;
    // Removes the punch stored by the case before. It would otherwise be loaded again and the
    // outbox would not hold exactly one entry.
    local->values.clear();
    tracker.reset();
    signedIn();
    // The sync is refused once, which makes the client renew its tokens; how that renewal ends is
    // what the case decides.
    service.failures["/api/v1/time/sync"] = {401, 1};
    c.renewal(service);
    run(tracker->start());

    EXPECT_EQ(state().auth, c.auth);
    EXPECT_EQ(state().online, c.online);
    ASSERT_EQ(state().outbox.size(), 1u);
    EXPECT_EQ(state().outbox[0].attempts, c.attempts);
    EXPECT_EQ(timers.pendingCount(), c.retry ? 1u : 0u);
    EXPECT_EQ(tokens->record.has_value(), c.tokensKept);
    EXPECT_EQ(authLostCalls, c.authLost);
  }
  // After the next sign-in the punch is delivered.
  service.unreachablePaths.clear();
  // Continues from the last case, where the user is signed out with one punch still in the outbox.
  run(tracker->signOut());
  run(tracker->signIn("ann@example.com", "pw"));
  EXPECT_TRUE(state().outbox.empty());
}

TEST_F(TrackerTest, FailedSaveWhileRecordingANetworkFailureStillShowsOffline) {
  signedIn();
  transport->hold();
  auto started = spawn(tracker->start());
  // Writes fail only from here, when the punch is already saved and its request is held. What
  // cannot be saved is the attempt count after the failure.
  local->failWrites = true;
  service.offline = true;
  transport->release();
  settle();

  EXPECT_FALSE(state().online);
  EXPECT_EQ(state().outbox.at(0).attempts, 0);  // as last saved
  EXPECT_TRUE(state().error);
  EXPECT_EQ(timers.pendingCount(), 1u);
  // The punch itself was safely stored, so its caller gets no exception; the failed save appears
  // as a text in the state instead.
  EXPECT_NO_THROW(started.get());

  local->failWrites = false;
  service.offline = false;
  wait(2000);
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_TRUE(state().online);
}

// --- Heartbeat -----------------------------------------------------------------------

TEST_F(TrackerTest, HeartbeatOnlyWhileSignedInOnlineWithNothingPendingAndTheDayOpen) {
  struct Case {
    const char* name;
    std::string status;
    std::function<void(TrackerTest&)> arrange;
    bool sent;
  };
  auto nothing = [](TrackerTest&) {};
  const std::vector<Case> cases = {
      {"working", "working", nothing, true},
      {"on a break", "on_break", nothing, true},
      {"finished", "finished", nothing, false},
      {"not started", "not_started", nothing, false},
      // The network is back, but nothing has told the tracker yet.
      {"offline", "working",
       [](TrackerTest& t) {
         t.service.offline = true;
         t.run(t.tracker->flush());
         t.service.offline = false;
       },
       false},
      {"signed out", "working", [](TrackerTest& t) { t.tracker->authLost(); }, false},
      // The service answered the break's sync with an error: online, and the break pending.
      {"punch pending", "working",
       [](TrackerTest& t) {
         t.service.failures["/api/v1/time/sync"] = {500, 1};
         t.run(t.tracker->takeBreak());
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.status = c.status;
    service.session = sessionJson("s-1", "2024-03-04T08:00:00.000Z");
    local->values.clear();
    tracker.reset();
    signedIn();
    c.arrange(*this);
    // Counted after the arrangement, so that only a request made by the heartbeat call itself can
    // raise the number.
    const std::size_t before = requestsTo("/api/v1/time/heartbeat").size();
    // Moved ahead only now, after the boot has already set an offset of its own, so 4000 can come
    // only from the heartbeat's answer.
    service.serverAheadMs = 4000;
    run(tracker->heartbeat());
    EXPECT_EQ(requestsTo("/api/v1/time/heartbeat").size(), before + (c.sent ? 1 : 0));
    if (c.sent) {
      EXPECT_EQ(state().offsetMs, 4000);
      // The answer updates the clock offset, but skewMs must not become part of the day that the
      // tracker keeps.
      EXPECT_FALSE(state().snapshot->json().contains("skewMs"));
    }
    service.serverAheadMs = 0;
  }
}

TEST_F(TrackerTest, FailedHeartbeatChangesNothing) {
  service.status = "working";
  service.session = sessionJson("s-1", "2024-03-04T08:00:00.000Z");
  signedIn();
  auto before = tracker->state();
  // The first round is answered with an error and the second is unreachable. Neither may replace
  // the record, show the tracker as offline or set a retry.
  for (bool offline : {false, true}) {
    service.offline = offline;
    service.failures["/api/v1/time/heartbeat"] = {500, 1};
    run(tracker->heartbeat());
    EXPECT_EQ(tracker->state(), before);
    EXPECT_EQ(timers.pendingCount(), 0u);
  }
}

// --- Conflict ------------------------------------------------------------------------

class StartConflictTest : public TrackerTest {
 protected:
  // The user starts at 08:05 on this PC; another device started the day at 08:00.
  void SetUp() override {
    clock.set(at("2024-03-04T08:05:00Z"));
    // Signs in before the other session is scripted. The tracker therefore believes that the day
    // has not started and lets the start through; with the session already known it would record
    // nothing.
    signedIn();
    service.status = "working";
    service.session = sessionJson(
        "8f1c0b6e-0000-4000-8000-000000000800", "2024-03-04T08:00:00.000Z", std::nullopt,
        json::array{json::object{{"startedAt", "2024-03-04T08:01:00.000Z"},
                                 {"endedAt", "2024-03-04T08:02:00.000Z"}}});
    service.conflictTypes = {"start"};
    run(tracker->start());
  }
};

TEST_F(StartConflictTest, RefusedStartBecomesTheConflictAndTheDayIsTheServices) {
  ASSERT_EQ(state().outbox.size(), 1u);
  const OutboxEntry& kept = state().outbox[0];
  EXPECT_EQ(kept.status, OutboxStatus::Conflict);
  EXPECT_EQ(kept.attempts, 1);
  EXPECT_EQ(kept.code, "SESSION_OPEN_ELSEWHERE");
  ASSERT_TRUE(state().conflict);
  EXPECT_EQ(state().conflict->event.id, kept.id);
  // Both server fields are taken from the session that came with the service's answer, not from
  // the refused punch.
  EXPECT_EQ(state().conflict->serverStartedAt, "2024-03-04T08:00:00.000Z");
  EXPECT_EQ(state().conflict->serverSessionId, "8f1c0b6e-0000-4000-8000-000000000800");
  DayView day = tracker->view();
  EXPECT_EQ(day.status, WorkStatus::Working);
  EXPECT_EQ(day.session->id, "8f1c0b6e-0000-4000-8000-000000000800");
  // An entry in conflict waits for the user and not for the network, so it is not counted as
  // pending.
  EXPECT_EQ(day.pendingCount, 0);

  run(tracker->flush());  // a conflict entry is never sent again
  EXPECT_EQ(service.syncBodies.size(), 1u);
}

TEST_F(StartConflictTest, KeepingTheServicesSessionDropsThePunchAndSendsNothing) {
  const std::size_t before = transport->requests().size();
  // A plain call and not a coroutine: the choice is settled locally and saved before it returns,
  // without asking the service.
  tracker->keepServerSession();
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_FALSE(state().conflict);
  EXPECT_EQ(transport->requests().size(), before);
  EXPECT_EQ(local->values.at("zelk.outbox.v1"), "[]");
}

TEST_F(StartConflictTest, AskingAManagerSendsTheCorrectionAndDropsThePunchOnlyOnceAccepted) {
  service.failures["/api/v1/corrections"] = {500, 1};
  EXPECT_THROW(run(tracker->askManagerToReview()), client::ApiError);
  EXPECT_TRUE(state().conflict);
  // The entry is dropped only after the service has accepted the correction. Dropping it earlier
  // would lose the user's start whenever the request fails.
  EXPECT_EQ(state().outbox.size(), 1u);

  run(tracker->askManagerToReview());
  auto sent = requestsTo("/api/v1/corrections");
  ASSERT_EQ(sent.size(), 2u);
  // Compared as parsed JSON, so spacing and field order do not matter. The proposal takes the
  // start from the refused punch (08:05 in place of 08:00), keeps the session's breaks as they
  // are, and has a null end because the session is still open.
  EXPECT_EQ(json::parse(sent.back().body),
            json::parse(R"({"sessionId":"8f1c0b6e-0000-4000-8000-000000000800",
                            "workDate":"2024-03-04",
                            "proposed":{"startedAt":"2024-03-04T08:05:00.000Z","endedAt":null,
                                        "breaks":[{"startedAt":"2024-03-04T08:01:00.000Z",
                                                   "endedAt":"2024-03-04T08:02:00.000Z"}]},
                            "reason":"Started work offline on the desktop app, but a session from another device already existed."})"));
  EXPECT_FALSE(state().conflict);
  EXPECT_TRUE(state().outbox.empty());
}

TEST_F(StartConflictTest, AskingAgainAfterTheAcceptedCorrectionCouldNotBeSavedIsTheSameRequest) {
  service.failures["/api/v1/corrections"] = {500, 1};
  EXPECT_THROW(run(tracker->askManagerToReview()), client::ApiError);
  // The key was saved with the entry by the first attempt, so this one can go out although nothing
  // can be written now. Only the later removal of the entry fails.
  local->failWrites = true;  // accepted, but the entry cannot be dropped
  EXPECT_THROW(run(tracker->askManagerToReview()), LocalStoreError);
  EXPECT_TRUE(state().conflict);
  local->failWrites = false;
  tracker.reset();  // the key outlives a restart too
  // A new outbox store has to read the entry and its key from the local store, as after a restart.
  outboxStore = std::make_shared<OutboxStore>(*local);
  make();
  run(tracker->boot());
  run(tracker->askManagerToReview());
  EXPECT_FALSE(state().conflict);

  std::set<std::string> keys;
  for (const auto& request : requestsTo("/api/v1/corrections"))
    for (const auto& [name, value] : request.headers)
      if (name == "idempotency-key") keys.insert(value);
  // One refused, one accepted but not saved, one after the restart. The same key on all three lets
  // the service recognise them as one request.
  EXPECT_EQ(requestsTo("/api/v1/corrections").size(), 3u);
  EXPECT_EQ(keys.size(), 1u);
}

// --- The week ------------------------------------------------------------------------

TEST_F(TrackerTest, WeekCarriesTheUnsentBreakOfTheCurrentSession) {
  clock.set(at("2024-03-06T10:00:00Z"));  // a Wednesday
  service.status = "working";
  service.session = sessionJson("s-3", "2024-03-06T08:00:00.000Z", std::nullopt, {}, "2024-03-06");
  service.weekSessions = {
      sessionJson("s-1", "2024-03-04T08:00:00.000Z", "2024-03-04T16:00:00.000Z"),
      service.session.value()};
  signedIn();
  service.offline = true;
  run(tracker->takeBreak());
  // The network is back, but the tracker has not been told and does not flush. The week can be
  // loaded while the break is still unsent.
  service.offline = false;

  auto week = run(tracker->loadWeek());
  auto asked = requestsTo("/api/v1/time/sessions");
  ASSERT_EQ(asked.size(), 1u);
  // The range runs from Monday the 4th to today, Wednesday the 6th, and not to the end of the
  // week.
  EXPECT_THAT(asked[0].url, ::testing::EndsWith("?limit=200&from=2024-03-04&to=2024-03-06"));
  // The unsent break is added to the session the service already listed. It must not appear as a
  // third entry.
  ASSERT_EQ(week.size(), 2u);
  EXPECT_EQ(week[1].id, "s-3");
  EXPECT_EQ(week[1].workDate, "2024-03-06");
  ASSERT_EQ(week[1].breaks.size(), 1u);
  EXPECT_EQ(week[1].breaks[0].startedAt, "2024-03-06T10:00:00.000Z");
  EXPECT_FALSE(week[1].breaks[0].endedAt);  // as the day view shows it
}

TEST_F(TrackerTest, WeekAppendsASessionThatExistsOnlyOnThisPc) {
  clock.set(at("2024-03-10T23:30:00Z"));  // Monday 00:30 in Berlin, Sunday in UTC
  signedIn();
  service.offline = true;
  run(tracker->start());
  service.offline = false;

  auto week = run(tracker->loadWeek());
  // The week is worked out in the local zone, where Monday the 11th has just begun. Counting in
  // UTC would have asked for the week before.
  EXPECT_THAT(requestsTo("/api/v1/time/sessions").at(0).url,
              ::testing::EndsWith("from=2024-03-11&to=2024-03-11"));
  // The service lists no session here, so the only entry is built from the start waiting in the
  // outbox.
  ASSERT_EQ(week.size(), 1u);
  EXPECT_EQ(week[0].id, "local-" + state().outbox[0].id);
  EXPECT_EQ(week[0].workDate, "2024-03-11");
}

}  // namespace
}  // namespace zelk::tracker::testing

namespace zelk::tracker::testing {
namespace {

// What the program gives: a client, a store and a device id; the clock, the identifiers, the
// zone and the retry timers are the tracker's own.
TEST(TrackerDefaults, RetriesOnTheExecutorsOwnTimers) {
  boost::asio::io_context context;
  auto transport = std::make_shared<FakeTransport>([](const HttpRequest&) -> HttpResponse {
    throw client::TransportError("connection refused");
  });
  client::ClientOptions options;
  options.baseUrl = "http://127.0.0.1:4000";
  options.tokens = std::make_shared<client::testing::FakeTokenStore>(
      client::TokenPair::make("access-token-1", "refresh-token-1"));
  options.fetch = transport;
  auto local = std::make_shared<MemoryLocalStore>();
  // The clock, the id source and the sleep function stay unset, so the test runs on real time and
  // has to let the context run for as long as the retry needs.
  TrackerDeps deps;
  deps.client = std::make_shared<client::ApiClient>(std::move(options));
  deps.store = std::make_shared<OutboxStore>(*local);
  deps.deviceId = "d0000000-0000-4000-8000-000000000000";
  auto tracker = std::make_unique<Tracker>(context.get_executor(), std::move(deps));

  boost::asio::co_spawn(context, tracker->boot(), boost::asio::detached);
  context.run_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(tracker->state()->online);
  EXPECT_EQ(transport->requestsTo("/api/v1/me").size(), 1u);
  // Three seconds have now passed in total: enough for the retry after two, too short for the one
  // that follows five seconds later.
  context.run_for(std::chrono::milliseconds(2500));  // the first retry waits two seconds
  EXPECT_EQ(transport->requestsTo("/api/v1/me").size(), 2u);

  // The boot has never succeeded, but the stored tokens keep the user signed in, so the punch is
  // recorded and waits.
  boost::asio::co_spawn(context, tracker->start(), boost::asio::detached);
  context.run_for(std::chrono::milliseconds(200));
  ASSERT_EQ(tracker->state()->outbox.size(), 1u);
  const OutboxEntry& punch = tracker->state()->outbox[0];
  EXPECT_EQ(punch.id.size(), 36u);  // a random UUID
  // Five seconds of tolerance cover a slow machine. The point is that the time comes from the
  // system clock, since no clock was supplied.
  EXPECT_NEAR(static_cast<double>(*core::parseInstant(punch.occurredAt)),
              static_cast<double>(engine::systemNowMs()), 5000.0);
  tracker.reset();  // stops the pending retry
  // Lets the context finish whatever the cancelled retry left queued, with the tracker already
  // gone; nothing there may still use it.
  context.run_for(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace zelk::tracker::testing
