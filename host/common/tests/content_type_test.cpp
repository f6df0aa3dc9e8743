/*
 * Runs a table of request paths through the lookup and compares the content type returned for
 * each, including those that fall back to application/octet-stream.
 */
#include "host/common/content_type.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk::host {
namespace {

TEST(ContentType, FollowsTheExtension) {
  struct Case {
    std::string_view path, type;
  };
  // The upper-case ".SVG" row makes letter case irrelevant. In "/dir.v2/file" the dot belongs to a
  // directory, and "/archive.woff2.bak" ends in an unlisted suffix, so both take the fallback.
  for (auto [path, type] : std::vector<Case>{
           {"/index.html", "text/html; charset=utf-8"},
           {"/main-QCNC5DBZ.js", "text/javascript; charset=utf-8"},
           {"/main-IPURJK6T.css", "text/css; charset=utf-8"},
           {"/fraunces-latin-700-normal-XTT3ID7E.woff2", "font/woff2"},
           {"/fraunces-latin-700-normal-YIV5WLZD.woff", "font/woff"},
           {"/art/waving.SVG", "image/svg+xml"},
           {"/no-extension", "application/octet-stream"},
           {"/dir.v2/file", "application/octet-stream"},
           {"/archive.woff2.bak", "application/octet-stream"},
       }) {
    EXPECT_EQ(contentTypeFor(path), type) << path;
  }
}

}  // namespace
}  // namespace zelk::host
