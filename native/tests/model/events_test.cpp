/*
 * Checks that scan and clean events turn into compact JSON texts, compared byte for byte with
 * hand-written expectations. Each text starts with a "type" tag and uses camelCase member names.
 * The scan writer returns a result that must be checked before use, because a Found event's
 * location path has to be valid UTF-8. Clean events carry their paths as text and are compared
 * with the expected string directly.
 */
#include "model/events.hpp"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

// The location sets only some members, yet the Found text still carries risk LOW, size 0 and three
// false flags from the defaults; optional members left unset are omitted.
TEST(ScanEventJson, EveryVariant) {
  CacheLocation location;
  location.path = "/c";
  location.name = "n";
  location.description = "d";
  location.category = "k";
  location.exists = true;

  // Each variant appears at least once, and Error appears with and without a path, so a missing
  // path is written as null rather than dropped.
  const std::vector<std::pair<ScanEvent, std::string>> cases = {
      {{ScanEvent::Started{3}}, R"({"type":"started","totalPaths":3})"},
      {{ScanEvent::Searching{"/a b", 2}}, R"({"type":"searching","path":"/a b","pathsScanned":2})"},
      {{ScanEvent::Found{location}},
       R"({"type":"found","location":{"path":"/c","name":"n","risk":"LOW","description":"d",)"
       R"("size":0,"exists":true,"requiresElevation":false,"preserveRoot":false,)"
       R"("globPattern":false,"category":"k"}})"},
      {{ScanEvent::SizeCalculated{"/c", 42}}, R"({"type":"sizeCalculated","path":"/c","size":42})"},
      {{ScanEvent::SizeCalculated{"/\"q\"/\xEF\xBF\xBD\t", 18446744073709551615ULL}},
       "{\"type\":\"sizeCalculated\",\"path\":\"/\\\"q\\\"/\xEF\xBF\xBD\\t\","
       "\"size\":18446744073709551615}"},
      {{ScanEvent::Completed{}}, R"({"type":"completed"})"},
      {{ScanEvent::Error{"/p", "IO error"}}, R"({"type":"error","path":"/p","message":"IO error"})"},
      {{ScanEvent::Error{std::nullopt, "boom"}}, R"({"type":"error","path":null,"message":"boom"})"},
  };
  for (const auto& [event, expected] : cases) {
    auto text = serialize_scan_event(event);
    ASSERT_TRUE(text) << expected;
    EXPECT_EQ(*text, expected);
  }
}

// Byte FE can never appear in UTF-8, so the whole event fails with this message instead of the
// byte being replaced.
TEST(ScanEventJson, FoundWithInvalidPathFails) {
  CacheLocation location;
  location.path = std::filesystem::path(std::string("/bad/\xfe"));
  auto text = serialize_scan_event(ScanEvent{ScanEvent::Found{location}});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
}

// Every clean variant appears once; ElevationRequired writes its paths as a JSON array in the
// order given.
TEST(CleanEventJson, EveryVariant) {
  const std::vector<std::pair<CleanEvent, std::string>> cases = {
      {{CleanEvent::Started{2}}, R"({"type":"started","totalItems":2})"},
      {{CleanEvent::Removing{"/a", 1}}, R"({"type":"removing","path":"/a","index":1})"},
      {{CleanEvent::Removed{"/a", 0}}, R"({"type":"removed","path":"/a","bytesFreed":0})"},
      {{CleanEvent::Failed{"/a", "Permission denied (os error 13)"}},
       R"j({"type":"failed","path":"/a","error":"Permission denied (os error 13)"})j"},
      {{CleanEvent::Completed{9}}, R"({"type":"completed","totalFreed":9})"},
      {{CleanEvent::ElevationRequired{{"/x", "/y"}}},
       R"({"type":"elevationRequired","paths":["/x","/y"]})"},
  };
  for (const auto& [event, expected] : cases) EXPECT_EQ(serialize_clean_event(event), expected);
}

// The bytes EF BF BD are the valid encoding of the replacement character, so a path that its
// producer already made lossy passes through unchanged.
TEST(EventJson, LossyPathTextsAreWritten) {
  // Producers put lossy path texts in records; those always write.
  const std::string text = "/bad/\xef\xbf\xbd";
  EXPECT_EQ(serialize_clean_event(CleanEvent{CleanEvent::Removing{text, 0}}),
            "{\"type\":\"removing\",\"path\":\"/bad/\xef\xbf\xbd\",\"index\":0}");
}

}  // namespace
}  // namespace kestrum
