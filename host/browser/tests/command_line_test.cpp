/*
 * Checks the command line parser by table: an accepted argument list must give the expected
 * address, port and browser flag, and a refused list must give the error alternative of the
 * returned variant.
 */
#include "host/browser/command_line.h"

#include <gtest/gtest.h>

namespace zelk::host::browser {
namespace {

TEST(CommandLine, AcceptsLoopbackListenAddressesAndNoOpen) {
  struct Case {
    std::vector<std::string> args;
    std::uint16_t port;
    bool openBrowser;
  };
  for (const auto& c : std::vector<Case>{
           {{}, 0, true},
           {{"--no-open"}, 0, false},
           {{"--listen", "127.0.0.1:0", "--no-open"}, 0, false},
           {{"--listen", "127.0.0.1:8123"}, 8123, true},
           {{"--listen=localhost:65535"}, 65535, true},
       }) {
    auto parsed = parseCommandLine(c.args);
    // Stops the test here on a refusal, because std::get on the wrong alternative would throw.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << ::testing::PrintToString(c.args);
    const auto& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.address, "127.0.0.1");
    EXPECT_EQ(line.port, c.port);
    EXPECT_EQ(line.openBrowser, c.openBrowser);
  }
}

TEST(CommandLine, RefusesOtherAddressesBadPortsAndUnknownArguments) {
  // The ports sit just past the edges: 65536 is one more than 16 bits hold, and 80x would pass a
  // parser that stopped at the first non-digit.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--listen"},
           {"--listen", "0.0.0.0:8123"},
           {"--listen", "192.168.1.2:8123"},
           {"--listen", "127.0.0.1"},
           {"--listen", "127.0.0.1:"},
           {"--listen", "127.0.0.1:65536"},
           {"--listen", "127.0.0.1:-1"},
           {"--listen", "127.0.0.1:80x"},
           {"--open"},
       }) {
    EXPECT_TRUE(std::holds_alternative<CommandLineError>(parseCommandLine(args)))
        << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace zelk::host::browser
