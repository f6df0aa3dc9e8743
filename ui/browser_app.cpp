#include "ui/browser_app.h"

#include <boost/asio/co_spawn.hpp>

#include <cstdio>
#include <exception>

#include "ui/page_messages.h"
#include "ui/root_controller.h"

namespace zelk::ui {

BrowserApp::BrowserApp(boost::asio::any_io_executor executor,
                       std::shared_ptr<tracker::LocalStore> store, AppConfig config,
                       SendToPages send)
    : executor_(executor),
      store_(std::move(store)),
      config_(std::move(config)),
      send_(std::move(send)),
      bridge_(executor, *store_, send_) {}

BrowserApp::~BrowserApp() = default;

void BrowserApp::start() {
  boost::asio::co_spawn(executor_, startApp(config_, AppDeps{executor_, bridge_, store_, send_}),
                        [this](std::exception_ptr failure, std::unique_ptr<App> app) {
                          if (failure) {
                            // Only a wrong build-time or environment setting gets here (say, a
                            // plain-HTTP service address that is not on this machine).
                            try {
                              std::rethrow_exception(failure);
                            } catch (const std::exception& error) {
                              std::fprintf(stderr, "error while running Zelk: %s\n", error.what());
                            }
                            return;
                          }
                          app_ = std::move(app);
                        });
}

void BrowserApp::pageMessage(std::string_view json) {
  auto message = parsePageMessage(json);
  if (!message) return;
  RootController* controller = app_ ? &app_->controller() : nullptr;

  if (const auto* hello = std::get_if<PageHello>(&*message)) {
    bridge_.pageHello(hello->query, hello->notificationPermission);
    ++hellos_;
    if (!controller) return;  // the start's own first render reaches this page
    controller->pageConnected();
    if (hellos_ > 1) controller->trayAction("open");
    return;
  }
  if (const auto* click = std::get_if<PageTrayClick>(&*message)) {
    bridge_.trayClick(click->id);
    return;
  }
  if (!controller) return;
  if (const auto* event = std::get_if<PageEvent>(&*message)) controller->pageEvent(*event);
  if (std::holds_alternative<PageOnline>(*message)) controller->networkBack();
}

}  // namespace zelk::ui
