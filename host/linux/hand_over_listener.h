#pragma once

// The first copy's side of the hand-over: accepts later copies on the single-instance
// socket from the GLib main loop, reads each one's message to the end of its stream,
// acknowledges it, and hands the decoded message on. Only processes of this same user are
// heard; anything else is dropped unread.

#include <glib.h>

#include <functional>
#include <memory>
#include <vector>

#include "host/common/hand_over.h"

namespace zelk::host {

class HandOverListener {
 public:
  using Handler = std::function<void(const HandOver&)>;

  // `listeningSocket` stays owned by the caller and must outlive this.
  HandOverListener(int listeningSocket, Handler handler);
  ~HandOverListener();
  HandOverListener(const HandOverListener&) = delete;
  HandOverListener& operator=(const HandOverListener&) = delete;

 private:
  struct Connection;
  static int onAcceptable(int fd, GIOCondition condition, void* self);
  static int onReadable(int fd, GIOCondition condition, void* connection);
  static int onTimeout(void* connection);
  void accept();
  void finish(Connection* connection, bool acknowledge);

  int listeningSocket_;
  Handler handler_;
  unsigned watch_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace zelk::host
