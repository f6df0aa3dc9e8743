/*
 * Checks the Content-Security-Policy text built for a page and the reduction of a service address
 * to its origin. The first test compares whole strings, so a directive that is added, dropped or
 * reordered fails it; the second runs originOf over a table of accepted and refused addresses.
 */
#include "host/browser/page_policy.h"

#include <gtest/gtest.h>

namespace zelk::host::browser {
namespace {

constexpr std::string_view directives =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; frame-ancestors 'none'; ";

TEST(PagePolicy, NamesTheFacesOwnSocketAndTheServiceInUseAndNothingElse) {
  EXPECT_EQ(pagePolicy(5123, "https://time.example.com/api"),
            std::string(directives) +
                "connect-src 'self' ws://127.0.0.1:5123 ws://localhost:5123 "
                "https://time.example.com");
  EXPECT_EQ(pagePolicy(5123, "http://127.0.0.1:4100"),
            std::string(directives) +
                "connect-src 'self' ws://127.0.0.1:5123 ws://localhost:5123 http://127.0.0.1:4100");
  // Without a service address the connect-src list ends after the two socket sources, with no
  // trailing space.
  EXPECT_EQ(pagePolicy(5123, ""),
            std::string(directives) + "connect-src 'self' ws://127.0.0.1:5123 ws://localhost:5123");
}

TEST(PagePolicy, TheServiceIsNamedByItsOriginOnly) {
  struct Case {
    std::string_view url;
    std::optional<std::string> origin;
  };
  // Scheme and host come back in lower case and the port stays, while path, query and fragment go.
  // Text with a ';' or ',' gives nullopt, because those characters would end the directive or the
  // policy it is put into.
  for (const Case& c : {
           Case{"https://Time.Example.com", "https://time.example.com"},
           Case{"HTTP://localhost:4000/api/v1?x#y", "http://localhost:4000"},
           Case{"http://[::1]:4000/", "http://[::1]:4000"},
           Case{"https://time.example.com; script-src *", std::nullopt},
           Case{"https://time.example.com,evil.example", std::nullopt},
           Case{"https://user@time.example.com", std::nullopt},
           Case{"https://time.example.com\t", std::nullopt},
           Case{"ftp://files.example.com", std::nullopt},
           Case{"https://", std::nullopt},
           Case{"time.example.com", std::nullopt},
       }) {
    EXPECT_EQ(originOf(c.url), c.origin) << c.url;
  }
}

}  // namespace
}  // namespace zelk::host::browser
