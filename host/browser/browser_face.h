#pragma once

#include "host/browser/engine_session.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zelk::host::browser {

// The browser face: a loopback HTTP + WebSocket server that serves the built-in page to
// ordinary browsers and links every open tab to one engine.
//
// Only requests whose Host names this server (127.0.0.1:PORT or localhost:PORT) are
// answered; a WebSocket is accepted only from the same origin and with the run's key,
// which the page takes from its own address (/?k=KEY).
class BrowserFace {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // must be a loopback address
    std::uint16_t port = 0;             // 0 picks a free port
    bool stopOnSignals = false;         // end run() on SIGINT and SIGTERM
    std::size_t maxConnections = 64;    // more wait to be accepted until one ends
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
  // http://127.0.0.1:PORT/?k=KEY
  std::string pageAddress() const;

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
