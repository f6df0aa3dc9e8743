/*
 * Checks how long a sign-in attempt is held back, with the clock passed in as milliseconds so that
 * no test has to wait. attempt() counts against both the account and the address and returns the
 * delay; succeeded() takes the account's count back.
 */
#include "service/login_throttle.h"

#include <gtest/gtest.h>

namespace zelk::service {
namespace {

using std::chrono::milliseconds;

TEST(LoginThrottle, AnAccountIsSlowedAfterItsFreeFailuresUntilASuccess) {
  LoginThrottle throttle;
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(throttle.attempt("ann", "10.0.0.1", 0), milliseconds(0)) << i;
  // Attempts six, seven and eight wait 1, 2 and 4 seconds. The address changes each time, so the
  // delay can only come from the account.
  EXPECT_EQ(throttle.attempt("ann", "10.0.0.2", 0), milliseconds(1000));  // whatever the address
  EXPECT_EQ(throttle.attempt("ann", "10.0.0.3", 0), milliseconds(2000));
  EXPECT_EQ(throttle.attempt("ann", "10.0.0.4", 0), milliseconds(4000));
  EXPECT_EQ(throttle.attempt("bob", "10.0.0.5", 0), milliseconds(0));
  throttle.succeeded("ann", "10.0.0.4");
  EXPECT_EQ(throttle.attempt("ann", "10.0.0.4", 0), milliseconds(0));
}

TEST(LoginThrottle, AnAddressIsSlowedAcrossAccounts) {
  LoginThrottle throttle;
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(throttle.attempt("user" + std::to_string(i), "10.0.0.1", 0), milliseconds(0));
  // Ten attempts from one address are free even though each names a new account; the eleventh
  // waits.
  EXPECT_EQ(throttle.attempt("user10", "10.0.0.1", 0), milliseconds(1000));
  EXPECT_EQ(throttle.attempt("user11", "10.0.0.2", 0), milliseconds(0));
}

TEST(LoginThrottle, TheDelayHasACeilingAndAQuietSpellForgetsTheFailures) {
  LoginThrottle throttle;
  milliseconds last{0};
  // Doubling from 1000 ms at the sixth attempt would reach 16000 at the tenth, so the ceiling
  // holds from there on.
  for (int i = 0; i < 40; ++i) last = throttle.attempt("ann", "10.0.0.1", i * 1000);
  EXPECT_EQ(last, milliseconds(10000));
  // The last attempt was at 39 s; this is one millisecond more than fifteen minutes later.
  const EpochMs quiet = 39 * 1000 + 15 * 60 * 1000 + 1;
  EXPECT_EQ(throttle.attempt("ann", "10.0.0.1", quiet), milliseconds(0));
}

TEST(LoginThrottle, AFullTableStillHoldsBackByTheOtherKey) {
  // Room for two applies to accounts and addresses separately: a and b fill one table, their
  // addresses the other.
  LoginThrottle throttle({.freeAccountFailures = 1, .freeAddressFailures = 1, .mostTracked = 2});
  EXPECT_EQ(throttle.attempt("a", "10.0.0.1", 0), milliseconds(0));
  EXPECT_EQ(throttle.attempt("b", "10.0.0.2", 0), milliseconds(0));
  // No room for account "c": the address it comes from still counts.
  EXPECT_EQ(throttle.attempt("c", "10.0.0.1", 0), milliseconds(1000));
  EXPECT_EQ(throttle.attempt("c", "10.0.0.2", 0), milliseconds(1000));
  // Once the others are forgotten there is room again.
  EXPECT_EQ(throttle.attempt("c", "10.0.0.3", 16 * 60 * 1000), milliseconds(0));
  // Account c is tracked now, so its second attempt waits although the address is new.
  EXPECT_EQ(throttle.attempt("c", "10.0.0.4", 16 * 60 * 1000), milliseconds(1000));
}

}  // namespace
}  // namespace zelk::service
