// A scripted week of time away, through the whole engine: the host's signals reach the root
// controller, its questions are answered on the page, and the answers go through the real
// tracker to the real local service. Every day at the service must then be exactly what the
// answers said: a lunch lock recorded as a break (or kept as work), a sleep overnight asked
// about as a forgotten end, a short away under the threshold that asks nothing, an evening
// away that ends the day, and a forgotten end across a night that changes the clocks.
//
// The service dates punches by its own clock, which cannot be moved, and takes punches up to
// 90 days old; so the week is the one before the latest daylight-saving change (a Saturday
// night) of a few zones within that window, and the test is skipped when none is.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include <cstdio>
#include <iostream>

#include "client/api_client.h"
#include "client/system_transport.h"
#include "client/testing/fake_token_store.h"
#include "core/calendar.h"
#include "core/formats.h"
#include "core/zone.h"
#include "engine/testing/fake_time.h"
#include "service/testing/service_process.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tests/temp_dir.h"
#include "tracker/tracker.h"
#include "ui/root_controller.h"
#include "ui/testing/recording_bridge.h"
#include "ui/tests/tree_query.h"
#include "ui/tracker_adapter.h"

namespace zelk::ui {
namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using core::AwayKind;
using core::EpochMs;

constexpr EpochMs hourMs = 3'600'000;
constexpr EpochMs dayMs = 24 * hourMs;

std::string dateAfter(const std::string& date, int days) {
  return core::localDate(*core::parseInstant(date + "T12:00:00Z") + days * dayMs,
                         std::string_view("UTC"));
}

// The instant of a wall-clock time in the zone (never inside a gap: the week's times are not
// in the night).
EpochMs localMs(const std::string& date, int hour, int minute, const std::string& zone) {
  char text[32];
  std::snprintf(text, sizeof text, "%sT%02d:%02d:00Z", date.c_str(), hour, minute);
  const EpochMs asUtc = *core::parseInstant(text);
  EpochMs guess = asUtc;
  for (int i = 0; i < 3; ++i)
    guess = asUtc - core::wallClock(guess, std::string_view(zone)).offsetMinutes * 60'000LL;
  return guess;
}

struct DstNight {
  std::string zone;
  std::string sunday;  // the date the clocks change
};

// The latest Saturday-to-Sunday clock change among a few zones, 8 to 80 days ago.
std::optional<DstNight> latestDstNight(EpochMs now) {
  std::optional<DstNight> found;
  EpochMs foundAt = 0;
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Sydney",
                           "Pacific/Auckland", "America/Santiago"}) {
    const std::string_view name(zone);
    for (EpochMs t = now - 8 * dayMs; t > now - 80 * dayMs; t -= hourMs) {
      const core::WallClock before = core::wallClock(t - hourMs, name);
      const core::WallClock after = core::wallClock(t, name);
      if (before.offsetMinutes == after.offsetMinutes || after.weekday != 7) continue;
      if (t > foundAt) {
        foundAt = t;
        found = DstNight{zone, core::localDate(t, name)};
      }
      break;
    }
  }
  return found;
}

class AwayWeekTest : public ::testing::Test {
 public:
  void SetUp() override {
    night = latestDstNight(engine::systemNowMs());
    if (!night) GTEST_SKIP() << "no clock change on a Saturday night in the last 80 days";
    zone = night->zone;
    service.addUser(email, password, {.name = "Ann", .timezone = zone});

    client::ClientOptions options;
    options.baseUrl = service.baseUrl();
    options.tokens = tokens;
    options.fetch = std::make_shared<client::SystemTransport>();
    tracker::TrackerDeps deps;
    deps.client = std::make_shared<client::ApiClient>(std::move(options));
    deps.store = std::make_shared<tracker::OutboxStore>(*local);
    deps.deviceId = "5d0c3a0e-1b2f-4c3d-8e4f-000000000018";
    deps.deviceTimezone = zone;
    deps.accountStore = local;
    deps.now = clock.clock();
    deps.sleep = timers.sleeper();
    engine = std::make_unique<tracker::Tracker>(context.get_executor(), std::move(deps));
    adapter = std::make_unique<TrackerAdapter>(*engine);

    ControllerDeps controllerDeps{*adapter,        bridge,
                                  *local,          timers.sleeper(),
                                  clock.clock(),   [](std::string) {},
                                  "http://x.test", context.get_executor()};
    controllerDeps.awaySignals = true;
    monday = dateAfter(night->sunday, -6);
    clock.set(localMs(monday, 8, 0, zone));
    run(engine->signIn(email, password));
    controller = std::make_unique<RootController>(std::move(controllerDeps), true);
    controller->mount();
    settle();
  }
  void TearDown() override {
    controller.reset();
    adapter.reset();
    context.stop();
    context.restart();
    engine.reset();
  }

