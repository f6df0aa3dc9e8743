/*
 * Puts ui::BrowserInterface behind the PageHandler interface: a page's messages and its leaving
 * are passed on with its id, while what the interface sends goes out to all pages.
 */
#include "host/browser/interface_page_handler.h"

#include <boost/asio/io_context.hpp>

#include "ui/browser_interface.h"

namespace zelk::host::browser {
namespace {

class InterfacePageHandler final : public PageHandler {
 public:
  // The sender keeps a reference to context.pages, so that object must outlive app_.
  InterfacePageHandler(PageHandlerContext& context, std::shared_ptr<tracker::LocalStore> store,
                       ui::AppConfig config)
      : app_(context.loop.get_executor(), std::move(store), std::move(config),
             [&pages = context.pages](std::string message) {
               pages.sendToAll(std::move(message));
             }) {
    app_.start();
  }

  // A page is drawn once it has said hello: only then does the engine know its address.
  void pageConnected(PageId) override {}
  void pageMessage(PageId page, std::string_view json) override { app_.pageMessage(page, json); }
  void pageDisconnected(PageId page) override { app_.pageGone(page); }

 private:
  ui::BrowserInterface app_;
};

}  // namespace

MakePageHandler interfacePageHandler(std::shared_ptr<tracker::LocalStore> store,
                                     ui::AppConfig config) {
  return [store = std::move(store), config = std::move(config)](PageHandlerContext& context) {
    // The captures are const in this lambda, so each call copies them: the factory can run again,
    // and its engines share one store.
    return std::unique_ptr<PageHandler>(new InterfacePageHandler(context, store, config));
  };
}

}  // namespace zelk::host::browser
