// Checks the table the web build generated for this build: what the program will serve.
#include "host/common/builtin_files.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace zelk::host {
namespace {

// A path the table lacks and a file that fails to decode both give an empty string, so callers
// need just one emptiness check. A file that is really empty looks the same.
std::string contentOf(std::string_view path) {
  const BuiltinFile* file = findBuiltinFile(builtinFiles(), path);
  if (!file) return {};
  return decodeBuiltinFile(*file).value_or("");
}

// Collects capture group 1 of each match, so a pattern needs a group even when the whole match is
// wanted. The set drops repeats, which makes its size a count of distinct references.
std::set<std::string> references(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

TEST(BuiltinFileTable, EveryFileDecodesToItsRecordedSize) {
  // An empty table would skip the loop and pass without checking anything.
  ASSERT_FALSE(builtinFiles().empty());
  for (const BuiltinFile& file : builtinFiles()) {
    ASSERT_TRUE(file.path.starts_with("/")) << file.path;
    auto content = decodeBuiltinFile(file);
    // ASSERT leaves the test here, so the dereference below never touches an empty optional.
    ASSERT_TRUE(content.has_value()) << file.path;
    EXPECT_EQ(content->size(), file.size) << file.path;
  }
}

TEST(BuiltinFileTable, TheEntryPageLoadsOnlyFilesTheTableHolds) {
  std::string html = contentOf("/index.html");
  ASSERT_FALSE(html.empty());
  auto scripts = references(html, std::regex(R"re(<script[^>]* src="([^"]+)")re"));
  auto sheets = references(html, std::regex(R"re(<link rel="stylesheet" href="([^"]+)")re"));
  ASSERT_EQ(scripts.size(), 1u);
  // Exactly one sheet is required before its first element is dereferenced further down.
  ASSERT_EQ(sheets.size(), 1u);
  // Inline scripts would be refused by the content security policy.
  EXPECT_EQ(references(html, std::regex(R"re((<script>))re")).size(), 0u);

  for (const auto& path : scripts) EXPECT_FALSE(contentOf(path).empty()) << path;
  std::string css = contentOf(*sheets.begin());
  ASSERT_FALSE(css.empty());

  // Captures the name without quotes or the leading "./", so url("./a.woff2") yields a.woff2; the
  // loop puts "/" in front to form the table path.
  auto fonts = references(css, std::regex(R"re(url\("?\./([^")]+)"?\))re"));
  EXPECT_FALSE(fonts.empty());
  bool jakarta = false, fraunces = false;
  for (const auto& name : fonts) {
    EXPECT_FALSE(contentOf("/" + name).empty()) << name;
    // The flags accumulate over the loop: one font of each family is enough, and other names are
    // allowed as long as the table holds them.
    jakarta |= name.starts_with("plus-jakarta-sans-latin-");
    fraunces |= name.starts_with("fraunces-latin-700-");
  }
  EXPECT_TRUE(jakarta && fraunces) << "both typefaces travel with the page";
}

TEST(BuiltinFileTable, AllButTheEntryPageCarryAContentHash) {
  // The whole path has to match: "/index-AB12CD34.js" passes, while "/index.js", a lowercase hash
  // or a path with a subfolder fails.
  std::regex hashed(R"(/[a-z0-9-]+-[A-Z0-9]{8}\.(js|css|woff2|woff|svg))");
  for (const BuiltinFile& file : builtinFiles()) {
    if (file.path == "/index.html") continue;
    EXPECT_TRUE(std::regex_match(std::string(file.path), hashed)) << file.path;
  }
}

}  // namespace
}  // namespace zelk::host
