#pragma once

#include "host/browser/page_handler.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zelk::host::browser {

// The browser face: a loopback HTTP + WebSocket server that serves the built-in page to
// ordinary browsers and links every open tab to one engine.
//
// Only requests whose Host names this server (127.0.0.1:PORT or localhost:PORT) are
// answered. Keys are single-use: the first load of the page with a key (/?k=KEY) spends it
// and gets the page with the run's pass inside. The page keeps the pass in sessionStorage,
// which the browser keeps per origin (scheme, host and port), for its reloads, and offers it
// as a WebSocket subprotocol; a socket is accepted only from the same origin and with that
// pass. No cookie is set: cookies do not tell ports apart, so a listener on another port of
// the machine would be sent it. A spent key opens nothing. The printed address carries one
// key; the owner-only launcher page another, renewed each time it is spent, so opening that
// file always works.
//
// A request head must come whole within a few seconds; once every slot is taken, the
// connection that has waited on its client longest makes room for a new one, so a slow
// client cannot hold the owner out. Open pages are never closed for room.
class BrowserFace {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // must be a loopback address
    std::uint16_t port = 0;             // 0 picks a free port
    bool stopOnSignals = false;         // end run() on SIGINT and SIGTERM
    // At most; fewer when the descriptor limit leaves less. Beyond it a waiting connection
    // makes room, or the newcomer waits to be accepted while every one is busy.
    std::size_t maxConnections = 256;
    // The service the engine reaches, the one address beside its own the page's policy lets
    // it connect to; none when empty.
    std::string serviceUrl{};
    // Where listen() writes the launcher page (zelk-web-PORT.html, removed with the face);
    // none when empty.
    std::filesystem::path launcherFolder{};
  };

  BrowserFace(Options options, MakePageHandler makeEngine);
  ~BrowserFace();
  BrowserFace(const BrowserFace&) = delete;
  BrowserFace& operator=(const BrowserFace&) = delete;

  // Binds the listening socket. Throws std::system_error when the address cannot be
  // bound, std::invalid_argument when it is not loopback, std::runtime_error when a
  // built-in file is damaged.
  void listen();

  std::uint16_t port() const;
  const std::string& key() const;
  // http://127.0.0.1:PORT/?k=KEY, with the printed address's key.
  std::string pageAddress() const;
  // file:///…/zelk-web-PORT.html, the address to start a browser with; empty without a
  // launcher folder.
  std::string launcherAddress() const;

  // Serves on the calling thread (the program's main thread) until stop(); meanwhile the
  // engine runs on a thread of its own. An exception that escapes the engine ends the face
  // and is rethrown here.
  void run();
  // Thread-safe; run() returns once the open pages are closed.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk::host::browser
