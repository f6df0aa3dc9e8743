#include "host/common/desktop_bridge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/common/openable_address.h"
#include "host/common/utf16_text.h"
#include "host/common/vault_limit.h"

namespace zelk::host {
using boost::asio::awaitable;

class DesktopBridge::VaultTokens final : public client::TokenStore {
 public:
  VaultTokens(MainThread& main, HostPlatform& platform) : main_(main), platform_(platform) {}

  awaitable<std::optional<client::TokenPair>> get() override {
    if (loaded_) co_return cached_;
    const std::uint64_t before = changes_;
    auto read = [&platform = platform_] { return platform.getToken(); };
    std::optional<std::string> text = co_await main_.onMain(command::getToken, std::move(read));
    // A store or clear while the vault was being read is newer than what it held.
    if (changes_ == before) {
      // A record that does not parse throws here and is read again next time.
      cached_ =
          text && !text->empty() ? std::optional(client::TokenPair::parse(*text)) : std::nullopt;
      loaded_ = true;
    }
    co_return cached_;
  }

  // The newest pair is the one in use for the rest of the run even when the vault refuses
  // it: the service has already retired the pair before it.
  awaitable<void> set(client::TokenPair tokens) override {
    std::string text = tokens.serialize();
    if (auto tooLong = vaultLimitRejection(text))
      throw ui::HostRejection(std::string(command::storeToken) + ": " + *tooLong);
    remember(std::move(tokens));
    auto write = [&platform = platform_, text = std::move(text)] {
      return platform.storeToken(text);
    };
    co_await main_.onMain(command::storeToken, std::move(write));
  }

  // Signed out for the rest of the run, even when the vault could not be cleared.
  awaitable<void> clear() override {
    remember(std::nullopt);
    auto erase = [&platform = platform_] { return platform.clearToken(); };
    co_await main_.onMain(command::clearToken, std::move(erase));
  }

 private:
  void remember(std::optional<client::TokenPair> tokens) {
    cached_ = std::move(tokens);
    loaded_ = true;
    ++changes_;
  }

  MainThread& main_;
  HostPlatform& platform_;
  bool loaded_ = false;
  std::optional<client::TokenPair> cached_;
  std::uint64_t changes_ = 0;
};

class DesktopBridge::LaunchAtLogin final : public ui::HostBridge::Autostart {
 public:
  LaunchAtLogin(MainThread& main, HostPlatform& platform) : main_(main), platform_(platform) {}

  awaitable<bool> isEnabled() override {
    auto query = [&platform = platform_] { return platform.autostartIsEnabled(); };
    co_return co_await main_.onWorker(command::autostartIsEnabled, std::move(query));
  }
  awaitable<void> set(bool on) override {
    auto change = [&platform = platform_, on] {
      return on ? platform.autostartEnable() : platform.autostartDisable();
    };
    co_await main_.onWorker(on ? command::autostartEnable : command::autostartDisable,
                            std::move(change));
  }

 private:
  MainThread& main_;
  HostPlatform& platform_;
};

DesktopBridge::DesktopBridge(MainThread& mainThread, HostPlatform& platform)
    : main_(mainThread),
      platform_(platform),
      tokens_(std::make_shared<VaultTokens>(mainThread, platform)),
      autostart_(std::make_unique<LaunchAtLogin>(mainThread, platform)) {}

DesktopBridge::~DesktopBridge() = default;

std::shared_ptr<client::TokenStore> DesktopBridge::tokens() {
  return tokens_;
}

awaitable<bool> DesktopBridge::wasAutostarted() {
  auto work = [&platform = platform_] { return Outcome<bool>(platform.wasAutostarted()); };
  co_return co_await main_.onMain(command::wasAutostarted, std::move(work));
}

awaitable<void> DesktopBridge::showWindow(ui::WindowSize size) {
  // One turn of the main loop: the size comes first so that the placement computes the
  // corner for the size the window is about to have, and the window appears only once it
  // stands in its place. The first step that fails ends the call.
  auto work = [&platform = platform_, size]() -> Outcome<> {
    if (auto sized = platform.setWindowSize(size.width, size.height); !sized.ok()) return sized;
    if (auto placed = platform.positionNearTray(); !placed.ok()) return placed;
    if (auto shown = platform.showWindow(); !shown.ok()) return shown;
    return platform.focusWindow();
  };
  co_await main_.onMain(command::showWindow, std::move(work));
}

awaitable<void> DesktopBridge::hideWindow() {
  auto work = [&platform = platform_] { return platform.hideWindow(); };
  co_await main_.onMain(command::hideWindow, std::move(work));
}

awaitable<void> DesktopBridge::setTray(std::vector<ui::TrayItem> items, std::string tooltip) {
  auto work = [&platform = platform_, items = std::move(items),
               tooltip = cutToUtf16Units(tooltip, trayTooltipUnits)] {
    return platform.setTrayState(items, tooltip);
  };
  co_await main_.onMain(command::setTrayState, std::move(work));
}

awaitable<void> DesktopBridge::notify(std::string title, std::string body) {
  auto work = [&platform = platform_, title = std::move(title),
               body = std::move(body)]() -> Outcome<> {
    auto granted = platform.notificationPermissionGranted();
    if (!granted.ok()) return Rejection{granted.rejection()};
    if (!granted.value()) {
      auto asked = platform.requestNotificationPermission();
      if (!asked.ok()) return Rejection{asked.rejection()};
      if (asked.value() != "granted") return done();  // the user said no: nothing to show
    }
    return platform.showNotification(title, body);
  };
  co_await main_.onMain(command::showNotification, std::move(work));
}

awaitable<void> DesktopBridge::openUrl(std::string url) {
  if (!isOpenableAddress(url))
    throw ui::HostRejection(std::string(command::openUrl) +
                            ": argument \"url\" must be an http, https, mailto or tel address");
  auto work = [&platform = platform_, url = std::move(url)] { return platform.openUrl(url); };
  co_await main_.onMain(command::openUrl, std::move(work));
}

ui::HostBridge::Autostart& DesktopBridge::autostart() {
  return *autostart_;
}

awaitable<void> DesktopBridge::quit() {
  auto work = [&platform = platform_] {
    platform.quitApp();
    return done();
  };
  co_await main_.onMain(command::quitApp, std::move(work));
}

}  // namespace zelk::host
