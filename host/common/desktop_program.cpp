/*
 * Runs the desktop program across two threads: the main thread owns the shell and its loop, the
 * engine thread owns the interface and what it stands on. Events from the shell are posted as
 * closures to the engine thread; page texts and failures are posted back to the main thread. The
 * ending flags are therefore touched on the main thread alone and need no lock. Startup checks
 * settings before a shell exists, and shutdown empties the engine before the shell goes, because
 * engine closures hold plain references to it.
 */
#include "host/common/desktop_program.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "client/base_url.h"
#include "engine/engine_thread.h"
#include "engine/note.h"
#include "host/common/desktop_bridge.h"
#include "host/common/openable_address.h"
#include "tracker/sqlite_local_store.h"
#include "ui/interface.h"
#include "ui/page_messages.h"

namespace zelk::host {

// Everything of the engine's, made and destroyed on the engine thread but for the thread
// itself. Members in the order they are made.
struct DesktopProgram::Engine {
  // Declared first, so it is destroyed last. The three below must already be reset on this thread
  // by then, since each refers to the one before it.
  engine::EngineThread thread;
  std::unique_ptr<MainThread> mainThread;
  std::unique_ptr<DesktopBridge> bridge;
  std::unique_ptr<ui::Interface> interface;
};

namespace {

// An exception_ptr gives up its text only by being rethrown, so `failure` must not be null.
// Anything not derived from std::exception gets the fixed text.
std::string describe(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "the engine stopped";
  }
}

}  // namespace

ui::AppConfig checkedAppConfig(ui::AppConfig config) {
  try {
    config.serviceBaseUrl = client::checkedBaseUrl(config.serviceBaseUrl);
  } catch (const std::invalid_argument& refused) {
    // The assignment has not happened when the check throws, so the message still quotes the
    // address as it was given.
    throw std::invalid_argument("the service address \"" + config.serviceBaseUrl +
                                "\" cannot be used: " + refused.what());
  }
  if (!config.dashboardUrl.starts_with("https://") && !config.dashboardUrl.starts_with("http://"))
    throw std::invalid_argument("the dashboard address \"" + config.dashboardUrl +
                                "\" is no web address");
  if (!isOpenableAddress(config.dashboardUrl))
    throw std::invalid_argument("the dashboard address \"" + config.dashboardUrl +
                                "\" cannot be opened");
  return config;
}

void DesktopProgram::reportFailure(const std::string& description, const ShowFailure& show) {
  std::fprintf(stderr, "error while running Zelk: %s\n", description.c_str());
  std::fflush(stderr);
  if (!show) return;
  // A throwing message box must not replace the failure being reported or escape to the caller;
  // standard error already has the text.
  try {
    show(description);
  } catch (...) {
    engine::noteCurrent("showing the start failure");
  }
}

int DesktopProgram::run(Options options) {
  // Copied now because `options` is moved into the program below, while the catch block may still
  // need the handler.
  const ShowFailure show = options.showFailure;
  std::unique_ptr<DesktopProgram> program;
  try {
    const std::filesystem::path storePath = tracker::defaultLocalStorePath();
    if (storePath.empty()) throw std::runtime_error("no folder for local data; set ZELK_DATA_DIR");
    std::optional<std::string> deployed;
    if (options.deployedServiceAddress)
      if (auto address = options.deployedServiceAddress())
        deployed = checkedDeployedAddress(*address);
    ui::AppConfig config = checkedAppConfig(ui::appConfigFromEnvironment(std::move(deployed)));
    auto store = std::make_shared<tracker::SqliteLocalStore>(storePath);
    program.reset(new DesktopProgram(std::move(options), std::move(store), std::move(config),
                                     storePath.parent_path()));
    // The shell comes after the program is complete, so its maker can already read config() and
    // dataFolder(). Until this assignment shell_ is null.
    program->shell_ = program->options_.makeShell(*program);
  } catch (const std::exception& failure) {
    reportFailure(failure.what(), show);
    return 1;
  }
  return program->serve();
}

DesktopProgram::DesktopProgram(Options options, std::shared_ptr<tracker::LocalStore> store,
                               ui::AppConfig config, std::filesystem::path dataFolder)
    : options_(std::move(options)),
      store_(std::move(store)),
      config_(std::move(config)),
      dataFolder_(std::move(dataFolder)),
      engine_(std::make_unique<Engine>()) {}

DesktopProgram::~DesktopProgram() {
  // A shell that failed half-way still has the engine's thread to end first.
  engine_->thread.stop([engine = engine_.get()] {
    engine->interface.reset();
    engine->bridge.reset();
    engine->mainThread.reset();
  });
}

