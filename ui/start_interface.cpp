#include "ui/start_interface.h"

#include "client/api_client.h"
#include "engine/note.h"
#include "tracker/outbox.h"
#include "tracker/tracker.h"
#include "ui/device_id.h"
#include "ui/launch.h"
#include "ui/root_controller.h"
#include "ui/tracker_adapter.h"

namespace zelk::ui {

StartedInterface::~StartedInterface() {
  // The controller reads the tracker; it goes first.
  controller_.reset();
  port_.reset();
}

boost::asio::awaitable<std::unique_ptr<StartedInterface>> startInterface(AppConfig config,
                                                                         InterfaceDeps deps) {
  std::unique_ptr<StartedInterface> app(new StartedInterface());
  engine::Clock clock = deps.clock ? deps.clock : engine::systemClock();
  engine::Sleep sleep = deps.sleep ? deps.sleep : engine::steadySleeper();

  // The client learns of a lost sign-in before the tracker exists; the tracker is made next.
  StartedInterface* self = app.get();
  app->client_ = std::make_shared<client::ApiClient>(client::ClientOptions{
      .baseUrl = config.serviceBaseUrl,
      .tokens = deps.bridge.tokens(),
      .onAuthLost =
          [self] {
            if (self->tracker_) self->tracker_->authLost();
          },
      .fetch = deps.transport,
      .uuid = deps.uuid,
  });
  app->outbox_ = std::make_shared<tracker::OutboxStore>(*deps.store);
  tracker::TrackerDeps trackerDeps{
      .client = app->client_,
      .store = app->outbox_,
      .deviceId = loadDeviceId(*deps.store, deps.uuid ? deps.uuid : engine::randomUuidMaker()),
      .now = clock,
      .uuid = deps.uuid,
      .deviceTimezone = deps.deviceTimezone,
      .sleep = sleep,
      .accountStore = deps.store,
  };
  app->tracker_ = std::make_shared<tracker::Tracker>(deps.executor, std::move(trackerDeps));
  app->port_ = std::make_unique<TrackerAdapter>(*app->tracker_);

  bool bootFailed = false;
  try {
    co_await app->tracker_->boot();
  } catch (...) {
    engine::noteCurrent("the boot");
    bootFailed = true;
  }
  // The stored tokens could not be read: asking the user to sign in again replaces them,
  // where stopping here would leave an invisible program.
  if (bootFailed) app->tracker_->authLost();

  bool autostarted = false;
  try {
    autostarted = co_await deps.bridge.wasAutostarted();
  } catch (...) {
    // Taken as a start by hand: the window shows.
    engine::noteCurrent("asking whether this was a launch at login");
  }

  const auto state = app->tracker_->state();
  const tracker::DayView view = app->tracker_->view();
  LaunchFacts facts{
      .autostarted = autostarted,
      .signedOut = state->auth == tracker::AuthStatus::SignedOut,
      .status = view.status,
      .deviceNowMs = clock(),
      .zone = state->profile ? std::optional(state->profile->timezone) : std::nullopt,
      .settings = state->profile ? std::optional(state->profile->settings) : std::nullopt,
  };
  app->shownAtLaunch_ = shouldShowAtLaunch(facts);
  if (app->shownAtLaunch_) {
    try {
      co_await deps.bridge.showWindow(launchSize(view.status));
    } catch (const HostRejection& refused) {
      // The controller shows the window again at its first render; nothing else to do.
      engine::note("showing the window at the start", refused.what());
    }
  }

  app->controller_ = std::make_unique<RootController>(
      ControllerDeps{*app->port_, deps.bridge, *deps.store, sleep, clock,
                     std::move(deps.sendToPage), config.dashboardUrl, deps.executor,
                     deps.bridge.tellsAway(), config.desktop},
      app->shownAtLaunch_);
  app->controller_->mount();
  co_return app;
}

}  // namespace zelk::ui
