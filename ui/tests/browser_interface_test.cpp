#include "ui/browser_interface.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "tracker/memory_local_store.h"
#include "ui/root_controller.h"

namespace zelk::ui {
namespace {

// The browser face's glue, with nobody signed in (so no exchange with a service is needed).
struct BrowserInterfaceTest : ::testing::Test {
  boost::asio::io_context context;
  std::shared_ptr<tracker::MemoryLocalStore> store = std::make_shared<tracker::MemoryLocalStore>();
  std::vector<boost::json::object> sent;
  BrowserInterface app{
      context.get_executor(),
      store,
      {"http://127.0.0.1:1", "http://127.0.0.1:3000"},
      [this](std::string m) { sent.push_back(boost::json::parse(m).as_object()); }};

  void runFor(int ms) {
    context.restart();
    context.run_for(std::chrono::milliseconds(ms));
  }
  // Runs the loop until `done` holds (within seconds), then a little longer so that anything
  // sent twice would show; a slow, loaded machine only takes longer.
  template <class Done>
  void runUntil(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) runFor(10);
    runFor(50);
  }
  std::string dump() const {
    std::string out;
    for (const auto& m : sent) out += boost::json::serialize(m) + "\n";
    return out;
  }
  int count(std::string_view type) const {
    int n = 0;
    for (const auto& m : sent) n += m.at("type").as_string() == type;
    return n;
  }
};

TEST_F(BrowserInterfaceTest, TheStartWaitsForTheFirstPageThenDrawsForIt) {
  app.start();
  runFor(50);
  EXPECT_EQ(app.app(), nullptr);  // the launch decision needs the page's address
  EXPECT_TRUE(sent.empty());

  app.pageMessage(1, R"({"type":"hello","query":"","notificationPermission":"default"})");
  runUntil([&] { return count("render") > 0; });
  ASSERT_NE(app.app(), nullptr);
  EXPECT_TRUE(app.app()->shownAtLaunch());
  EXPECT_EQ(count("render"), 1);
  for (const auto& m : sent) {
    if (m.at("type").as_string() == "render") {
      EXPECT_EQ(m.at("size"), (boost::json::object{{"width", 380}, {"height", 400}}));
    }
  }
  EXPECT_EQ(count("title"), 1);
}

TEST_F(BrowserInterfaceTest, ALaterPageGetsEverythingAgainAndOpensTheWindow) {
  app.start();
  app.pageMessage(1, R"({"type":"hello","query":"?autostarted"})");
  runUntil([&] { return count("render") > 0; });
  ASSERT_NE(app.app(), nullptr);
  EXPECT_TRUE(app.app()->shownAtLaunch());  // signed out: shown even after a login launch

  sent.clear();
  app.pageMessage(1, R"({"type":"hello","query":""})");
  runUntil([&] { return count("render") > 0; });
  EXPECT_EQ(count("render"), 1);
  EXPECT_EQ(count("title"), 1) << dump();
  EXPECT_EQ(count("tray"), 1);

  // The page's tray hook reaches the controller; junk reaches nothing.
  app.pageMessage(1, R"({"type":"trayClick","id":"quit"})");
  app.pageMessage(1, "not json");
  app.pageMessage(1, R"({"type":"event"})");
  runUntil([&] { return count("close") > 0; });
  EXPECT_EQ(count("close"), 1);
}

TEST_F(BrowserInterfaceTest, NothingIsDrawnWhileEveryPageIsOutOfSight) {
  auto draws = [&] { return count("render") + count("patch"); };
  auto submit = [&] {
    // A sign-in against a port where nobody listens: in flight, then failed; the view changes
    // twice.
    app.pageMessage(
        1, R"({"type":"event","handler":"onSubmit","fields":{"email":"a@b.c","password":"pw"}})");
    runFor(1000);
  };
  app.start();
  app.pageMessage(1, R"({"type":"hello","query":""})");
  app.pageMessage(2, R"({"type":"hello","query":"","hidden":true})");
  runUntil([&] { return draws() > 0; });
  app.pageMessage(1, R"({"type":"visibility","hidden":true})");
  runFor(50);
  sent.clear();
  submit();
  EXPECT_EQ(draws(), 0) << dump();

  // One page in sight is enough; the changes missed meanwhile come with the next drawing.
  app.pageMessage(2, R"({"type":"visibility","hidden":false})");
  runUntil([&] { return draws() > 0; });
  EXPECT_EQ(draws(), 1) << dump();

  // The page in sight has gone: the one left is out of sight.
  app.pageGone(2);
  sent.clear();
  submit();
  EXPECT_EQ(draws(), 0) << dump();
}

}  // namespace
}  // namespace zelk::ui
