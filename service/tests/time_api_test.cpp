/*
 * Exercises the time-tracking API: punches sent in batches, the snapshot of the day that comes
 * back, the list of sessions and the heartbeat. Tests mostly call sync() with events dated
 * relative to now, turn the verdicts into short strings with resultsOf(), and compare the snapshot
 * or sessions() with the expected state. Recurring themes are that an event id is settled once,
 * that a refused punch does not stop its batch, and that a session belongs to the work date on
 * which it started. Tests that end a session and then look at today call keepMidnightAway() first.
 */
#include "service_test_support.h"

#include <ctime>
#include <regex>
#include <thread>

namespace zelk::service {
namespace {

class TimeApi : public ServiceTest {
 protected:
  // Uses EXPECT_ because the fatal ASSERT_ macros cannot be used in a function that returns a
  // value. Tests that expect a failed request call post() directly.
  json::object sync(json::array events,
                    const std::string& deviceId = "11111111-1111-4111-8111-111111111111") {
    HttpReply reply = post("/api/v1/time/sync", syncBody(std::move(events), deviceId));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return bodyOf(reply).as_object();
  }
  // Joins verdict and reason, as in "ignored NOT_WORKING"; a verdict without a code stays a single
  // word such as "applied".
  static std::vector<std::string> resultsOf(const json::object& answer) {
    std::vector<std::string> out;
    for (const auto& r : answer.at("results").as_array()) {
      std::string text(r.at("result").as_string());
      if (r.as_object().contains("code")) text += " " + std::string(r.at("code").as_string());
      out.push_back(text);
    }
    return out;
  }
  json::array sessions(const std::string& query = "") {
    HttpReply reply = get("/api/v1/time/sessions" + query);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return bodyOf(reply).at("sessions").as_array();
  }
  // A test that ends a session seconds ago and then asks about today breaks when the user's
  // midnight fell in between: give the account a zone whose clock is hours away from it now.
  void keepMidnightAway() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // From 02:00 to 21:59 UTC midnight is at least two hours away and the account's zone can stay.
    if (utc.tm_hour >= 2 && utc.tm_hour < 22) return;
    // The sign in Etc names is reversed: Etc/GMT-12 is twelve hours ahead of UTC. At 23:30 UTC the
    // user's clock then reads 11:30, far from midnight. Call this before the first punch, so that
    // the whole test runs in one zone.
    ASSERT_EQ(service
                  .request("PATCH", "/api/v1/me/settings", R"({"timezone":"Etc/GMT-12"})",
                           bearer(tokens.accessToken))
                  .status,
              200);
  }
};

TEST_F(TimeApi, TodayOfANewAccountIsNotStartedWithTheServiceClock) {
  HttpReply today = get("/api/v1/time/today");
  ASSERT_EQ(today.status, 200);
  auto snapshot = bodyOf(today).as_object();
  EXPECT_EQ(snapshot.at("status"), "not_started");
  EXPECT_TRUE(snapshot.at("session").is_null());
  // Requires exactly three decimals and a Z; other tests compare instants as text and depend on
  // this form.
  EXPECT_TRUE(std::regex_match(std::string(snapshot.at("serverNow").as_string()),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
}

TEST_F(TimeApi, ABatchAppliesInOrderAndTheSnapshotDescribesTheDay) {
  keepMidnightAway();
  // Kept as text because the session and its first break must come back with these very instants.
  const std::string start = secondsFromNow(-40), pause = secondsFromNow(-30),
                    back = secondsFromNow(-20);
  auto answer = sync({syncEvent("start", start), syncEvent("break", pause),
                      syncEvent("resume", back), syncEvent("break", secondsFromNow(-10))});
  EXPECT_EQ(resultsOf(answer),
            (std::vector<std::string>{"applied", "applied", "applied", "applied"}));
  auto snapshot = answer.at("snapshot").as_object();
  EXPECT_EQ(snapshot.at("status"), "on_break");
  auto session = snapshot.at("session").as_object();
  EXPECT_EQ(session.at("startedAt"), start.c_str());
  EXPECT_TRUE(session.at("endedAt").is_null());
  ASSERT_EQ(session.at("breaks").as_array().size(), 2u);
  EXPECT_EQ(session.at("breaks").at(0),
            json::parse(R"({"startedAt":")" + pause + R"(","endedAt":")" + back + "\"}"));
  // The second break has no resume yet, so it is still open and the status is on_break.
  EXPECT_TRUE(session.at("breaks").at(1).at("endedAt").is_null());

  auto ended = sync({syncEvent("end", secondsFromNow(-5))});
  EXPECT_EQ(resultsOf(ended), std::vector<std::string>{"applied"});
  EXPECT_EQ(ended.at("snapshot").at("status"), "finished");
  // An end during a break closes the break with the session.
  auto closed = ended.at("snapshot").at("session").as_object();
  EXPECT_EQ(closed.at("breaks").at(1).at("endedAt"), closed.at("endedAt"));
  // Reading the day afterwards must give the same session that the sync answer described.
  EXPECT_EQ(bodyOf(get("/api/v1/time/today")).at("session"), closed);
}

TEST_F(TimeApi, PunchesTheStatusDoesNotAllowAreSettledWithoutEffect) {
  keepMidnightAway();
  // The first three find no session, so nothing applies until the start at -50. The second start
  // and the resume at -48 do not fit a working session, the end at -40 does, and the last start
  // would open another session on the same day without confirmation.
  auto answer =
      sync({syncEvent("break", secondsFromNow(-60)), syncEvent("end", secondsFromNow(-59)),
            syncEvent("resume", secondsFromNow(-58)), syncEvent("start", secondsFromNow(-50)),
            syncEvent("start", secondsFromNow(-49)), syncEvent("resume", secondsFromNow(-48)),
            syncEvent("end", secondsFromNow(-40)), syncEvent("start", secondsFromNow(-30))});
  EXPECT_EQ(resultsOf(answer), (std::vector<std::string>{
                                   "ignored NOT_WORKING", "ignored NOT_WORKING",
                                   "ignored NOT_ON_BREAK", "applied", "ignored ALREADY_STARTED",
                                   "ignored NOT_ON_BREAK", "applied", "ignored CONFIRM_REQUIRED"}));
  EXPECT_EQ(answer.at("snapshot").at("status"), "finished");

  auto second = json::object(syncEvent("start", secondsFromNow(-20)));
  // The flag is what the refused start lacked; with it a second session opens on the same day.
  second["confirmNewSession"] = true;
  auto again = sync({second});
  EXPECT_EQ(resultsOf(again), std::vector<std::string>{"applied"});
  EXPECT_EQ(again.at("snapshot").at("status"), "working");
  EXPECT_EQ(sessions().size(), 2u);
}

TEST_F(TimeApi, AnEventSentAgainGetsItsFirstVerdictAndChangesNothing) {
  // Ids are held so that the events can be sent again. The resent ones get newly computed
  // instants, so it is the id that identifies them.
  const std::string startId = testUuid(), breakId = testUuid();
  auto first = sync({syncEvent("start", secondsFromNow(-30), startId),
                     syncEvent("break", secondsFromNow(-20), breakId)});
  EXPECT_EQ(resultsOf(first), (std::vector<std::string>{"applied", "applied"}));
  // The same batch again, and the break once more in the same batch as a resume.
  auto again = sync({syncEvent("start", secondsFromNow(-30), startId),
                     syncEvent("break", secondsFromNow(-20), breakId),
                     syncEvent("resume", secondsFromNow(-10)),
                     syncEvent("break", secondsFromNow(-20), breakId)});
  // The last break repeats its old verdict without acting. Had it been applied after the resume,
  // the session would have two breaks and the status would be on_break.
  EXPECT_EQ(resultsOf(again),
            (std::vector<std::string>{"applied", "applied", "applied", "applied"}));
  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.at(0).at("breaks").as_array().size(), 1u);
  EXPECT_EQ(again.at("snapshot").at("status"), "working");

  // A UUID is the same in either case; the answer echoes the text as sent.
  std::string upper = breakId;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Ids from testUuid() hold only decimal digits, which upper-casing leaves alone. Replacing the
  // first eight characters gives 0000000A here and 0000000a below, the same id in two cases.
  upper.replace(0, 8, "0000000A");  // digits only so far: make the case visible
  const std::string lower = "0000000a" + breakId.substr(8);
  sync({syncEvent("break", secondsFromNow(-5), lower)});
  // Sent as a resume but under the id of the break just applied. It counts as a repeat, so the
  // status stays on_break; a resume that took effect would show working.
  auto shouted = sync({syncEvent("resume", secondsFromNow(-4), upper)});
  EXPECT_EQ(shouted.at("results").at(0).at("clientEventId"), upper.c_str());
  EXPECT_EQ(shouted.at("snapshot").at("status"), "on_break");
}

TEST_F(TimeApi, AnEventWhoseAnswerWasLostIsNotAppliedTwice) {
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"lose_answer"})");
  const json::array batch{syncEvent("start", secondsFromNow(-30)),
                          syncEvent("break", secondsFromNow(-20))};
  EXPECT_THROW(post("/api/v1/time/sync", syncBody(batch)), std::runtime_error);
  // Only the client missed the first answer; the punches were stored. The retry gets the original
  // verdicts, and the session still has a single break.
  auto answer = sync(batch);
  EXPECT_EQ(resultsOf(answer), (std::vector<std::string>{"applied", "applied"}));
  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.at(0).at("breaks").as_array().size(), 1u);
}

