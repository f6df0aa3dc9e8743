/*
 * Checks lookup, decoding and request-path mapping for a table of Brotli-compressed files. The
 * streams are compressed at run time, so each entry pairs a real stream with its known decoded
 * length, and the damage tests alter either a copy of the stream or the recorded size.
 */
#include "host/common/builtin_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace zelk::host {
namespace {

std::vector<unsigned char> compress(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the buffer's capacity and comes back as the stream's length, which the resize below
  // applies.
  std::size_t size = out.size();
  bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                  text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                                  &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

struct Fixture {
  std::vector<unsigned char> page = compress("<!doctype html><title>x</title>");
  std::vector<unsigned char> empty = compress("");
  // Declared last because its entries are built from page and empty, which must be initialized
  // first. The numbers are decoded lengths: the page text has 31 characters.
  std::vector<BuiltinFile> table{
      {"/index.html", page, 31},
      {"/empty.txt", empty, 0},
  };
};

TEST(BuiltinFiles, FindsFilesByExactPathAndDecodesThem) {
  Fixture f;
  const BuiltinFile* page = findBuiltinFile(f.table, "/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(decodeBuiltinFile(*page), "<!doctype html><title>x</title>");
  const BuiltinFile* empty = findBuiltinFile(f.table, "/empty.txt");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(decodeBuiltinFile(*empty), "");

  // A path differing in case, lacking the leading slash or carrying a trailing one finds nothing,
  // and an empty table is a plain miss.
  EXPECT_EQ(findBuiltinFile(f.table, "/INDEX.html"), nullptr);
  EXPECT_EQ(findBuiltinFile(f.table, "index.html"), nullptr);
  EXPECT_EQ(findBuiltinFile(f.table, "/index.html/"), nullptr);
  EXPECT_EQ(findBuiltinFile({}, "/index.html"), nullptr);
}

TEST(BuiltinFiles, RefusesDamagedBytesOrAWrongRecordedSize) {
  Fixture f;
  auto cut = f.page;
  cut.resize(cut.size() / 2);
  EXPECT_EQ(decodeBuiltinFile({"/index.html", cut, 31}), std::nullopt);

  auto flipped = f.page;
  flipped[flipped.size() / 2] ^= 0xff;
  auto decoded = decodeBuiltinFile({"/index.html", flipped, 31});
  // A stream with one flipped byte might still decode to something, so the test demands only that
  // the original text does not come back.
  EXPECT_NE(decoded, std::optional<std::string>("<!doctype html><title>x</title>"));

  EXPECT_EQ(decodeBuiltinFile({"/index.html", f.page, 30}), std::nullopt) << "longer than recorded";
  EXPECT_EQ(decodeBuiltinFile({"/index.html", f.page, 32}), std::nullopt)
      << "shorter than recorded";
  // Even an empty file has stream bytes, so a recorded size of 0 does not make this entry valid.
  EXPECT_EQ(decodeBuiltinFile({"/index.html", {}, 0}), std::nullopt) << "no stream at all";
}

TEST(BuiltinFiles, MapsRequestTargetsToTablePaths) {
  struct Case {
    std::string_view target, path;
  };
  // Query and fragment play no part in the path, so "/?k=0123abcd" maps just as "/" does.
  for (auto [target, path] : std::vector<Case>{
           {"/", "/index.html"},
           {"", "/index.html"},
           {"/?k=0123abcd", "/index.html"},
           {"/#top", "/index.html"},
           {"/main-ABC.js", "/main-ABC.js"},
           {"/main-ABC.js?v=2", "/main-ABC.js"},
           {"/fonts/a.woff2#x", "/fonts/a.woff2"},
       }) {
    EXPECT_EQ(builtinPathFor(target), path) << target;
  }
}

}  // namespace
}  // namespace zelk::host
