/*
 * Checks how answer_asset_request turns a URI into a reply through a lookup function it is given.
 * The expected outcomes are 200 with the asset's MIME type and bytes, 404 with a "Not found" body,
 * and 500 when the lookup itself returns an error. fake_assets serves two fixed keys and one
 * failing key, so each outcome can be reached.
 */
#include "shell/asset_request.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kestrum::shell {
namespace {

// The lookup has three outcomes: an error for "/broken.css", an empty optional for any key not in
// the map, and a copy of the stored content otherwise. The error check comes first, so that key
// never reaches the map.
Result<std::optional<AssetContent>> fake_assets(std::string_view key) {
  // std::less<> makes the comparator transparent, so find takes the string_view key without
  // building a std::string.
  static const std::map<std::string, AssetContent, std::less<>> assets = {
      {"/index.html", {"text/html", "<html></html>"}},
      {"/assets/index-1a2b.js", {"text/javascript", "export {}"}},
  };
  if (key == "/broken.css") return Err("the stream is damaged");
  const auto it = assets.find(key);
  if (it == assets.end()) return std::optional<AssetContent>();
  return std::optional<AssetContent>(it->second);
}

TEST(AssetRequest, AnswersTheAssetUnderThePath) {
  const struct {
    const char* uri;
    int status;
    const char* mime;
    const char* body;
  } cases[] = {
      {"kestrum://app/index.html", 200, "text/html", "<html></html>"},
      {"kestrum://app/", 200, "text/html", "<html></html>"},
      {"kestrum://app/index.html?reload=1#top", 200, "text/html", "<html></html>"},
      {"kestrum://app/assets/index-1a2b.js", 200, "text/javascript", "export {}"},
  };
  for (const auto& c : cases) {
    const AssetReply reply = answer_asset_request(c.uri, fake_assets);
    EXPECT_EQ(reply.status, c.status) << c.uri;
    EXPECT_EQ(reply.content.mime_type, c.mime) << c.uri;
    EXPECT_EQ(reply.content.bytes, c.body) << c.uri;
  }
}

TEST(AssetRequest, UnknownKeysHostsAndSchemesAre404) {
  for (const char* uri :
       {"kestrum://app/missing.js", "kestrum://app/assets/", "kestrum://other/index.html",
        "kestrum://app.evil/index.html", "https://app/index.html", "kestrum://app"}) {
    const AssetReply reply = answer_asset_request(uri, fake_assets);
    EXPECT_EQ(reply.status, 404) << uri;
    EXPECT_EQ(reply.reason, "Not Found");
    EXPECT_EQ(reply.content.bytes, std::string("Not found: ") + uri + "\n");
  }
}

TEST(AssetRequest, ADamagedAssetIs500) {
  const AssetReply reply = answer_asset_request("kestrum://app/broken.css", fake_assets);
  EXPECT_EQ(reply.status, 500);
  // The 500 body joins the URI and the lookup's error text.
  EXPECT_EQ(reply.content.bytes, "kestrum://app/broken.css: the stream is damaged\n");
}

}  // namespace
}  // namespace kestrum::shell
