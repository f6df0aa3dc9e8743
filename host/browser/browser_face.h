#pragma once

#include "host/browser/engine_session.h"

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
// and gets an HttpOnly, SameSite=Strict cookie, the run's session, in a redirect to the same
// address without the key; a WebSocket is accepted only from the same origin and with that
// cookie. A spent key opens nothing. The printed address carries one key; the owner-only
// launcher page another, renewed each time it is spent, so opening that file always works.
class BrowserFace {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // must be a loopback address
    std::uint16_t port = 0;             // 0 picks a free port
    bool stopOnSignals = false;         // end run() on SIGINT and SIGTERM
    std::size_t maxConnections = 64;    // more wait to be accepted until one ends
    // Where listen() writes the launcher page (zelk-web-PORT.html, removed with the face);
    // none when empty.
    std::filesystem::path launcherFolder{};
  };

  BrowserFace(Options options, EngineFactory makeEngine);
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
