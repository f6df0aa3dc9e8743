/*
 * Compares the complete policy text, once for two channel origins and once for none. Because whole
 * strings are compared, a change to a directive's order, spacing or punctuation fails here.
 */
#include "host/common/content_security_policy.h"

#include <gtest/gtest.h>

namespace zelk::host {
namespace {

TEST(ContentSecurityPolicy, ListsTheDirectivesInOrderWithTheChannelOrigins) {
  EXPECT_EQ(contentSecurityPolicy({"ws://127.0.0.1:5123", "ws://localhost:5123"}),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; frame-ancestors 'none'; connect-src 'self' ws://127.0.0.1:5123 "
            "ws://localhost:5123 "
            "http://localhost:4000 https:");
}

TEST(ContentSecurityPolicy, WithoutChannelOriginsKeepsSelfAndTheServiceSources) {
  // An empty origin list leaves no gap: one space separates 'self' from the first service source.
  EXPECT_EQ(contentSecurityPolicy({}),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; frame-ancestors 'none'; connect-src 'self' "
            "http://localhost:4000 https:");
}

}  // namespace
}  // namespace zelk::host
