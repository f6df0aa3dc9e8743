// zelk-view-gallery: the browser face serving real views with fixed inputs, for the page's
// browser tests. The page address picks the view (/?k=KEY&view=sign-in); the tree is sent
// again every 250 ms, as a busy controller would, so that typing races the patches.
//
// sign-in: a submit is answered with the error line "submitted EMAIL / N characters".
// settings: the switch flips launch at login.
#include "core/instant.h"
#include "core/session.h"
#include "host/browser/browser_face.h"
#include "tracker/day_view.h"
#include "ui/element_json.h"
#include "ui/not_started_view.h"
#include "ui/settings_view.h"
#include "ui/sign_in_view.h"
#include "ui/working_view.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <iostream>
#include <map>

namespace json = boost::json;
using namespace zelk;
using namespace zelk::host::browser;

namespace {

core::EpochMs nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct Page {
  std::string view;
  ui::SignInView signIn;
  ui::SettingsView settings{.name = "Ada Lovelace", .email = "ada@example.com", .autostart = false};
};

class Gallery final : public EngineSession {
 public:
  explicit Gallery(EngineContext& context) : context_(context), tick_(context.loop) { schedule(); }
  ~Gallery() override { tick_.cancel(); }

  void pageConnected(PageId) override {}
  void pageDisconnected(PageId id) override { pages_.erase(id); }

  void pageMessage(PageId id, std::string_view text) override {
    boost::system::error_code ec;
    json::value value = json::parse(text, ec);
    if (ec || !value.is_object()) return;
    const json::object& m = value.as_object();
    auto textOf = [](const json::object& o, std::string_view name) {
      const json::value* v = o.if_contains(name);
      return v && v->is_string() ? std::string(v->as_string()) : std::string();
    };
    std::string type = textOf(m, "type");
    if (type == "hello") {
      std::string query = textOf(m, "query");
      auto at = query.find("view=");
      pages_[id].view = at == std::string::npos ? "sign-in" : query.substr(at + 5, query.find('&', at) - at - 5);
      render(id);
      return;
    }
    auto found = pages_.find(id);
    if (type != "event" || found == pages_.end()) return;
    Page& page = found->second;
    std::string handler = textOf(m, "handler");
    if (handler == "onSubmit") {
      const json::value* fields = m.if_contains("fields");
      if (fields && fields->is_object()) {
        page.signIn.error = "submitted " + textOf(fields->as_object(), "email") + " / " +
                            std::to_string(textOf(fields->as_object(), "password").size()) + " characters";
      }
    } else if (handler == "onAutostart") {
      page.settings.autostart = textOf(m, "value") == "true";
    }
    render(id);
  }

 private:
  void schedule() {
    tick_.expires_after(std::chrono::milliseconds(250));
    tick_.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      for (const auto& [id, page] : pages_) render(id);
      schedule();
    });
  }

  void render(PageId id) {
    const Page& page = pages_[id];
    core::EpochMs now = nowMs();
    ui::Element tree;
    int width = 340, height = 430;
    if (page.view == "not-started") {
      tree = ui::render(ui::NotStartedView{.tz = "Europe/London", .nowMs = now});
      width = 320, height = 310;
    } else if (page.view == "settings") {
      tree = ui::render(page.settings);
      height = 360;
    } else if (page.view == "working") {
      core::Session session;
      session.id = "s1";
      session.startedAt = core::formatInstant(now - 2 * 3600 * 1000 - 17 * 60 * 1000);
      tracker::DayView day{.status = core::WorkStatus::Working,
                           .session = session,
                           .totals = core::sessionTotals(session, core::formatInstant(now))};
      tree = ui::render(ui::WorkingView{.tz = "Europe/London", .nowMs = now, .view = day});
    } else {
      tree = ui::render(page.signIn);
      width = 380, height = 400;
    }
    context_.pages.sendTo(id, json::serialize(json::object{
                                  {"type", "render"},
                                  {"tree", ui::toJsonValue(tree)},
                                  {"size", {{"width", width}, {"height", height}}}}));
  }

  EngineContext context_;
  boost::asio::steady_timer tick_;
  std::map<PageId, Page> pages_;
};

}  // namespace

int main() {
  try {
    BrowserFace face({.stopOnSignals = true}, [](EngineContext& context) {
      return std::make_unique<Gallery>(context);
    });
    face.listen();
    std::cout << "open " << face.pageAddress() << std::endl;
    face.run();
  } catch (const std::exception& e) {
    std::cerr << "zelk-view-gallery: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
