/*
 * Checks how listen addresses are read and matched against host names, then runs the service's
 * commands and judges them by the status they return. The address tests call the functions
 * directly, while the add-user tests write to the database of a ServiceProcess that is already
 * running. Signing in to that same process over HTTP then proves what the command stored. In these
 * tests 0 means done, 2 refused input and 3 an email that is already taken.
 */
#include "service_test_support.h"

#include "service/listen_address.h"

#include <signal.h>

namespace zelk::service {
namespace {

using testing::runServiceCommand;

TEST(ListenAddress, AcceptsAddressesAndTellsLoopbackApart) {
  EXPECT_TRUE(parseListenAddress("127.0.0.1:4000")->loopback);
  EXPECT_TRUE(parseListenAddress("[::1]:0")->loopback);
  // A name is turned into its numeric address, and localhost gets this treatment while example.com
  // below is refused.
  EXPECT_EQ(parseListenAddress("localhost:80")->host, "127.0.0.1");
  EXPECT_FALSE(parseListenAddress("0.0.0.0:4000")->loopback);
  EXPECT_FALSE(parseListenAddress("192.168.1.5:4000")->loopback);
  // 65536 is one more than a 16-bit port can hold. A missing port, an empty port and an empty host
  // are each refused too, whereas port 0 is accepted above.
  for (const char* bad :
       {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "example.com:80", ":4000", "127.0.0.1:-1"})
    EXPECT_FALSE(parseListenAddress(bad).has_value()) << bad;
}

TEST(ListenAddress, OwnHostNamesAreLoopbackOrTheAddressListenedOn) {
  const auto loopback = *parseListenAddress("127.0.0.1:4000");
  const auto lan = *parseListenAddress("192.168.1.5:4000");
  const auto everywhere = *parseListenAddress("0.0.0.0:4000");
  struct Case {
    const char* host;
    bool onLoopback, onLan, onEverywhere;
  };
  for (const Case& c :
       {Case{"localhost:4000", true, true, true}, Case{"[::1]:4000", true, true, true},
        Case{"192.168.1.5:4000", false, true, true}, Case{"192.168.1.6", false, false, true},
        Case{"office.example:4000", false, false, false}, Case{"[::1", false, false, false},
        Case{"::1", false, false, false}, Case{"127.0.0.1:", false, false, false}}) {
    EXPECT_EQ(isOwnHost(c.host, loopback), c.onLoopback) << c.host;
    EXPECT_EQ(isOwnHost(c.host, lan), c.onLan) << c.host;
    EXPECT_EQ(isOwnHost(c.host, everywhere), c.onEverywhere) << c.host;
  }
}

TEST(CommandLine, ServeRefusesANonLoopbackAddressUnlessAllowed) {
  EXPECT_EQ(
      runServiceCommand({"serve", "--listen", "0.0.0.0:0", "--db", "/nonexistent/never-opened.db"}),
      2);
}

TEST(CommandLine, PortZeroPicksAFreePortAndSigtermStopsCleanly) {
  ServiceProcess first;
  ServiceProcess second;
  EXPECT_NE(first.port(), 0);
  // Both processes run at the same time, so each must have been given a port of its own.
  EXPECT_NE(first.port(), second.port());
  EXPECT_EQ(first.baseUrl(), "http://127.0.0.1:" + std::to_string(first.port()));
  EXPECT_EQ(first.stop(), 0);
  // SIGINT reaches the second process before stop() does, and its status must still be 0.
  kill(second.pid(), SIGINT);
  EXPECT_EQ(second.stop(), 0);
}

TEST(CommandLine, AddUserRefusesBadInputAndADuplicateEmail) {
  ServiceProcess service;
  const std::string db = service.dbPath();
  auto add = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"add-user", "--db", db, "--hash-limits", "min"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runServiceCommand(args);
  };
  EXPECT_EQ(add({"--email", "cy@example.com", "--password", "cy-secret-1", "--role", "manager",
                 "--timezone", "Europe/Paris"}),
            0);
  // Differs from the first email only in case, and the password is acceptable, so 3 can only mean
  // the duplicate.
  EXPECT_EQ(add({"--email", "CY@example.com", "--password", "another-pass"}), 3);
  EXPECT_EQ(add({"--email", "nameless@example.com", "--password", "nameless-1"}), 0);
  EXPECT_EQ(add({"--email", "not-an-email", "--password", "cy-secret-1"}), 2);
  EXPECT_EQ(add({"--email", "dee@example.com", "--password", "short"}), 2);
  EXPECT_EQ(add({"--email", "dee@example.com", "--password", "dee-secret-1", "--role", "boss"}), 2);
  EXPECT_EQ(add({"--email", "dee@example.com", "--password", "dee-secret-1", "--timezone",
                 "Nowhere/City"}),
            2);
  // The role and time zone are read back through the API, which shows that they were stored and
  // not merely accepted.
  auto tokens = service.signIn("cy@example.com", "cy-secret-1");
  auto me = bodyOf(service.request("GET", "/api/v1/me", "",
                                   {{"authorization", "Bearer " + tokens.accessToken}}));
  EXPECT_EQ(me.at("role"), "manager");
  EXPECT_EQ(me.at("timezone"), "Europe/Paris");
  // Without --name the profile has no name (the program shows its own text then), not "".
  auto nameless = service.signIn("nameless@example.com", "nameless-1");
  auto profile = bodyOf(service.request("GET", "/api/v1/me", "",
                                        {{"authorization", "Bearer " + nameless.accessToken}}));
  EXPECT_FALSE(profile.as_object().contains("name"));
}

TEST(CommandLine, AddUserReadsThePasswordFromStandardInput) {
  ServiceProcess service;
  auto add = [&](const std::string& email, const std::string& input) {
    // There is no --password here, so the password has to come from the input passed as the second
    // argument.
    return runServiceCommand(
        {"add-user", "--db", service.dbPath(), "--email", email, "--hash-limits", "min"}, input);
  };
  EXPECT_EQ(add("ann@example.com", "typed-secret-1\n"), 0);
  // Only the first line counts, and its carriage return is dropped along with the newline.
  EXPECT_EQ(add("bob@example.com", "crlf-secret-1\r\nnot part of it\n"), 0);
  EXPECT_EQ(add("cy@example.com", "no-line-end-1"), 0);
  EXPECT_EQ(add("dee@example.com", ""), 2) << "no password at all";
  EXPECT_EQ(add("eve@example.com", "short\n"), 2);
  EXPECT_NO_THROW(service.signIn("ann@example.com", "typed-secret-1"));
  EXPECT_NO_THROW(service.signIn("bob@example.com", "crlf-secret-1"));
  EXPECT_NO_THROW(service.signIn("cy@example.com", "no-line-end-1"));
  // In the raw string \n stays a JSON escape, so the password sent really ends in a newline and
  // must not match.
  EXPECT_EQ(service
                .request("POST", "/api/v1/auth/login",
                         R"({"email":"ann@example.com","password":"typed-secret-1\n"})")
                .status,
            401)
      << "the line end is not part of the password";
}

}  // namespace
}  // namespace zelk::service
