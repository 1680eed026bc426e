/*
 * Checks the embedded asset table against the built files in the dist folder beside the source
 * tree. Every regular file there must be found under "/" plus its relative path, with the same
 * size and the same decompressed bytes. The table must hold exactly those keys, in sorted order.
 * MIME types must follow the file extension, keys that are not plain paths must never match, and a
 * cut or mis-sized stream must decompress to an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/assets/embedded_assets.hpp"
#include "support/file_checks.hpp"

namespace kestrum::shell {
namespace {

namespace fs = std::filesystem;
using testing::file_text;

const fs::path kDist = fs::path(KESTRUM_SOURCE_DIR) / ".." / "dist";

// On error this records a failure but still returns an empty string, so the caller's comparison
// runs and fails with the asset's key attached.
std::string decompressed(const EmbeddedAsset& asset) {
  auto bytes = decompress_asset(asset);
  EXPECT_TRUE(bytes) << asset.key << ": " << (bytes ? "" : bytes.error());
  return bytes ? *bytes : std::string();
}

TEST(EmbeddedAssets, HoldEveryBuiltFileUnderItsKeyByteForByte) {
  std::vector<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    if (!entry.is_regular_file()) continue;
    // generic_string uses forward slashes, so dist/assets/a.js gives the key "/assets/a.js".
    const std::string key = "/" + entry.path().lexically_relative(kDist).generic_string();
    keys.push_back(key);
    const EmbeddedAsset* asset = find_asset(key);
    ASSERT_NE(asset, nullptr) << key;
    EXPECT_EQ(asset->key, key);
    EXPECT_EQ(asset->size, entry.file_size()) << key;
    EXPECT_TRUE(decompressed(*asset) == file_text(entry.path())) << key;
  }
  // The directory walk has no fixed order, so the keys are sorted first; the table from
  // embedded_assets() must already be in that order and hold no extra keys.
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> table;
  for (const EmbeddedAsset& asset : embedded_assets())
    table.emplace_back(asset.key);
  EXPECT_EQ(table, keys) << "the table is sorted and holds nothing else";
}

TEST(EmbeddedAssets, ThePageAndItsScriptAndStylesheetAreThere) {
  const EmbeddedAsset* page = find_asset("/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(decompressed(*page), file_text(kDist / "index.html"));
  // "/" must resolve to the very same table entry as "/index.html", which is compared by pointer.
  EXPECT_EQ(find_asset("/"), page);
  const auto assets = embedded_assets();
  const auto under_assets = [&](std::string_view extension) {
    return std::any_of(assets.begin(), assets.end(), [&](const EmbeddedAsset& asset) {
      return asset.key.starts_with("/assets/") && asset.key.ends_with(extension);
    });
  };
  EXPECT_TRUE(under_assets(".js"));
  EXPECT_TRUE(under_assets(".css"));
  ASSERT_NE(find_asset("/logo.png"), nullptr);
}

TEST(EmbeddedAssets, CarryTheMimeTypeOfTheirExtension) {
  const std::vector<std::pair<std::string_view, std::string_view>> known = {
      {".html", "text/html"},    {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},      {".json", "application/json"},
      {".ico", "image/x-icon"},  {".woff2", "font/woff2"},   {".txt", "text/plain"},
  };
  for (const EmbeddedAsset& asset : embedded_assets()) {
    std::string_view expected = "application/octet-stream";
    // A later match overwrites an earlier one. A key whose extension is not listed keeps the
    // octet-stream default.
    for (const auto& [extension, mime_type] : known) {
      if (asset.key.ends_with(extension)) expected = mime_type;
    }
    EXPECT_EQ(asset.mime_type, expected) << asset.key;
  }
  EXPECT_EQ(find_asset("/index.html")->mime_type, "text/html");
  EXPECT_EQ(find_asset("/logo.png")->mime_type, "image/png");
}

TEST(EmbeddedAssets, KeysThatAreNotPlainAreNeverFound) {
  // Lookups are exact: no case folding, no query stripping, and no resolving of ".", "..", doubled
  // slashes or backslashes. The 15-byte view holds a NUL after "/index.html", so a lookup that
  // stopped at the NUL would wrongly match.
  const std::string_view refused[] = {
      "",
      "index.html",
      "/index.html/",
      "//index.html",
      "/./index.html",
      "/assets/../index.html",
      "/..",
      "\\index.html",
      "/assets\\..\\index.html",
      std::string_view("/index.html\0.js", 15),
      "/INDEX.HTML",
      "/index.html?x=1",
      "/missing.js",
  };
  for (const std::string_view key : refused) {
    EXPECT_EQ(find_asset(key), nullptr) << key;
  }
}

TEST(EmbeddedAssets, ADamagedStreamIsAnErrorNotAShortPage) {
  const EmbeddedAsset* page = find_asset("/index.html");
  ASSERT_NE(page, nullptr);
  EmbeddedAsset truncated = *page;
  // Halving the compressed span cuts the stream short. Recording size - 1 makes the stream yield
  // more bytes than recorded, and size + 1 makes it yield fewer. Each case must be an error rather
  // than a shortened page.
  truncated.compressed = page->compressed.first(page->compressed.size() / 2);
  EXPECT_FALSE(decompress_asset(truncated));
  EmbeddedAsset longer_than_recorded = *page;
  longer_than_recorded.size = page->size - 1;
  EXPECT_FALSE(decompress_asset(longer_than_recorded));
  EmbeddedAsset shorter_than_recorded = *page;
  shorter_than_recorded.size = page->size + 1;
  const auto result = decompress_asset(shorter_than_recorded);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The embedded asset /index.html is damaged");
}

}  // namespace
}  // namespace kestrum::shell
