/*
 * Stands in for the engine behind the page link: one DemoState holds the counters and texts, and
 * the whole tree is drawn again as JSON from it. A page first sends hello and gets the title, tray
 * items and tree for itself; its later messages change the state that all pages share, and the new
 * tree goes to all of them. A one-second timer does the same with the tick count. DemoEngine owns
 * the state, and the timer's handler refers to it only weakly.
 */
#include "host/browser/demo_page_handler.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json.hpp>

#include <chrono>

namespace zelk::host::browser {
namespace {

namespace json = boost::json;

json::object element(std::string tag, json::object attrs = {}) {
  return {{"tag", std::move(tag)}, {"attrs", std::move(attrs)}};
}

json::object withText(json::object node, std::string text) {
  node["text"] = std::move(text);
  return node;
}

json::object withChildren(json::object node, json::array children) {
  node["children"] = std::move(children);
  return node;
}

// Replaces the node's whole "on" object, so a node carries one event at most: a second call would
// drop the first.
json::object on(json::object node, std::string event, std::string handler) {
  node["on"] = json::object{{std::move(event), std::move(handler)}};
  return node;
}

struct DemoState {
  explicit DemoState(PageHandlerContext c) : context(c) {}

  // Must stay above tick, whose initializer reads context.loop: members are initialised in the
  // order they are declared.
  PageHandlerContext context;
  boost::asio::steady_timer tick{context.loop};
  int clicks = 0;
  int ticks = 0;
  std::string note;
  std::string trayChoice = "none";
  std::string lastHello = "none";
  int onlineNotices = 0;

  // Builds the full tree from the current fields and keeps nothing between calls, so a new field
  // shows up only once it is read here. With clicks at 3 the paragraph reads "Clicked 3 times".
  std::string render() const {
    auto count =
        on(element("button", {{"type", "button"}, {"class", "demo-count"}, {"id", "count"}}),
           "click", "onCount");
    count = withChildren(count, {element("icon", {{"name", "play"}, {"size", "14"}}),
                                 json::object{{"tag", "span"}, {"text", "Count"}}});
    auto entry = on(element("input", {{"type", "text"},
                                      {"name", "note"},
                                      {"id", "note"},
                                      {"autocomplete", "off"},
                                      {"aria-label", "Note"},
                                      {"value", note}}),
                    "input", "onNote");
    json::object tree = withChildren(
        element("main", {{"class", "demo"}}),
        {
            withText(element("h1"), "Page link demo"),
            element("illustration",
                    {{"name", "waving"}, {"size", "90"}, {"aria-label", "Zelk waving hello"}}),
            withText(element("p", {{"id", "clicks"}}),
                     "Clicked " + std::to_string(clicks) + " times"),
            count,
            withChildren(on(element("form", {{"id", "note-form"}}), "submit", "onSubmit"), {entry}),
            withText(element("p", {{"id", "echo"}}), "You typed: " + note),
            withText(element("p", {{"id", "tray"}}), "Tray: " + trayChoice),
            withText(element("p", {{"id", "hello"}}), "Hello: " + lastHello),
            withText(element("p", {{"id", "online"}}),
                     "Online notices: " + std::to_string(onlineNotices)),
            withText(element("p", {{"id", "tick"}}), "Tick " + std::to_string(ticks)),
            element("icon", {{"name", "swap"}}),
            withText(
                on(element("button", {{"type", "button"}, {"id", "notify"}}), "click", "onNotify"),
                "Notify"),
            withText(on(element("button", {{"type", "button"}, {"id", "open-link"}}), "click",
                        "onOpenLink"),
                     "Open link"),
            withText(on(element("button", {{"type", "button"}, {"id", "open-script"}}), "click",
                        "onOpenScript"),
                     "Open script"),
        });
    return json::serialize(json::object{
        {"type", "render"}, {"tree", tree}, {"size", {{"width", 340}, {"height", 430}}}});
  }