TEST_F(TimeApi, TheSameBatchSentOnSeveralConnectionsAtOnceAppliesOnce) {
  // The batch is built once, before the threads start, so the eight requests carry the same ids
  // and testUuid() is not called concurrently.
  const json::array batch{syncEvent("start", secondsFromNow(-30)),
                          syncEvent("break", secondsFromNow(-20)),
                          syncEvent("resume", secondsFromNow(-10))};
  std::vector<std::thread> senders;
  // Sized up front: each thread writes only its own element, so no lock is needed, and the vector
  // must not grow while they run. The results are read after the joins.
  std::vector<std::vector<std::string>> answers(8);
  for (std::size_t i = 0; i < answers.size(); ++i)
    senders.emplace_back([&, i] {
      answers[i] = resultsOf(bodyOf(post("/api/v1/time/sync", syncBody(batch))).as_object());
    });
  for (auto& s : senders) s.join();
  // Whichever request comes first, the others must report its verdicts rather than "ignored
  // ALREADY_STARTED".
  for (const auto& a : answers)
    EXPECT_EQ(a, (std::vector<std::string>{"applied", "applied", "applied"}));
  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.at(0).at("breaks").as_array().size(), 1u);
}

TEST_F(TimeApi, AStartWhileAnotherDeviceHasASessionOpenIsAConflict) {
  const std::string phone = "22222222-2222-4222-8222-222222222222";
  const std::string desk = "33333333-3333-4333-8333-333333333333";
  auto onPhone = sync({syncEvent("start", secondsFromNow(-60))}, phone);
  std::string phoneSession(onPhone.at("snapshot").at("session").at("id").as_string());

  const std::string deskStart = testUuid();
  auto onDesk = sync({syncEvent("start", secondsFromNow(-30), deskStart)}, desk);
  // The refused start opens nothing, and the desk is shown the phone's session, which is the one
  // the user has open.
  EXPECT_EQ(resultsOf(onDesk), std::vector<std::string>{"conflict SESSION_OPEN_ON_OTHER_DEVICE"});
  EXPECT_EQ(onDesk.at("snapshot").at("status"), "working");
  EXPECT_EQ(onDesk.at("snapshot").at("session").at("id"), phoneSession.c_str());
  EXPECT_EQ(sessions().size(), 1u);

  // The verdict stays the verdict, even once the other session has ended.
  sync({syncEvent("end", secondsFromNow(-20))}, phone);
  // Judged afresh, this start would no longer clash with an open session. The id was settled as a
  // conflict, so it stays one.
  auto resent = sync({syncEvent("start", secondsFromNow(-30), deskStart)}, desk);
  EXPECT_EQ(resultsOf(resent), std::vector<std::string>{"conflict SESSION_OPEN_ON_OTHER_DEVICE"});
  EXPECT_EQ(sessions().size(), 1u);
  // Break, resume and end act on the user's open session whichever device sends them.
  auto restart = syncEvent("start", secondsFromNow(-10));
  // A session already ended today, so a further start needs the confirmation.
  restart["confirmNewSession"] = true;
  sync({restart}, phone);
  auto pause = sync({syncEvent("break", secondsFromNow(-5))}, desk);
  EXPECT_EQ(resultsOf(pause), std::vector<std::string>{"applied"});
  EXPECT_EQ(pause.at("snapshot").at("status"), "on_break");
}

