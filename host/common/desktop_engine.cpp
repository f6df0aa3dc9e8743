/*
 * Builds the engine's objects on the engine thread and carries events between it and the main
 * thread. Calls from the platform are posted to the runner, and page texts and failures return
 * through postToMain. The channel, bridge and app are touched inside runner tasks, which is why
 * they need no lock. Tasks arriving while these pointers are empty do nothing.
 */
#include "host/common/desktop_engine.h"

#include <boost/json/value.hpp>

#include <exception>

#include "ui/desktop_bridge.h"
#include "ui/engine_app.h"
#include "ui/page_messages.h"

namespace zelk::host {

DesktopEngine::DesktopEngine(Options options) : options_(std::move(options)) {}

DesktopEngine::~DesktopEngine() {
  // Posted tasks hold this, so the runner has to stop before the members go away.
  stop();
}

void DesktopEngine::start(std::function<void(std::string description)> onFailure) {
  runner_.post([this] {
    channel_ = std::make_shared<MainThreadChannel>(runner_.executor(), options_.postToMain,
                                                   options_.platform, options_.hostCallLimit);
    bridge_ = std::make_unique<ui::DesktopBridge>(channel_);
    // Page texts go out in order on the main thread, where the web view lives.
    auto send = [post = options_.postToMain, send = options_.sendToPage](std::string message) {
      // Captures copies of both functions instead of this, so a text still queued need not find
      // the engine alive.
      post([send, message = std::move(message)] { send(message); });
    };
    app_ = std::make_unique<ui::EngineApp>(runner_.executor(), *bridge_, options_.store,
                                           options_.config, std::move(send));
    channel_->listen(std::string(ui::host_command::networkBack),
                     [this](const boost::json::value&) { app_->networkBack(); });
    app_->start();
  });
  runner_.start([post = options_.postToMain, onFailure](std::exception_ptr failure) {
    if (!onFailure) return;
    std::string description = "the engine stopped";
    try {
      // Rethrowing is how an exception_ptr's message is reached; a type outside std::exception
      // keeps the default text.
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      description = error.what();
    } catch (...) {
    }
    post([onFailure, description] { onFailure(description); });
  });
}

void DesktopEngine::pageMessage(std::string json) {
  runner_.post([this, json = std::move(json)] {
    if (!app_) return;
    if (auto message = ui::parsePageMessage(json)) app_->pageMessage(*message);
  });
}

void DesktopEngine::trayAction(std::string id) {
  runner_.post([this, id = std::move(id)] {
    if (channel_)
      channel_->emit(std::string(ui::host_command::trayAction), boost::json::string(id));
  });
}

void DesktopEngine::networkBack() {
  runner_.post([this] {
    // The listener registered in start() takes this on to the app.
    if (channel_) channel_->emit(std::string(ui::host_command::networkBack), nullptr);
  });
}

void DesktopEngine::stop() {
  runner_.stop([this] {
    // The app reads the bridge and the channel; it goes first.
    app_.reset();
    bridge_.reset();
    channel_.reset();
  });
}

}  // namespace zelk::host
