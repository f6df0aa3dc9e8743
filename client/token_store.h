#pragma once
// Where the client finds the sign-in tokens: the host's credential store, reached
// asynchronously. The client keeps no copy of its own.

#include <boost/asio/awaitable.hpp>

#include <optional>

#include "client/records.h"

namespace zelk::client {

class TokenStore {
 public:
  virtual ~TokenStore() = default;
  virtual boost::asio::awaitable<std::optional<TokenPair>> get() = 0;
  virtual boost::asio::awaitable<void> set(TokenPair tokens) = 0;  // replaces the record whole
  virtual boost::asio::awaitable<void> clear() = 0;
};

}  // namespace zelk::client
