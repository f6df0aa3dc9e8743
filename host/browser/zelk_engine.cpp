/*
 * Wraps a BrowserApp as the session the browser face drives. The factory builds it from the
 * context it is handed, and the constructor starts the app at once. Page texts and departures then
 * pass straight to the app, whose own texts go back through sendToAll.
 */
#include "host/browser/zelk_engine.h"

#include <boost/asio/io_context.hpp>

#include "ui/browser_app.h"

namespace zelk::host::browser {
namespace {

class ZelkEngine final : public EngineSession {
 public:
  ZelkEngine(EngineContext& context, std::shared_ptr<tracker::LocalStore> store,
             ui::AppConfig config)
      : app_(context.loop.get_executor(), std::move(store), std::move(config),
             [&pages = context.pages](std::string message) {
               // Holds a reference, so the context's pages must outlive the app.
               pages.sendToAll(std::move(message));
             }) {
    app_.start();
  }

  // A page is drawn once it has said hello: only then does the engine know its address.
  void pageConnected(PageId) override {}
  void pageMessage(PageId page, std::string_view json) override { app_.pageMessage(page, json); }
  void pageDisconnected(PageId page) override { app_.pageGone(page); }

 private:
  ui::BrowserApp app_;
};

}  // namespace

EngineFactory zelkEngine(std::shared_ptr<tracker::LocalStore> store, ui::AppConfig config) {
  return [store = std::move(store), config = std::move(config)](EngineContext& context) {
    // The lambda is not mutable, so its captures are copied here: repeated calls share one store.
    return std::unique_ptr<EngineSession>(new ZelkEngine(context, store, config));
  };
}

}  // namespace zelk::host::browser
