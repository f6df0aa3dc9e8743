#pragma once
// Descriptors the face keeps back, so that its connections never take the last ones.
//
// The engine beside it opens sockets to the service and files of its store when it needs
// them, and the sanitizers check a pointer through a pipe (two descriptors); all of them
// fail, and the sanitizer build dies, once connections have taken every descriptor. So
// connections get what the limit leaves after those open at start and a reserve. One spare is
// held as well, for when something else has run the process out all the same: accept then
// fails at once, on every turn, for a connection that stays queued; closing the spare lets
// that connection be taken and dropped.
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>

namespace zelk::host::browser {

// How many connections the process's descriptor limit leaves room for beside the
// descriptors open now and `reserve` more.
std::size_t connectionsTheLimitAllows(std::size_t reserve);

class SpareDescriptor {
 public:
  SpareDescriptor();
  ~SpareDescriptor();
  SpareDescriptor(const SpareDescriptor&) = delete;
  SpareDescriptor& operator=(const SpareDescriptor&) = delete;

  // Takes one queued connection off `acceptor` with the spare's descriptor and closes it,
  // then holds the spare again. False when there was no descriptor for it after all.
  bool dropOneConnection(boost::asio::ip::tcp::acceptor& acceptor);

 private:
  int fd_ = -1;
};

}  // namespace zelk::host::browser
