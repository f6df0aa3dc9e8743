#pragma once
// An in-memory TokenStore for tests; counts how often each operation ran.

#include <optional>

#include "client/errors.h"
#include "client/token_store.h"

namespace zelk::client::testing {

class FakeTokenStore final : public TokenStore {
 public:
  FakeTokenStore() = default;
  explicit FakeTokenStore(TokenPair tokens) : record(std::move(tokens)) {}

  boost::asio::awaitable<std::optional<TokenPair>> get() override {
    ++gets;
    if (unreadable) throw ParseError("the stored token record is not JSON");
    co_return record;
  }
  boost::asio::awaitable<void> set(TokenPair tokens) override {
    ++sets;
    record = std::move(tokens);
    co_return;
  }
  boost::asio::awaitable<void> clear() override {
    ++clears;
    record.reset();
    unreadable = false;
    co_return;
  }

  std::optional<TokenPair> record;
  bool unreadable = false;  // get() fails as for a damaged record, until cleared
  int gets = 0, sets = 0, clears = 0;
};

}  // namespace zelk::client::testing
