/*
 * Sorts what a page sends: text that does not parse is dropped, and a hello goes to the bridge
 * before app() is tested, because the start itself waits for the first one.
 */
#include "ui/browser_app.h"

#include "ui/page_messages.h"
#include "ui/root_controller.h"

namespace zelk::ui {

BrowserApp::BrowserApp(boost::asio::any_io_executor executor,
                       std::shared_ptr<tracker::LocalStore> store, AppConfig config,
                       SendToPages send)
    : store_(std::move(store)),
      bridge_(executor, *store_, send),
      app_(executor, bridge_, store_, std::move(config), std::move(send)) {}

BrowserApp::~BrowserApp() = default;

void BrowserApp::pageMessage(std::string_view json) {
  auto message = parsePageMessage(json);
  if (!message) return;

  if (const auto* hello = std::get_if<PageHello>(&*message)) {
    bridge_.pageHello(hello->query, hello->notificationPermission);
    ++hellos_;
    if (!app()) return;  // the start's own first render reaches this page
    app_.pageMessage(*message);
    // hellos_ is already 1 for the first page, so only the second and later hellos act as the
    // tray's "open".
    if (hellos_ > 1) app()->controller().trayAction("open");
    return;
  }
  if (const auto* click = std::get_if<PageTrayClick>(&*message)) {
    bridge_.trayClick(click->id);
    return;
  }
  app_.pageMessage(*message);
}

}  // namespace zelk::ui