  // Used for hello only; later changes send just the tree, so the title and tray items are not
  // repeated.
  void sendEverythingTo(PageId page) {
    context.pages.sendTo(page,
                         json::serialize(json::object{{"type", "title"}, {"text", "Zelk · Demo"}}));
    context.pages.sendTo(
        page, json::serialize(json::object{
                  {"type", "tray"},
                  {"items", json::array{json::object{{"id", "open"}, {"label", "Open Zelk"}},
                                        json::object{{"id", "start"}, {"label", "Start Work"}}}}}));
    context.pages.sendTo(page, render());
  }

  // Text that is not a JSON object, or has an unknown type, is dropped without an answer. Hello,
  // onNotify and the two open handlers return early; what is left ends in a render for all pages,
  // even an event whose handler no branch knows.
  void onMessage(PageId page, std::string_view text) {
    boost::system::error_code ec;
    json::value message = json::parse(text, ec);
    if (ec || !message.is_object()) return;
    const json::object& m = message.as_object();
    // A missing field and one that is not a string both read as empty, so the callers need no type
    // checks of their own.
    auto field = [&](std::string_view name) -> std::string {
      const json::value* v = m.if_contains(name);
      return v && v->is_string() ? std::string(v->as_string()) : std::string();
    };
    std::string type = field("type");
    if (type == "hello") {
      const json::value* motion = m.if_contains("reducedMotion");
      // A query of "?a", permission "granted" and reducedMotion true give: query "?a",
      // notifications granted, reduced motion on. Other pages see it with their next render.
      lastHello = "query \"" + field("query") + "\", notifications " +
                  field("notificationPermission") + ", reduced motion " +
                  (motion && motion->is_bool() && motion->as_bool() ? "on" : "off");
      sendEverythingTo(page);
      return;
    }
    if (type == "trayClick") {
      trayChoice = field("id");
    } else if (type == "event") {
      std::string handler = field("handler");
      if (handler == "onCount") ++clicks;
      if (handler == "onNotify") {
        context.pages.sendToAll(json::serialize(json::object{
            {"type", "notify"}, {"title", "Ready to start work?"}, {"body", "Demo notice"}}));
        return;
      }
      if (handler == "onOpenLink" || handler == "onOpenScript") {
        std::string url =
            handler == "onOpenLink" ? "https://dashboard.invalid/today" : "javascript:alert(1)";
        context.pages.sendTo(page,
                             json::serialize(json::object{{"type", "openUrl"}, {"url", url}}));
        return;
      }
      // A missing value empties the note here, while a submit without a text note leaves it as it
      // was.
      if (handler == "onNote") note = field("value");
      if (handler == "onSubmit") {
        if (const json::value* fields = m.if_contains("fields"); fields && fields->is_object()) {
          if (const json::value* n = fields->as_object().if_contains("note"); n && n->is_string()) {
            note = std::string(n->as_string());
          }
        }
      }
    } else if (type == "online") {
      ++onlineNotices;
    } else {
      return;
    }
    context.pages.sendToAll(render());
  }
};

void scheduleTick(const std::shared_ptr<DemoState>& state) {
  state->tick.expires_after(std::chrono::seconds(1));
  // The weak pointer keeps a pending wait from holding the state alive; the lock holds it for the
  // length of one run.
  state->tick.async_wait([weak = std::weak_ptr<DemoState>(state)](boost::system::error_code ec) {
    auto state = weak.lock();
    if (ec || !state) return;
    ++state->ticks;
    state->context.pages.sendToAll(state->render());
    // The next wait is armed only from the end of this one, so at most one is pending.
    scheduleTick(state);
  });
}

class DemoEngine final : public PageHandler {
 public:
  explicit DemoEngine(PageHandlerContext& context) : state_(std::make_shared<DemoState>(context)) {
    scheduleTick(state_);
  }
  // Ends the pending wait with an error, so its handler returns without arming another.
  ~DemoEngine() override { state_->tick.cancel(); }

  // Nothing is sent here; hello brings the page its title, tray items and tree.
  void pageConnected(PageId) override {}
  void pageMessage(PageId page, std::string_view json) override { state_->onMessage(page, json); }
  void pageDisconnected(PageId) override {}

 private:
  std::shared_ptr<DemoState> state_;
};

}  // namespace

std::unique_ptr<PageHandler> makeDemoPageHandler(PageHandlerContext& context) {
  return std::make_unique<DemoEngine>(context);
}

}  // namespace zelk::host::browser
