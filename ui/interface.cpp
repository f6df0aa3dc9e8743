/*
 * Runs the start routine as a coroutine and, once it has succeeded, passes what the page and the
 * host report to the root controller. started_ is the switch for this: it is null until the
 * start's completion handler fills it, and the forwarding members drop their calls while it is
 * null. The transport is shared with the start's dependencies but shut down here, in the
 * destructor.
 */
#include "ui/interface.h"

#include <boost/asio/co_spawn.hpp>

#include <cstdio>
#include <exception>

#include "client/system_transport.h"
#include "ui/root_controller.h"

namespace zelk::ui {

Interface::Interface(boost::asio::any_io_executor executor, HostBridge& bridge,
                     std::shared_ptr<tracker::LocalStore> store, AppConfig config, SendToPage send,
                     std::shared_ptr<client::Transport> transport)
    : executor_(executor),
      bridge_(bridge),
      store_(std::move(store)),
      config_(std::move(config)),
      send_(std::move(send)),
      transport_(transport ? std::move(transport) : std::make_shared<client::SystemTransport>()) {}

Interface::~Interface() {
  // Answers still on the way are dropped from here on: nothing posts to the loop any more.
  transport_->shutDown();
  // What the start made goes only after the transport has ended, and while the members it was
  // built from still exist.
  started_.reset();
}

void Interface::start(StartFailed failed) {
  InterfaceDeps deps{executor_, bridge_, store_, send_};
  deps.transport = transport_;
  boost::asio::co_spawn(executor_, startInterface(config_, std::move(deps)),
                        [this, failed = std::move(failed)](
                            std::exception_ptr failure, std::unique_ptr<StartedInterface> started) {
                          // A null exception pointer means the coroutine returned normally; from
                          // this assignment on the forwarding members act.
                          if (!failure) {
                            started_ = std::move(started);
                            return;
                          }
                          // This text stays when what was thrown is not a std::exception and so
                          // has no what() to read.
                          std::string description = "the start failed";
                          try {
                            std::rethrow_exception(failure);
                          } catch (const std::exception& error) {
                            description = error.what();
                          } catch (...) {
                          }
                          if (failed)
                            failed(description);
                          else
                            std::fprintf(stderr, "error while running Zelk: %s\n",
                                         description.c_str());
                        });
}

void Interface::pageMessage(const PageMessage& message) {
  if (!started_) return;
  RootController& controller = started_->controller();
  // A variant holds one alternative, so at most one of these three tests passes. A PageTrayClick
  // or PageVisibility matches none of them and does nothing here.
  if (std::holds_alternative<PageHello>(message)) controller.pageConnected();
  if (const auto* event = std::get_if<PageEvent>(&message)) controller.pageEvent(*event);
  if (std::holds_alternative<PageOnline>(message)) controller.networkBack();
}

void Interface::trayAction(const std::string& id) {
  if (started_) started_->controller().trayAction(id);
}

void Interface::windowVisibility(bool shown) {
  if (started_) started_->controller().windowVisibility(shown);
}

void Interface::networkBack() {
  if (started_) started_->controller().networkBack();
}

void Interface::userAway(const core::AwaySignal& signal) {
  if (started_) started_->controller().userAway(signal);
}

void Interface::userBack(const core::AwaySignal& signal) {
  if (started_) started_->controller().userBack(signal);
}

void Interface::userActive(core::EpochMs atMs) {
  if (started_) started_->controller().userActive(atMs);
}

void Interface::timeJumped() {
  if (started_) started_->controller().timeJumped();
}

}  // namespace zelk::ui
