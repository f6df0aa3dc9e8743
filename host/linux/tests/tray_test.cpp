/*
 * Checks that a Tray on which create() was never called rejects setState(), has no icon and
 * reports no action.
 */
#include "host/linux/tray.h"

#include <gtest/gtest.h>

namespace zelk::host {
namespace {

TEST(Tray, RefusesUpdatesBeforeTheIconExists) {
  int reports = 0;
  Tray tray([&](const std::string&) { ++reports; });
  const auto outcome = tray.setState({{"open", "Open Zelk", std::nullopt}}, "Not started");
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.rejection(), "tray not ready");
  EXPECT_EQ(tray.kind(), Tray::Kind::none);
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace zelk::host
