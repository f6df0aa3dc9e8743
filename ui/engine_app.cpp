/*
 * Runs the start routine as a coroutine and then passes page messages and network notices to the
 * root controller it produced. app_ is the gate between the two phases: while it is null, both
 * kinds of input are dropped.
 */
#include "ui/engine_app.h"

#include <boost/asio/co_spawn.hpp>

#include <cstdio>
#include <exception>

#include "ui/root_controller.h"

namespace zelk::ui {

EngineApp::EngineApp(boost::asio::any_io_executor executor, HostBridge& bridge,
                     std::shared_ptr<tracker::LocalStore> store, AppConfig config, SendToPage send)
    : executor_(executor),
      bridge_(bridge),
      store_(std::move(store)),
      config_(std::move(config)),
      send_(std::move(send)) {}

EngineApp::~EngineApp() = default;

void EngineApp::start() {
  // The completion handler captures this, so the object must outlive the start.
  boost::asio::co_spawn(executor_, startApp(config_, AppDeps{executor_, bridge_, store_, send_}),
                        [this](std::exception_ptr failure, std::unique_ptr<App> app) {
                          // After a failure app_ stays null, so later messages are ignored for the
                          // rest of the run.
                          if (failure) {
                            // Only a wrong build-time or environment setting gets here (say, a
                            // plain-HTTP service address that is not on this machine).
                            try {
                              // An exception_ptr cannot be read directly; rethrowing it is the way
                              // to reach what().
                              std::rethrow_exception(failure);
                            } catch (const std::exception& error) {
                              std::fprintf(stderr, "error while running Zelk: %s\n", error.what());
                            }
                            return;
                          }
                          app_ = std::move(app);
                        });
}

void EngineApp::pageMessage(const PageMessage& message) {
  if (!app_) return;
  RootController& controller = app_->controller();
  // A message holds one alternative, so at most one of these three branches runs, and any other
  // kind falls through without effect.
  if (std::holds_alternative<PageHello>(message)) controller.pageConnected();
  if (const auto* event = std::get_if<PageEvent>(&message)) controller.pageEvent(*event);
  if (std::holds_alternative<PageOnline>(message)) controller.networkBack();
}

void EngineApp::networkBack() {
  if (app_) app_->controller().networkBack();
}

}  // namespace zelk::ui
