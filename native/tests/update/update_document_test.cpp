/*
 * Tests read_update_document, which parses a JSON update document against the running version
 * "0.1.0" and a platform name. It returns an error for bad input and an empty optional when
 * nothing newer exists for that platform. Otherwise it returns an AvailableUpdate built from the
 * top-level fields and that platform's url and signature. document builds a good document for two
 * platforms, and the tests remove, replace or nest members to reach each outcome.
 */
#include "update/update_document.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"

namespace kestrum::update {
namespace {

using nlohmann::json;

json document(const std::string& version) {
  return {{"version", version},
          {"notes", "Faster scans."},
          {"pub_date", "2025-03-01T12:00:00Z"},
          {"platforms",
           {{"linux-x86_64",
             {{"url", "https://example.org/kestrum-x86_64.tar.gz"}, {"signature", "SIG-X"}}},
            {"linux-aarch64",
             {{"url", "https://example.org/kestrum-aarch64.tar.gz"}, {"signature", "SIG-A"}}}}}};
}

// read_update_document takes text, so the JSON is dumped first. The running version is fixed at
// "0.1.0".
Result<std::optional<AvailableUpdate>> read(const json& value,
                                            std::string_view platform = "linux-x86_64") {
  return read_update_document(value.dump(), "0.1.0", platform);
}

TEST(UpdateDocument, ANewerVersionIsAnUpdateForThisPlatform) {
  // Asks for the second platform so the entry must be picked by name. Its url and signature must
  // be the aarch64 ones.
  auto update = read(document("0.2.0"), "linux-aarch64");
  ASSERT_TRUE(update) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "0.2.0");
  EXPECT_EQ((*update)->notes, "Faster scans.");
  EXPECT_EQ((*update)->pub_date, "2025-03-01T12:00:00Z");
  EXPECT_EQ((*update)->url, "https://example.org/kestrum-aarch64.tar.gz");
  EXPECT_EQ((*update)->signature, "SIG-A");
}

TEST(UpdateDocument, EqualOlderAndPreReleaseVersionsAreNoUpdate) {
  // Pre-releases of 0.1.0 rank below it, and build metadata leaves precedence equal. Only a
  // strictly higher version counts as an update.
  for (const char* version : {"0.1.0", "0.1.0+build.2", "0.0.9", "0.1.0-rc.1", "0.1.0-beta"}) {
    auto update = read(document(version));
    ASSERT_TRUE(update) << version << ": " << update.error();
    EXPECT_FALSE(update->has_value()) << version;
  }
}

TEST(UpdateDocument, APlatformWithoutPackageHasNoUpdate) {
  // A platform missing from "platforms" is not an error; the result holds an empty optional.
  auto update = read(document("0.2.0"), "linux-riscv64");
  ASSERT_TRUE(update) << update.error();
  EXPECT_FALSE(update->has_value());
}

TEST(UpdateDocument, NotesAndDateMayBeLeftOut) {
  json value = document("0.2.0");
  value.erase("notes");
  value.erase("pub_date");
  // An unknown member is passed over, and the missing notes and pub_date come back as empty texts.
  value["later_field"] = {1, 2};
  auto update = read(value);
  ASSERT_TRUE(update && update->has_value());
  EXPECT_EQ((*update)->notes, "");
  EXPECT_EQ((*update)->pub_date, "");
}

TEST(UpdateDocument, ADocumentNestedBeyondTheLimitIsNoJson) {
  // A member that the reader passes over, holding arrays: `arrays` levels below the document.
  const auto with_arrays = [](std::size_t arrays) {
    std::string text = document("0.2.0").dump();
    // The insert goes right after the opening brace. `"extra":` takes columns 2 to 9, so the first
    // '[' is at column 10, one level below the document object.
    text.insert(1, R"("extra":)" + std::string(arrays, '[') + std::string(arrays, ']') + ",");
    return text;
  };
  // kMaxJsonDepth - 1 arrays plus the enclosing object make exactly kMaxJsonDepth levels, which is
  // still accepted.
  auto at_limit = read_update_document(with_arrays(kMaxJsonDepth - 1), "0.1.0", "linux-x86_64");
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_TRUE(at_limit->has_value());
  // One level too many fails at the kMaxJsonDepth-th '[', which is column 9 + kMaxJsonDepth. A
  // million levels must give the same column, so reading stops at the first level past the limit.
  for (const std::size_t arrays : {kMaxJsonDepth, std::size_t{1'000'000}}) {
    auto update = read_update_document(with_arrays(arrays), "0.1.0", "linux-x86_64");
    ASSERT_FALSE(update) << arrays;
    EXPECT_EQ(update.error(), "The update document is not JSON: parse error at line 1, column " +
                                  std::to_string(9 + kMaxJsonDepth) +
                                  ": arrays and objects nest deeper than 128 levels");
  }
}

TEST(UpdateDocument, MalformedDocumentsAreErrors) {
  const auto without = [](json value, const char* platform, const char* key) {
    value["platforms"][platform].erase(key);
    return value;
  };
  const auto with = [](json value, const json::json_pointer& where, json replacement) {
    value[where] = std::move(replacement);
    return value;
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const json good = document("0.2.0");
  // Only message prefixes are compared. Two pairs share a message: a missing "url" and a non-HTTPS
  // one, and a missing "signature" and an empty one.
  const Case cases[] = {
      {"not json", "The update document is not JSON: parse error at line 1, column 2"},
      {"", "The update document is not JSON: "},
      // The reader would stop at the NUL byte and take the rest for the end of the text.
      {good.dump() + std::string(1, '\0') + "junk", "The update document is not JSON: "},
      {"[1]", "The update document is not a JSON object"},
      {R"({"notes": "x"})", "The update document names no version"},
      {with(good, json::json_pointer("/version"), 2).dump(),
       "The update document's \"version\" is not a text"},
      {with(good, json::json_pointer("/version"), "0.2").dump(), "Not a semantic version: \"0.2\""},
      {with(good, json::json_pointer("/notes"), false).dump(),
       "The update document's \"notes\" is not a text"},
      {R"({"version": "0.2.0"})", "The update document lists no platforms"},
      {with(good, json::json_pointer("/platforms/linux-x86_64"), "x").dump(),
       "The update document's entry for linux-x86_64 is not an object"},
      {with(good, json::json_pointer("/platforms/linux-x86_64/url"),
            "http://example.org/kestrum.tar.gz")
           .dump(),
       "The update document's entry for linux-x86_64: \"url\" is not an HTTPS address"},
      {without(good, "linux-x86_64", "url").dump(),
       "The update document's entry for linux-x86_64: \"url\" is not an HTTPS address"},
      {without(good, "linux-x86_64", "signature").dump(),
       "The update document's entry for linux-x86_64: \"signature\" is missing"},
      {with(good, json::json_pointer("/platforms/linux-x86_64/signature"), "").dump(),
       "The update document's entry for linux-x86_64: \"signature\" is missing"},
  };
  for (const auto& c : cases) {
    auto update = read_update_document(c.text, "0.1.0", "linux-x86_64");
    ASSERT_FALSE(update) << c.text;
    // A text that is not JSON is told with the reader's own description after the colon.
    EXPECT_TRUE(update.error().starts_with(c.error)) << c.text << ": " << update.error();
  }
}

}  // namespace
}  // namespace kestrum::update
