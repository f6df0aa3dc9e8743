#pragma once

// The seam between the browser face and the engine. The face owns the sockets and the
// main thread; the engine lives on its own event loop and sees pages only as ids and
// JSON texts of the page link.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace zelk::host::browser {

// One open page (a browser tab); ids are never reused within a run.
using PageId = std::uint64_t;

// What the engine answers to. Every call comes on the engine's own thread.
class PageHandler {
 public:
  virtual ~PageHandler() = default;
  virtual void pageConnected(PageId page) = 0;
  // One JSON text from the page (hello, event, trayClick); not yet parsed or checked.
  virtual void pageMessage(PageId page, std::string_view json) = 0;
  virtual void pageDisconnected(PageId page) = 0;
};

// How the engine reaches the pages. Safe to call from the engine's thread (or any other);
// the texts are queued to the face's thread and sent in order.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void sendToAll(std::string json) = 0;
  virtual void sendTo(PageId page, std::string json) = 0;
  // Ends the face: open pages are closed and BrowserFace::run returns.
  virtual void stopServer() = 0;
};

// Handed to the engine factory on the engine's thread. The loop and the sink outlive the
// session; keep a copy of this struct, not a reference to it.
struct PageHandlerContext {
  boost::asio::io_context& loop;
  PageSink& pages;
};

using MakePageHandler = std::function<std::unique_ptr<PageHandler>(PageHandlerContext&)>;

}  // namespace zelk::host::browser
