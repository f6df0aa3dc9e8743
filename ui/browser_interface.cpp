/*
 * Passes each page's message to the part that handles it and tracks which pages are on screen. A
 * hello enters the page in pages_, later visibility messages move it in or out of hiddenPages_,
 * and pageGone drops it from both. Each change calls followVisibility, which informs the
 * controller once the start has ended.
 */
#include "ui/browser_interface.h"

#include "ui/page_messages.h"
#include "ui/root_controller.h"

namespace zelk::ui {

BrowserInterface::BrowserInterface(boost::asio::any_io_executor executor,
                                   std::shared_ptr<tracker::LocalStore> store, AppConfig config,
                                   SendToPages send)
    : store_(std::move(store)),
      bridge_(executor, *store_, send),
      app_(executor, bridge_, store_, std::move(config), std::move(send)) {}

BrowserInterface::~BrowserInterface() = default;

void BrowserInterface::pageMessage(std::uint64_t page, std::string_view json) {
  auto message = parsePageMessage(json);
  if (!message) return;

  if (const auto* seen = std::get_if<PageVisibility>(&*message)) {
    // Keeps hiddenPages_ a subset of pages_, on which the size comparison in followVisibility
    // rests.
    if (!pages_.contains(page)) return;
    if (seen->hidden)
      hiddenPages_.insert(page);
    else
      hiddenPages_.erase(page);
    followVisibility();
    return;
  }
  if (const auto* hello = std::get_if<PageHello>(&*message)) {
    bridge_.pageHello(hello->query, hello->notificationPermission);
    ++hellos_;
    pages_.insert(page);
    if (hello->hidden)
      hiddenPages_.insert(page);
    else
      hiddenPages_.erase(page);
    followVisibility();
    if (!app()) return;  // the start's own first render reaches this page
    app_.pageMessage(*message);
    if (hellos_ > 1) app()->controller().trayAction("open");
    return;
  }
  if (const auto* click = std::get_if<PageTrayClick>(&*message)) {
    app_.trayAction(click->id);
    return;
  }
  app_.pageMessage(*message);
}

void BrowserInterface::pageGone(std::uint64_t page) {
  pages_.erase(page);
  hiddenPages_.erase(page);
  followVisibility();
}

void BrowserInterface::followVisibility() {
  if (!app()) return;
  // With two pages and one hidden, 1 < 2 counts as visible; with both hidden, 2 < 2 does not.
  // Having no pages counts as visible.
  app()->controller().pageVisible(pages_.empty() || hiddenPages_.size() < pages_.size());
}

}  // namespace zelk::ui
