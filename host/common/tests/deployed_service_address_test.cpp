/*
 * Checks the two steps that turn a deployed setting into a service address: reading it from a
 * file, and then validating it. The reader returns the address with the path it came from, and the
 * validator uses that origin in its error text.
 */
#include "host/common/deployed_service_address.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace zelk::host {
namespace {

class ServiceAddressFile : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run side by side off each other's file.
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zelk-service-url-" + std::to_string(getpid()));
  // Binary mode keeps "\r\n" as written. The temporary stream closes at the end of the statement,
  // so the text is on file before it is read.
  void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  void TearDown() override { std::filesystem::remove(file); }
};

TEST_F(ServiceAddressFile, TheFirstLineThatIsNotACommentIsTheAddress) {
  struct Case {
    const char* text;
    std::optional<std::string> url;
  };
  for (const Case& c : {
           // Blank lines are skipped and surrounding blanks trimmed, but the final slash stays:
           // dropping it is left to checkedDeployedAddress.
           Case{"https://time.example.org\n", "https://time.example.org"},
           Case{"# set by IT\n\n  https://time.example.org/  \r\nhttps://other.example\n",
                "https://time.example.org/"},
           Case{"https://time.example.org", "https://time.example.org"},
           Case{"# nothing set yet\n\n", std::nullopt},
           Case{"", std::nullopt},
       }) {
    write(c.text);
    const auto read = readServiceAddressFile(file);
    EXPECT_EQ(read ? std::optional(read->url) : std::nullopt, c.url) << c.text;
    if (read) {
      EXPECT_EQ(read->origin, file.string());
    }
  }
  std::filesystem::remove(file);
  // A missing file gives no address, just like an empty one, and does not throw.
  EXPECT_FALSE(readServiceAddressFile(file));
}

TEST(DeployedServiceAddress, PlainHttpStaysOnThisMachineAndAWrongOneSaysWhereItWasSet) {
  EXPECT_EQ(checkedDeployedAddress({"https://time.example.org/", "/etc/zelk/service-url"}),
            "https://time.example.org");
  EXPECT_EQ(checkedDeployedAddress({"http://127.0.0.1:4000", "/etc/zelk/service-url"}),
            "http://127.0.0.1:4000");
  for (const char* wrong : {"http://time.example.org", "ftp://time.example.org", "time"}) {
    try {
      checkedDeployedAddress({wrong, "/etc/zelk/service-url"});
      ADD_FAILURE() << wrong << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(" It was set in /etc/zelk/service-url."),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace zelk::host