TEST_F(TimeApi, AFarFuturePunchIsTakenAtTheServiceClock) {
  const auto before = std::chrono::system_clock::now();
  auto answer = sync({syncEvent("start", "2100-01-01T09:00:00.000Z")});
  EXPECT_EQ(resultsOf(answer), std::vector<std::string>{"applied"});
  std::string startedAt(answer.at("snapshot").at("session").at("startedAt").as_string());
  // The text has a fixed width and runs from year to millisecond, so comparing strings compares
  // times. The start must lie between the moment before the request and the service's own clock in
  // the answer.
  EXPECT_GE(startedAt, instantText(before - std::chrono::milliseconds(1)));
  EXPECT_LE(startedAt, std::string(answer.at("snapshot").at("serverNow").as_string()));
}

TEST_F(TimeApi, ASessionBelongsToTheWorkDateOfItsStartInTheUsersZone) {
  ASSERT_EQ(service
                .request("PATCH", "/api/v1/me/settings", R"({"timezone":"Europe/Berlin"})",
                         bearer(tokens.accessToken))
                .status,
            200);
  // Berlin is one or two hours ahead of UTC, so 23:30Z is 00:30 or 01:30 on the following day
  // there. The session therefore counts for the later date although its UTC start carries the
  // earlier one.
  const std::string before = dateDaysAgo(10), after = dateDaysAgo(9);
  sync({syncEvent("start", before + "T23:30:00Z"), syncEvent("end", after + "T01:00:00Z")});
  auto next = sessions("?limit=200&from=" + after + "&to=" + after);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next.at(0).at("workDate"), after.c_str());
  EXPECT_EQ(next.at(0).at("startedAt"), (before + "T23:30:00.000Z").c_str());
  EXPECT_TRUE(sessions("?from=" + before + "&to=" + before).empty());
}