int DesktopProgram::serve() {
  Engine& engine = *engine_;
  Shell& shell = *shell_;
  // Queued before the thread starts, so the objects are built on the thread that will use and
  // destroy them. The order follows their references: the bridge needs mainThread, the interface
  // needs the bridge.
  engine.thread.post([this, &engine, &shell] {
    engine.mainThread = std::make_unique<MainThread>(
        engine.thread.executor(),
        [&shell](std::function<void()> task) { shell.postToMain(std::move(task)); },
        options_.hostCallLimit);
    engine.bridge = std::make_unique<DesktopBridge>(*engine.mainThread, shell.platform());
    // Page texts go out in order on the main thread, where the web view lives.
    auto send = [&shell](std::string message) {
      shell.postToMain([&shell, message = std::move(message)] { shell.sendToPage(message); });
    };
    engine.interface = std::make_unique<ui::Interface>(engine.thread.executor(), *engine.bridge,
                                                       store_, config_, std::move(send));
    engine.interface->start([this, &shell](std::string description) {
      shell.postToMain([this, description = std::move(description)] { fail(description); });
    });
  });
  // Catches what escapes the engine thread itself; the handler given to the interface's start
  // covers failures it reports. Both end in fail() on the main thread.
  engine.thread.start([this, &shell](std::exception_ptr failure) {
    shell.postToMain([this, description = describe(failure)] { fail(description); });
  });

  shell.runLoop();

  // The engine ends first: the interface (the transport's thread with it), the bridge, then
  // the door its answers came through. Only then what it posted to goes.
  engine.thread.stop([&engine] {
    engine.interface.reset();
    engine.bridge.reset();
    engine.mainThread.reset();
  });
  // Tasks the engine posted before it ended may still refer to the shell and to this program, so
  // they run out here, before the shell is destroyed.
  shell.close();
  shell_.reset();
  return failed_ ? 1 : 0;
}

void DesktopProgram::toInterface(std::function<void(ui::Interface&)> call) {
  engine_->thread.post([engine = engine_.get(), call = std::move(call)] {
    // The interface is null before it is built and after it is reset; a call arriving then is
    // dropped.
    if (engine->interface) call(*engine->interface);
  });
}

void DesktopProgram::pageMessage(std::string json) {
  toInterface([json = std::move(json)](ui::Interface& interface) {
    // Parsing happens on the engine thread too. A text that does not parse is noted and dropped,
    // and the run goes on.
    if (auto message = ui::parsePageMessage(json))
      interface.pageMessage(*message);
    else
      engine::note("a page message", "it is not one the page link knows");
  });
}

void DesktopProgram::trayAction(std::string id) {
  toInterface([id = std::move(id)](ui::Interface& interface) { interface.trayAction(id); });
}

void DesktopProgram::noticeAction(std::string key) {
  toInterface([key = std::move(key)](ui::Interface& interface) { interface.noticeAction(key); });
}

void DesktopProgram::windowVisibility(bool shown) {
  toInterface([shown](ui::Interface& interface) { interface.windowVisibility(shown); });
}

void DesktopProgram::networkBack() {
  toInterface([](ui::Interface& interface) { interface.networkBack(); });
}

void DesktopProgram::userAway(const core::AwaySignal& signal, std::function<void()> saved) {
  toInterface([signal, saved = std::move(saved), shell = shell_.get()](ui::Interface& interface) {
    interface.userAway(signal);
    // Posted only after userAway() has returned, which is what lets a caller hold a sleep until
    // then. If the call was dropped for want of an interface, `saved` does not run.
    if (saved) shell->postToMain(saved);
  });
}

void DesktopProgram::userBack(const core::AwaySignal& signal) {
  toInterface([signal](ui::Interface& interface) { interface.userBack(signal); });
}

void DesktopProgram::userActive(core::EpochMs atMs) {
  toInterface([atMs](ui::Interface& interface) { interface.userActive(atMs); });
}

void DesktopProgram::timeJumped() {
  toInterface([](ui::Interface& interface) { interface.timeJumped(); });
}

void DesktopProgram::fail(std::string description) {
  // The first ending decides the status: a failure arriving after quit() is neither shown nor
  // counted, and the run still returns 0. A second failure shows no second message.
  if (ending_) return;
  failed_ = true;
  reportFailure(description, options_.showFailure);
  quit();
}

void DesktopProgram::quit() {
  if (ending_) return;
  // Set before endLoop(), so a quit called again from inside it returns at once and the loop is
  // ended a single time.
  ending_ = true;
  if (shell_) shell_->endLoop();
}

}  // namespace zelk::host