  // Runs the loop until nothing happens for a tenth of a second (the service answers on
  // loopback within that).
  void settle() {
    for (int quiet = 0; quiet < 5;) {
      context.restart();
      quiet = context.run_one_for(std::chrono::milliseconds(20)) ? 0 : quiet + 1;
    }
  }
  template <class T>
  T run(asio::awaitable<T> operation) {
    auto future = asio::co_spawn(context, std::move(operation), asio::use_future);
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      context.restart();
      context.run_one_for(std::chrono::milliseconds(10));
    }
    return future.get();
  }

  void to(int day, int hour, int minute) {
    clock.set(localMs(dateAfter(monday, day), hour, minute, zone));
  }
  void start(int day, int hour, int minute) {
    to(day, hour, minute);
    run(engine->start());
    settle();
  }
  void end(int day, int hour, int minute) {
    to(day, hour, minute);
    run(engine->end());
    settle();
  }
  void away(AwayKind kind, int day, int hour, int minute) {
    to(day, hour, minute);
    controller->userAway({kind, clock.now()});
    settle();
  }
  void back(AwayKind kind, int day, int hour, int minute) {
    to(day, hour, minute);
    if (kind == AwayKind::Idle)
      controller->userActive(clock.now());
    else
      controller->userBack({kind, clock.now()});
    settle();
  }
  // Clicks an answer of the question on screen, as the page would.
  void answer(const std::string& name) {
    ASSERT_EQ(controller->shownScreen(), Screen::Away) << name;
    const Element* button = testing::findByRole(*controller->sentTree(), "button", name);
    ASSERT_NE(button, nullptr) << name;
    PageEvent event;
    event.handler = button->on.at("click");
    event.text = *button->attrText("value");
    controller->pageEvent(event);
    settle();
    run(engine->flush());
    settle();
  }
  std::string shownTitle() const { return testing::textsOf(*controller->sentTree()).at(1); }

  const std::string email = "ann@example.com", password = "secret-pass";
  service::testing::ServiceProcess service;
  tracker::testing::TempDir dir;
  std::shared_ptr<tracker::SqliteLocalStore> local =
      std::make_shared<tracker::SqliteLocalStore>(dir.path() / "local.db");
  std::shared_ptr<client::testing::FakeTokenStore> tokens =
      std::make_shared<client::testing::FakeTokenStore>();
  engine::testing::FakeClock clock;
  engine::testing::FakeSleep timers{clock};
  testing::RecordingBridge bridge;
  asio::io_context context;
  std::unique_ptr<tracker::Tracker> engine;
  std::unique_ptr<TrackerAdapter> adapter;
  std::unique_ptr<RootController> controller;
  std::optional<DstNight> night;
  std::string zone, monday;
};