TEST_F(TimeApi, AnOpenSessionFromAnEarlierDayStillDecidesToday) {
  sync({syncEvent("start", dateDaysAgo(3) + "T20:00:00Z")});
  auto today = bodyOf(get("/api/v1/time/today"));
  // A session left open three days ago still counts as the current one, so the status is working,
  // yet it keeps the work date of its start.
  EXPECT_EQ(today.at("status"), "working");
  EXPECT_EQ(today.at("session").at("workDate"), dateDaysAgo(3).c_str());
  auto ended = sync({syncEvent("end", secondsFromNow(-1))});
  EXPECT_EQ(resultsOf(ended), std::vector<std::string>{"applied"});
  // Ended, it belongs to its own day; today has nothing yet.
  EXPECT_EQ(ended.at("snapshot").at("status"), "not_started");
}

TEST_F(TimeApi, SessionsListTheLatestInStartOrderWithinTheDates) {
  const std::string d1 = dateDaysAgo(8), d2 = dateDaysAgo(7), d3 = dateDaysAgo(6),
                    d4 = dateDaysAgo(5);
  for (const std::string& day : {d1, d2, d3, d4}) {
    auto start = json::object(syncEvent("start", day + "T09:00:00Z"));
    // Harmless on starts that need no confirmation, so the loop can treat the four days alike.
    start["confirmNewSession"] = true;
    sync({start, syncEvent("end", day + "T17:00:00Z")});
  }
  auto dates = [](const json::array& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.emplace_back(s.at("workDate").as_string());
    return out;
  };
  // The limit keeps the latest two, but they are listed oldest first: d3, then d4.
  EXPECT_EQ(dates(sessions("?limit=2")), (std::vector<std::string>{d3, d4}));
  // Both ends of the range are included.
  EXPECT_EQ(dates(sessions("?limit=200&from=" + d2 + "&to=" + d3)),
            (std::vector<std::string>{d2, d3}));
  EXPECT_EQ(dates(sessions("?from=" + d4)), std::vector<std::string>{d4});
}

TEST_F(TimeApi, APunchNeverGoesBackBeforeTheAccountsLastMark) {
  keepMidnightAway();
  sync({syncEvent("start", secondsFromNow(-60)), syncEvent("end", secondsFromNow(-30))});
  const std::string ended(
      bodyOf(get("/api/v1/time/today")).at("session").at("endedAt").as_string());
  // A second session whose start a slow device clock puts inside the first.
  auto restart = syncEvent("start", secondsFromNow(-45));
  restart["confirmNewSession"] = true;
  auto answer = sync({restart, syncEvent("break", secondsFromNow(-50))});
  // Both punches are accepted but moved forward: the start from -45 and the break from -50 both
  // land on the earlier end at -30, so sessions do not overlap and time does not run backwards.
  EXPECT_EQ(resultsOf(answer), (std::vector<std::string>{"applied", "applied"}));
  auto session = answer.at("snapshot").at("session");
  EXPECT_EQ(session.at("startedAt"), ended.c_str());
  EXPECT_EQ(session.at("breaks").at(0).at("startedAt"), ended.c_str());
}

