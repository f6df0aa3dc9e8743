#include "host/common/app_identity.h"

#include <gtest/gtest.h>

namespace zelk::host {
namespace {

TEST(AppIdentity, NamesTheProductAndMatchesTheBuildVersion) {
  EXPECT_EQ(appIdentity.productName, "Zelk");
  EXPECT_EQ(appIdentity.identifier, "com.ovk.zelk");
  EXPECT_EQ(appIdentity.description, "Work Tracker desktop app");
  // The version the program reports and the one the build stamps must never drift.
  EXPECT_EQ(appIdentity.version, ZELK_PROJECT_VERSION);
}

}  // namespace
}  // namespace zelk::host