TEST_F(AwayWeekTest, EveryDayAtTheServiceIsWhatTheAnswersSaid) {
  // Monday: a lunch lock, recorded as a break.
  start(0, 9, 0);
  away(AwayKind::Lock, 0, 12, 5);
  back(AwayKind::Lock, 0, 12, 40);
  EXPECT_EQ(shownTitle(), "You were away 12:05 PM \u2013 12:40 PM");
  answer("Record as a break");
  end(0, 17, 30);

  // Tuesday: lunch away from the keyboard, and seven minutes at the coffee machine that the
  // threshold (15 minutes) does not ask about.
  start(1, 9, 0);
  away(AwayKind::Idle, 1, 12, 0);
  back(AwayKind::Idle, 1, 12, 45);
  answer("Record as a break");
  away(AwayKind::Lock, 1, 15, 0);
  back(AwayKind::Lock, 1, 15, 7);
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
  end(1, 17, 0);

  // Wednesday: lunch kept as work, the laptop closed at 17:45 and opened on Thursday.
  start(2, 9, 0);
  away(AwayKind::Lock, 2, 12, 10);
  back(AwayKind::Lock, 2, 12, 50);
  answer("Keep as work");
  away(AwayKind::Sleep, 2, 17, 45);
  back(AwayKind::Sleep, 3, 8, 30);
  EXPECT_EQ(shownTitle(), "You were last here at 5:45 PM yesterday.");
  answer("End it then");

  // Thursday: a lunch break, and an evening away that ends the day when the user left.
  start(3, 8, 31);
  away(AwayKind::Lock, 3, 12, 5);
  back(AwayKind::Lock, 3, 12, 40);
  answer("Record as a break");
  away(AwayKind::Idle, 3, 16, 50);
  back(AwayKind::Idle, 3, 17, 40);
  answer("End work at 4:50 PM");

  // Friday: an ordinary day.
  start(4, 9, 0);
  away(AwayKind::Lock, 4, 12, 0);
  back(AwayKind::Lock, 4, 12, 30);
  answer("Record as a break");
  end(4, 16, 0);

  // Saturday evening: a break, then a sleep across the night the clocks change.
  start(5, 20, 0);
  away(AwayKind::Lock, 5, 21, 0);
  back(AwayKind::Lock, 5, 21, 20);
  answer("Record as a break");
  away(AwayKind::Sleep, 5, 23, 0);
  back(AwayKind::Sleep, 6, 9, 0);
  EXPECT_EQ(shownTitle(), "You were last here at 11:00 PM yesterday.");
  answer("End it then");

  auto tokens = service.signIn(email, password);
  auto reply =
      service.request("GET", "/api/v1/time/sessions?from=" + monday + "&to=" + dateAfter(monday, 6),
                      "", {{"authorization", "Bearer " + tokens.accessToken}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const json::array sessions = json::parse(reply.body).at("sessions").as_array();

  auto clockTime = [&](const json::value& instant) {
    return core::formatClockTime(std::string(instant.as_string()), std::string_view(zone));
  };
  std::vector<std::string> days;
  std::printf("The scripted week at the service (%s, clocks change on %s):\n", zone.c_str(),
              night->sunday.c_str());
  for (const auto& value : sessions) {
    const json::object& s = value.as_object();
    std::string day = std::string(s.at("workDate").as_string()) + " " +
                      clockTime(s.at("startedAt")) + " to " + clockTime(s.at("endedAt"));
    core::Session session{std::string(s.at("id").as_string()),
                          std::nullopt,
                          std::string(s.at("startedAt").as_string()),
                          std::string(s.at("endedAt").as_string()),
                          {}};
    for (const auto& pause : s.at("breaks").as_array()) {
      day +=
          ", break " + clockTime(pause.at("startedAt")) + " to " + clockTime(pause.at("endedAt"));
      session.breaks.push_back({std::string(pause.at("startedAt").as_string()),
                                std::string(pause.at("endedAt").as_string())});
    }
    const auto totals = core::sessionTotals(session, *core::parseInstant(*session.endedAt));
    std::printf("  %s; worked %s\n", day.c_str(),
                core::formatDuration(totals.workingSeconds).c_str());
    days.push_back(day);
  }
  EXPECT_EQ(days, (std::vector<std::string>{
                      monday + " 9:00 AM to 5:30 PM, break 12:05 PM to 12:40 PM",
                      dateAfter(monday, 1) + " 9:00 AM to 5:00 PM, break 12:00 PM to 12:45 PM",
                      dateAfter(monday, 2) + " 9:00 AM to 5:45 PM",
                      dateAfter(monday, 3) + " 8:31 AM to 4:50 PM, break 12:05 PM to 12:40 PM",
                      dateAfter(monday, 4) + " 9:00 AM to 4:00 PM, break 12:00 PM to 12:30 PM",
                      dateAfter(monday, 5) + " 8:00 PM to 11:00 PM, break 9:00 PM to 9:20 PM",
                  }));
}

}  // namespace
}  // namespace zelk::ui