TEST_F(TimeApi, PunchesOfAWrongDeviceClockAreSettledWithoutEffect) {
  const std::string longAgo =
      instantText(std::chrono::system_clock::now() - std::chrono::hours(24 * 91));
  for (const std::string& at :
       {std::string("1969-12-31T23:59:59Z"), std::string("0000-01-01T00:00:00+23:59"),
        std::string("1970-01-01T00:00:00Z"), longAgo}) {
    // A bad instant is settled with a verdict in a normal 200 answer, so the device can drop the
    // punch and the rest of its batch still goes through. The corrections API answers 400 to such
    // instants.
    auto answer = sync({syncEvent("start", at)});
    EXPECT_EQ(resultsOf(answer), std::vector<std::string>{"ignored OUT_OF_RANGE"}) << at;
    EXPECT_EQ(answer.at("snapshot").at("status"), "not_started") << at;
  }
  EXPECT_TRUE(sessions().empty());
  const std::string recent =
      instantText(std::chrono::system_clock::now() - std::chrono::hours(24 * 89));
  // 89 days back is accepted where 91 was not, so the limit lies between the two.
  EXPECT_EQ(resultsOf(sync({syncEvent("start", recent)})), std::vector<std::string>{"applied"});
}

TEST_F(TimeApi, ASessionKeepsAtMostAThousandBreaks) {
  const auto first = std::chrono::system_clock::now() - std::chrono::hours(2);
  // Steps of 100 ms put the 2001 events within 200 seconds of a start two hours ago, so none of
  // them reaches into the future.
  auto at = [&](int i) { return instantText(first + std::chrono::milliseconds(100) * i); };
  json::array events{syncEvent("start", at(0))};
  int next = 1;
  for (int pair = 0; pair < 1000; ++pair) {
    events.push_back(syncEvent("break", at(next++)));
    events.push_back(syncEvent("resume", at(next++)));
  }
  // Sends slices of 500: four full ones and a last one with a single event. std::min keeps the end
  // iterator inside the array.
  for (std::size_t from = 0; from < events.size(); from += 500)
    sync(json::array(
        events.begin() + static_cast<std::ptrdiff_t>(from),
        events.begin() + static_cast<std::ptrdiff_t>(std::min(events.size(), from + 500))));
  events = {};
  events.push_back(syncEvent("break", at(next++)));
  events.push_back(syncEvent("resume", at(next++)));
  events.push_back(syncEvent("end", at(next++)));
  auto answer = sync(std::move(events));
  // The 1001st break is refused, so the resume after it finds no open break. The end still
  // applies, so a full session can be closed.
  EXPECT_EQ(resultsOf(answer), (std::vector<std::string>{"ignored TOO_MANY_BREAKS",
                                                         "ignored NOT_ON_BREAK", "applied"}));
  EXPECT_EQ(answer.at("snapshot").at("session").at("breaks").as_array().size(), 1000u);
}

TEST_F(TimeApi, HeartbeatAnswersTheSnapshotAndTheClockSkew) {
  HttpReply beat = post("/api/v1/time/heartbeat", json::object{{"deviceNow", secondsFromNow(-5)}});
  ASSERT_EQ(beat.status, 200) << beat.body;
  auto answer = bodyOf(beat).as_object();
  EXPECT_EQ(answer.at("status"), "not_started");
  EXPECT_TRUE(answer.contains("session"));
  EXPECT_TRUE(answer.contains("serverNow"));
  // The skew is the service's clock minus the device's: a device five seconds slow gives at least
  // 5000. The upper bound leaves three seconds for the request to arrive.
  EXPECT_GE(answer.at("skewMs").as_int64(), 5000);
  EXPECT_LT(answer.at("skewMs").as_int64(), 8000);

  // An empty body is allowed. Without a device time there is nothing to compare, so the skew is
  // null instead of zero.
  HttpReply bare =
      service.request("POST", "/api/v1/time/heartbeat", "", bearer(tokens.accessToken));
  ASSERT_EQ(bare.status, 200) << bare.body;
  EXPECT_TRUE(bodyOf(bare).at("skewMs").is_null());
}

}  // namespace
}  // namespace zelk::service
