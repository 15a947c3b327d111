/*
 * Tests how a request path turns into an asset key, which asset is served for it, and what happens
 * when there is none or its data is damaged. Most serving tests build a small table with
 * AssetTable, which compresses the bodies with Brotli at run time. The last test reads the assets
 * built into the program.
 */
#include "app/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace qualmor {
namespace {

// A small asset table built like the generated one.
class AssetTable {
 public:
  void add(const char* key, const std::string& body) {
    std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(body.size()) + 16);
    // Goes in as the room available and comes out as the number of bytes written.
    size_t size = packed.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                          reinterpret_cast<const std::uint8_t*>(body.data()), &size, packed.data());
    packed.resize(size);
    storage_.push_back(std::move(packed));
    // The data pointer stays valid when storage_ grows, because moving the inner vectors leaves
    // their buffers where they are.
    entries_.push_back({key, "text/plain", storage_.back().data(), size, body.size()});
  }
  // Take the span after the last add, since adding can move the entries.
  std::span<const EmbeddedAsset> table() const { return entries_; }

 private:
  std::vector<std::vector<std::uint8_t>> storage_;
  std::vector<EmbeddedAsset> entries_;
};

// Covers the empty path, the dropped slashes and percent decoding. %ff decodes to a byte that is
// not UTF-8 and becomes the replacement character; the incomplete %4 stays as written.
TEST(Assets, KeyForPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "index.html"}, {"", "index.html"}, {"/assets/app.js", "assets/app.js"},
      {"/docs/", "docs"},  {"/a%20b", "a b"},  {"/%ff", "\xEF\xBF\xBD"},
      {"/%4", "%4"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key_for_path(path), key) << path;
}

// /about is found as about.html and /guide as guide/index.html. A path that matches nothing gets
// index.html, even when it ends in .js.
TEST(Assets, ServingRuleFallsBackToThePage) {
  AssetTable assets;
  assets.add("index.html", "<page>");
  assets.add("assets/app.js", "js");
  assets.add("about.html", "about");
  assets.add("guide/index.html", "guide");
  const std::pair<const char*, const char*> cases[] = {
      {"/", "<page>"},
      {"/assets/app.js", "js"},
      {"/about", "about"},
      {"/guide", "guide"},
      {"/guide/", "guide"},
      {"/assets/missing-x.js", "<page>"},
      {"/nothing/here", "<page>"},
  };
  for (const auto& [path, body] : cases) {
    auto served = serve_asset(assets.table(), path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->body, body) << path;
  }
}

// Without index.html there is nothing to fall back to. The error names the decoded key, so /x%20y/
// appears as x y.
TEST(Assets, NothingToServe) {
  AssetTable assets;
  assets.add("assets/app.js", "js");
  auto served = serve_asset(assets.table(), "/x%20y/");
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "asset not found: x y");
}

TEST(Assets, CorruptAssetIsAnErrorNotGarbage) {
  const std::uint8_t junk[] = {1, 2, 3, 4};
  // Four junk bytes that claim to unpack to 10.
  const EmbeddedAsset broken{"index.html", "text/html", junk, sizeof junk, 10};
  EXPECT_FALSE(decompress_asset(broken));
}

TEST(Assets, EmbeddedWebUiHasThePageAndItsScripts) {
  auto page = serve_asset(embedded_assets(), "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_NE(page->body.find("<title>Qualmor Host</title>"), std::string::npos);
  // Without this flag the loop would also pass if no script were embedded.
  bool has_module_script = false;
  for (const EmbeddedAsset& asset : embedded_assets()) {
    if (std::string(asset.key).ends_with(".js")) {
      has_module_script = true;
      EXPECT_STREQ(asset.mime_type, "text/javascript");
    }
  }
  EXPECT_TRUE(has_module_script);
}

}  // namespace
}  // namespace qualmor
