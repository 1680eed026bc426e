// A location whose path is not UTF-8 is left out of the scan's messages and answer; everything
// else of the scan stays as it was.
#include <gtest/gtest.h>

#include "commands/scan_command.hpp"
#include "support/collecting_sink.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::CollectingSink;
using testing::event_texts;

CacheLocation at(const std::string& path, std::uint64_t size) {
  CacheLocation location;
  location.path = path;
  location.name = "n";
  location.size = size;
  location.exists = true;
  location.category = "c";
  return location;
}

ScanEvent found(const std::string& path) {
  return ScanEvent{ScanEvent::Found{at(path, 0)}};
}
ScanEvent sized(const std::string& path, std::uint64_t size) {
  return ScanEvent{ScanEvent::SizeCalculated{path, size}};
}

TEST(UnwritableLocationSink, ReportsTheLocationAsAnErrorAndPassesItsSizeOver) {
  CollectingSink<ScanEvent> next;
  UnwritableLocationSink sink(next);
  sink.send(ScanEvent{ScanEvent::Started{1}});
  sink.send(found("/p/ok/node_modules"));
  sink.send(found("/p/bad\xff\xfe/node_modules"));
  sink.send(sized("/p/ok/node_modules", 7));
  sink.send(sized("/p/bad\xEF\xBF\xBD\xEF\xBF\xBD/node_modules", 9));
  // A path that is text and merely holds U+FFFD is no path left out.
  sink.send(sized("/p/\xEF\xBF\xBD/node_modules", 3));
  sink.send(ScanEvent{ScanEvent::Completed{}});

  const std::vector<std::string> texts = event_texts(next.events());
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], R"({"type":"started","totalPaths":1})");
  EXPECT_TRUE(texts[1].starts_with(R"({"type":"found","location":{"path":"/p/ok/node_modules")"))
      << texts[1];
  EXPECT_EQ(texts[2],
            "{\"type\":\"error\",\"path\":\"/p/bad\xEF\xBF\xBD\xEF\xBF\xBD/node_modules\","
            "\"message\":\"path contains invalid UTF-8 characters\"}");
  EXPECT_EQ(texts[3], R"({"type":"sizeCalculated","path":"/p/ok/node_modules","size":7})");
  EXPECT_EQ(texts[4],
            "{\"type\":\"sizeCalculated\",\"path\":\"/p/\xEF\xBF\xBD/node_modules\","
            "\"size\":3}");
  EXPECT_EQ(texts[5], R"({"type":"completed"})");
}

TEST(LeaveOutUnwritableLocations, KeepsEveryOtherLocationAndTheRelationsBetweenThem) {
  // /c (100 bytes) holds /c/a (30) and /c/bad\xff (50), and 20 bytes of its own; /c/bad\xff holds
  // /c/bad\xff/x (10); /q/node_modules and /p/bad\xff\xfe/node_modules are projects' folders.
  ScanResult result;
  result.locations = {at("/c", 100),
                      at("/c/a", 30),
                      at("/c/bad\xff", 50),
                      at("/c/bad\xff/x", 10),
                      at("/p/bad\xff\xfe/node_modules", 40),
                      at("/q/node_modules", 5)};
  result.parentMap = {{"/c/a", "/c"}, {"/c/bad\xff", "/c"}, {"/c/bad\xff/x", "/c/bad\xff"}};
  result.otherSizes = {{"/c", 20}, {"/c/bad\xff", 40}};

  leave_out_unwritable_locations(result);

  std::vector<fs::path> paths;
  for (const CacheLocation& location : result.locations)
    paths.push_back(location.path);
  EXPECT_EQ(paths, (std::vector<fs::path>{"/c", "/c/a", "/q/node_modules"}));
  EXPECT_EQ(result.parentMap, (PathMap<fs::path>{{"/c/a", "/c"}}));
  // The 50 bytes of the child left out are no longer covered by a listed location.
  EXPECT_EQ(result.otherSizes, (PathMap<std::uint64_t>{{"/c", 70}}));
  auto text = serialize_scan_result(result);
  ASSERT_TRUE(text) << text.error();
}

TEST(LeaveOutUnwritableLocations, AParentWhoseChildrenCoveredItAllGetsARemainder) {
  ScanResult result;
  result.locations = {at("/c", 30), at("/c/a", 10), at("/c/bad\xff", 20)};
  result.parentMap = {{"/c/a", "/c"}, {"/c/bad\xff", "/c"}};

  leave_out_unwritable_locations(result);

  EXPECT_EQ(result.otherSizes, (PathMap<std::uint64_t>{{"/c", 20}}));
}

TEST(LeaveOutUnwritableLocations, AResultOfTextPathsStaysAsItWas) {
  ScanResult result;
  result.locations = {at("/c", 30), at("/c/a", 10), at("/c/\xEF\xBF\xBD", 5)};
  result.parentMap = {{"/c/a", "/c"}, {"/c/\xEF\xBF\xBD", "/c"}};
  result.otherSizes = {{"/c", 15}};
  const ScanResult before = result;

  leave_out_unwritable_locations(result);

  EXPECT_EQ(result.locations, before.locations);
  EXPECT_EQ(result.parentMap, before.parentMap);
  EXPECT_EQ(result.otherSizes, before.otherSizes);
}

}  // namespace
}  // namespace kestrum
