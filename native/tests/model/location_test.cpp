/*
 * Tests the JSON writers and readers for cache locations, together with the writers for scan
 * results, clean results and category metadata, always against exact texts. Two builders supply
 * the test locations: one has only the required members and the other has every optional member
 * set. Most tests start from one of these two. The text writers keep declaration order, while the
 * json value form has its keys sorted. The reader accepts an object or a 17-element array, and
 * each rejected input must produce one exact error text.
 */
#include "model/location.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json_text.hpp"

namespace kestrum {
namespace {

using nlohmann::json;

// Only the members every written text carries are set, plus a non-zero size and exists true; every
// optional member stays empty and every other flag stays false.
CacheLocation minimal_location() {
  CacheLocation location;
  location.path = "/home/u/.cache/pip";
  location.name = "pip cache";
  location.risk = RiskLevel::Low;
  location.description = "Wheels and downloads";
  location.size = 1234;
  location.exists = true;
  location.category = "package_manager_caches";
  return location;
}

// Every optional member and every flag gets a non-default value, so each one shows up in a written
// text and each must survive a round trip.
CacheLocation full_location() {
  CacheLocation location = minimal_location();
  location.risk = RiskLevel::High;
  location.platforms = std::vector<std::string>{"linux", "darwin"};
  location.requiresElevation = true;
  location.preserveRoot = true;
  location.pattern = "node_modules";
  location.globPattern = true;
  location.canRegenerate = "npm install";
  location.indicators = std::vector<std::string>{"package.json"};
  location.projectRoot = "app";
  location.managedStrategy = "docker";
  location.managedOptionId = "build_cache";
  return location;
}

// The ten members are path, name, risk, description, size, exists and the three false flags, with
// category last; empty optional members are left out rather than written as null.
TEST(LocationWriter, MinimalLocationHasTenMembersInDeclarationOrder) {
  auto text = serialize_cache_location(minimal_location());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"path":"/home/u/.cache/pip","name":"pip cache","risk":"LOW",)"
            R"("description":"Wheels and downloads","size":1234,"exists":true,)"
            R"("requiresElevation":false,"preserveRoot":false,"globPattern":false,)"
            R"("category":"package_manager_caches"})");
}

// Optional members sit at their declared place rather than at the end, e.g. platforms between
// exists and requiresElevation, and managedStrategy after category.
TEST(LocationWriter, FullLocationKeepsDeclarationOrder) {
  auto text = serialize_cache_location(full_location());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"path":"/home/u/.cache/pip","name":"pip cache","risk":"HIGH",)"
            R"("description":"Wheels and downloads","size":1234,"exists":true,)"
            R"("platforms":["linux","darwin"],"requiresElevation":true,"preserveRoot":true,)"
            R"("pattern":"node_modules","globPattern":true,"canRegenerate":"npm install",)"
            R"("indicators":["package.json"],"projectRoot":"app",)"
            R"("category":"package_manager_caches","managedStrategy":"docker",)"
            R"("managedOptionId":"build_cache"})");
}

// A present but empty list is still written as [], which keeps it apart from an absent one. The
// quote and the newline in the name are escaped, but é keeps its raw UTF-8 bytes.
TEST(LocationWriter, EmptyListsAreWrittenAndNonAsciiIsNotEscaped) {
  CacheLocation location = minimal_location();
  location.platforms = std::vector<std::string>{};
  location.name = "Caché \"quoted\"\n";
  auto text = serialize_cache_location(location);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("platforms":[])"), std::string::npos);
  EXPECT_NE(text->find("\"name\":\"Caché \\\"quoted\\\"\\n\""), std::string::npos);
}

// The text writer must agree exactly with dumping the ordered object through compact_json_text,
// for six kinds of text placed in every member that holds text.
TEST(LocationWriter, TextIsWhatDumpingTheLocationsObjectGives) {
  // Texts that need escapes, bytes outside ASCII (valid or not) and empty ones, in every member
  // that holds text.
  for (const std::string& text : {std::string(""), std::string("plain ascii ~"),
                                  std::string("q\"uo\\te"), std::string("ctl\x01\x1f\t\b\f\x7f"),
                                  std::string("Caché 缓存"), std::string("bad \xff\xc3 bytes")}) {
    CacheLocation location = full_location();
    // For the text with byte FF the path falls back to "/home/u", because an invalid path fails
    // every writer; the other members keep the invalid bytes and both forms must still agree.
    location.path = "/home/" + (text.find('\xff') == std::string::npos ? text : "u");
    location.name = location.description = location.category = text;
    location.platforms = location.indicators = std::vector<std::string>{text, "x", text};
    location.pattern = location.canRegenerate = location.projectRoot = text;
    location.managedStrategy = location.managedOptionId = text;
    // Only the ordered object is asserted; the writer's result is dereferenced without a check, so
    // the test expects it to succeed wherever the object does.
    auto object = detail::cache_location_to_ordered(location);
    ASSERT_TRUE(object);
    EXPECT_EQ(*serialize_cache_location(location), compact_json_text(*object)) << text;
  }
}

// Keys pass through a json object, which keeps them sorted, so this order differs from the text
// writer's; all 17 members of the full location are present.
TEST(LocationWriter, ValueFormHasSortedKeys) {
  auto value = cache_location_to_value(full_location());
  ASSERT_TRUE(value);
  std::vector<std::string> keys;
  for (const auto& [key, _] : value->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "canRegenerate", "category", "description", "exists", "globPattern",
                      "indicators", "managedOptionId", "managedStrategy", "name", "path",
                      "pattern", "platforms", "preserveRoot", "projectRoot", "requiresElevation",
                      "risk", "size"}));
}

// The path is the only member checked for UTF-8, and a bad path fails each writer with the same
// message, whether it sits in a location, a parentMap key or a failure entry.
TEST(LocationWriter, InvalidUtf8PathFailsEveryWriter) {
  CacheLocation location = minimal_location();
  location.path = std::filesystem::path(std::string("/tmp/bad\xff"));
  EXPECT_EQ(serialize_cache_location(location).error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(cache_location_to_value(location).error(), "path contains invalid UTF-8 characters");

  ScanResult scan;
  scan.locations.push_back(minimal_location());
  // Byte C3 starts a two-byte sequence that nothing completes, so this key fails the whole scan
  // result even though its one location is valid.
  scan.parentMap.emplace(std::filesystem::path(std::string("/a/\xc3")), "/a");
  EXPECT_EQ(serialize_scan_result(scan).error(), "path contains invalid UTF-8 characters");

  CleanResult clean;
  // Byte 80 is a continuation byte with no lead byte in front of it.
  clean.failed.emplace_back(std::filesystem::path(std::string("/x/\x80")), "gone");
  EXPECT_EQ(serialize_clean_result(clean).error(), "path contains invalid UTF-8 characters");
}

// Scan results are written as locations first, then parentMap, then otherSizes.
TEST(ResultWriters, ScanAndCleanResultsAndMetadata) {
  ScanResult scan;
  scan.locations.push_back(minimal_location());
  scan.parentMap.emplace("/r/a", "/r");
  scan.otherSizes.emplace("/r", 20);
  auto scan_text = serialize_scan_result(scan);
  ASSERT_TRUE(scan_text);
  // The first 14 characters are exactly {"locations":[, and the map paths are written as plain
  // string keys.
  EXPECT_EQ(scan_text->substr(0, 14), R"({"locations":[)");
  EXPECT_NE(scan_text->find(R"(],"parentMap":{"/r/a":"/r"},"otherSizes":{"/r":20}})"),
            std::string::npos);

  // The list is the locations' own texts in order, joined as one document would write them.
  ScanResult two;
  // The scan writer joins the locations' own texts with commas and adds no other whitespace.
  two.locations = {minimal_location(), full_location()};
  EXPECT_EQ(*serialize_scan_result(two), R"({"locations":[)" +
                                             *serialize_cache_location(minimal_location()) + "," +
                                             *serialize_cache_location(full_location()) +
                                             R"(],"parentMap":{},"otherSizes":{}})");
  // An empty result still writes all three members, with an empty list and empty maps.
  EXPECT_EQ(*serialize_scan_result(ScanResult{}),
            R"({"locations":[],"parentMap":{},"otherSizes":{}})");

  CleanResult clean;
  clean.removed = {"/a", "/b"};
  clean.failed = {{"/c", "Permission denied (os error 13)"}};
  // The largest 64-bit size must come out as an exact integer, and each failure is a two-element
  // array holding the path and the message.
  clean.bytesFreed = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(*serialize_clean_result(clean),
            R"j({"removed":["/a","/b"],"failed":[["/c","Permission denied (os error 13)"]],)j"
            R"("bytesFreed":18446744073709551615})");
  EXPECT_EQ(*serialize_clean_result(CleanResult{}), R"({"removed":[],"failed":[],"bytesFreed":0})");

  // A missing description is left out of the metadata object rather than written as null; the map
  // form nests each object under its key.
  EXPECT_EQ(serialize_category_metadata({"Managed", "Tools"}),
            R"({"name":"Managed","description":"Tools"})");
  EXPECT_EQ(serialize_category_metadata({"Editor", std::nullopt}), R"({"name":"Editor"})");
  EXPECT_EQ(serialize_category_metadata_map({{"x", {"X", std::nullopt}}}), R"({"x":{"name":"X"}})");
}

// The expected text is built by joining each location's own text in list order, so the result must
// keep that order.
TEST(ResultWriters, ManyLocationsAreWrittenInListOrderAndOneUnwritablePathFailsTheAnswer) {
  // Counted in several parts on the worker pool, with texts that need escapes, and maps with paths
  // that do too.
  ScanResult scan;
  std::string expected = R"({"locations":[)";
  // Even indexes use the minimal location and odd ones the full one, and every seventh path (0, 7,
  // 14 and so on) needs escapes.
  for (int i = 0; i < 1500; ++i) {
    CacheLocation location = i % 2 == 0 ? minimal_location() : full_location();
    location.path = "/p/" + std::to_string(i) + (i % 7 == 0 ? "/\"quoted\"\t" : "/node_modules");
    location.size = static_cast<std::uint64_t>(i);
    if (i > 0) expected += ',';
    expected += *serialize_cache_location(location);
    scan.locations.push_back(std::move(location));
  }
  const std::string escaped = "/r/" + std::string(300, '\x01');
  scan.parentMap.emplace(escaped, "/r");
  scan.otherSizes.emplace(escaped, 1);
  const std::string key = json(escaped).dump();
  expected += R"(],"parentMap":{)" + key + R"(:"/r"},"otherSizes":{)" + key + R"(:1}})";
  EXPECT_EQ(*serialize_scan_result(scan), expected);

  // A single bad path deep in the list, at index 1300, fails the whole answer with the UTF-8
  // message instead of only that location being dropped.
  scan.locations[1300].path = std::filesystem::path(std::string("/p/bad\xff"));
  EXPECT_EQ(serialize_scan_result(scan).error(), "path contains invalid UTF-8 characters");
}

// Both writers must read back to an equal location. The value form goes through the owning reader;
// the text form is parsed first and read through the _ref reader.
TEST(LocationReader, RoundTripsThroughBothWriters) {
  for (const CacheLocation& location : {minimal_location(), full_location()}) {
    auto value = cache_location_to_value(location);
    ASSERT_TRUE(value);
    auto from_value = cache_locations_from_value(json::array({*value}));
    ASSERT_TRUE(from_value);
    EXPECT_EQ(from_value->at(0), location);

    auto parsed = json::parse(*serialize_cache_location(location));
    auto from_text = cache_locations_from_value_ref(json::array({parsed}));
    ASSERT_TRUE(from_text);
    EXPECT_EQ(from_text->at(0), location);
  }
}

// Only the five required members are given. An unknown key with nested content is skipped, and an
// explicit null for an optional member reads as absent. Size defaults to 0 and every flag to
// false.
TEST(LocationReader, DefaultsForMissingOptionalKeys) {
  const json value = json::parse(
      R"([{"path":"/p","name":"n","risk":"MEDIUM","description":"d","category":"c",
           "somethingElse":{"deep":[1,2]},"platforms":null,"pattern":null}])");
  auto locations = cache_locations_from_value_ref(value);
  ASSERT_TRUE(locations);
  const CacheLocation& l = locations->at(0);
  EXPECT_EQ(l.size, 0u);
  EXPECT_FALSE(l.exists || l.requiresElevation || l.preserveRoot || l.globPattern);
  EXPECT_FALSE(l.platforms || l.pattern || l.canRegenerate || l.indicators || l.projectRoot ||
               l.managedStrategy || l.managedOptionId);
  EXPECT_EQ(l.risk, RiskLevel::Medium);
}

// A present empty list reads as an engaged optional holding nothing, the same distinction the
// writer keeps when it writes [].
TEST(LocationReader, EmptyListsStayPresent) {
  auto locations = cache_locations_from_value_ref(json::parse(
      R"([{"path":"/p","name":"n","risk":"LOW","description":"d","category":"c",
           "platforms":[],"indicators":[]}])"));
  ASSERT_TRUE(locations);
  ASSERT_TRUE(locations->at(0).platforms);
  EXPECT_TRUE(locations->at(0).platforms->empty());
  ASSERT_TRUE(locations->at(0).indicators);
}

// Besides a string, risk may be an object with exactly one key naming the level and a null value.
TEST(LocationReader, RiskAsSingleMemberObject) {
  auto locations = cache_locations_from_value_ref(json::parse(
      R"([{"path":"/p","name":"n","risk":{"HIGH":null},"description":"d","category":"c"}])"));
  ASSERT_TRUE(locations);
  EXPECT_EQ(locations->at(0).risk, RiskLevel::High);
}

// json::parse keeps the later of two repeated keys, so the reader only ever sees "/second".
TEST(LocationReader, RepeatedKeyReadsTheLaterValue) {
  auto locations = cache_locations_from_value_ref(json::parse(
      R"([{"path":"/first","path":"/second","name":"n","risk":"LOW","description":"d","category":"c"}])"));
  ASSERT_TRUE(locations);
  EXPECT_EQ(locations->at(0).path, "/second");
}

// The largest 64-bit value parses as an unsigned integer and is read without loss.
TEST(LocationReader, MaximumSizeIsRead) {
  auto locations = cache_locations_from_value_ref(json::parse(
      R"([{"path":"/p","name":"n","risk":"LOW","description":"d","category":"c",
           "size":18446744073709551615}])"));
  ASSERT_TRUE(locations);
  EXPECT_EQ(locations->at(0).size, std::numeric_limits<std::uint64_t>::max());
}

// The array gives the members by position, in the text writer's order: size sits fifth, exists
// sixth, preserveRoot ninth and category fifteenth. A null leaves its optional member empty.
TEST(LocationReader, ArrayFormWithNullOptionals) {
  auto locations = cache_locations_from_value_ref(json::parse(
      R"([["/p","n","LOW","d",5,true,null,false,true,null,false,null,null,null,"c",null,null]])"));
  ASSERT_TRUE(locations);
  const CacheLocation& l = locations->at(0);
  EXPECT_EQ(l.path, "/p");
  EXPECT_EQ(l.size, 5u);
  EXPECT_TRUE(l.exists);
  EXPECT_TRUE(l.preserveRoot);
  EXPECT_EQ(l.category, "c");
  EXPECT_FALSE(l.platforms || l.pattern || l.managedOptionId);
}

// One table row. The name labels the generated test, and the input is parsed and handed whole to
// the reader. PrintTo makes failure output show the name instead of the struct's raw bytes.
struct ReaderCase {
  const char* name;
  const char* input;  // the whole value handed to the reader
  const char* error;
  friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
};

class LocationReaderErrors : public ::testing::TestWithParam<ReaderCase> {};

// Each row must fail, and its message must match exactly, so changing the wording, or which
// problem in an input is reported first, breaks that row.
TEST_P(LocationReaderErrors, GivesTheExactText) {
  const ReaderCase& c = GetParam();
  auto result = cache_locations_from_value(json::parse(c.input));
  ASSERT_FALSE(result) << c.name;
  EXPECT_EQ(result.error(), c.error) << c.name;
}

// BASE holds the five required members, so the size and list rows vary only the member under test;
// it is undefined right after the table.
#define BASE R"("path":"/p","name":"n","risk":"LOW","description":"d","category":"c")"

INSTANTIATE_TEST_SUITE_P(
    Table, LocationReaderErrors,
    ::testing::Values(
        ReaderCase{"list is an object", R"({})", "invalid type: map, expected a sequence"},
        ReaderCase{"list is a string", R"("x")", "invalid type: string \"x\", expected a sequence"},
        ReaderCase{"list is null", "null", "invalid type: null, expected a sequence"},
        ReaderCase{"element is a number", "[5]", "invalid type: integer `5`, expected struct CacheLocation"},
        ReaderCase{"element is true", "[true]",
                   "invalid type: boolean `true`, expected struct CacheLocation"},
        ReaderCase{"missing path before category", R"([{"name":"n","risk":"LOW","description":"d"}])",
                   "missing field `path`"},
        ReaderCase{"missing category", R"([{"path":"/p","name":"n","risk":"LOW","description":"d"}])",
                   "missing field `category`"},
        ReaderCase{"risk lower case", R"([{"path":"/p","name":"n","risk":"low","description":"d","category":"c"}])",
                   "unknown variant `low`, expected one of `LOW`, `MEDIUM`, `HIGH`"},
        ReaderCase{"risk mixed case", R"([{"path":"/p","name":"n","risk":"Low","description":"d","category":"c"}])",
                   "unknown variant `Low`, expected one of `LOW`, `MEDIUM`, `HIGH`"},
        ReaderCase{"risk null", R"([{"path":"/p","name":"n","risk":null,"description":"d","category":"c"}])",
                   "invalid type: null, expected string or map"},
        ReaderCase{"risk number", R"([{"path":"/p","name":"n","risk":3,"description":"d","category":"c"}])",
                   "invalid type: integer `3`, expected string or map"},
        ReaderCase{"risk map with two keys",
                   R"([{"path":"/p","name":"n","risk":{"LOW":null,"HIGH":null},"description":"d","category":"c"}])",
                   "invalid value: map, expected map with a single key"},
        ReaderCase{"risk empty map", R"([{"path":"/p","name":"n","risk":{},"description":"d","category":"c"}])",
                   "invalid value: map, expected map with a single key"},
        ReaderCase{"risk map with a value",
                   R"([{"path":"/p","name":"n","risk":{"LOW":1},"description":"d","category":"c"}])",
                   "invalid type: integer `1`, expected unit"},
        ReaderCase{"path null", R"([{"path":null,"name":"n","risk":"LOW","description":"d","category":"c"}])",
                   "invalid type: null, expected path string"},
        ReaderCase{"name number", R"([{"path":"/p","name":42,"risk":"LOW","description":"d","category":"c"}])",
                   "invalid type: integer `42`, expected a string"},
        ReaderCase{"size float", "[{" BASE R"(,"size":1.0}])",
                   "invalid type: floating point `1.0`, expected u64"},
        ReaderCase{"size fraction", "[{" BASE R"(,"size":2.5}])",
                   "invalid type: floating point `2.5`, expected u64"},
        ReaderCase{"size small fraction", "[{" BASE R"(,"size":0.000015}])",
                   "invalid type: floating point `0.000015`, expected u64"},
        ReaderCase{"size negative", "[{" BASE R"(,"size":-1}])",
                   "invalid value: integer `-1`, expected u64"},
        ReaderCase{"size string", "[{" BASE R"(,"size":"12"}])",
                   "invalid type: string \"12\", expected u64"},
        ReaderCase{"exists before size in key order", "[{" BASE R"(,"size":"12","exists":1}])",
                   "invalid type: integer `1`, expected a boolean"},
        ReaderCase{"bad value wins over missing field", R"([{"size":"x"}])",
                   "invalid type: string \"x\", expected u64"},
        ReaderCase{"platforms is a map", "[{" BASE R"(,"platforms":{}}])",
                   "invalid type: map, expected a sequence"},
        ReaderCase{"platforms element number", "[{" BASE R"(,"platforms":["linux",5]}])",
                   "invalid type: integer `5`, expected a string"},
        ReaderCase{"pattern boolean", "[{" BASE R"(,"pattern":false}])",
                   "invalid type: boolean `false`, expected a string"},
        ReaderCase{"string with escapes", "[{" BASE R"(,"exists":"a\"b\n"}])",
                   "invalid type: string \"a\\\"b\\n\", expected a boolean"},
        ReaderCase{"array of 4", R"([["/p","n","LOW","d"]])",
                   "invalid length 6, expected struct CacheLocation with 17 elements"},
        ReaderCase{"array of 16",
                   R"([["/p","n","LOW","d",0,true,null,false,false,null,false,null,null,null,"c",null]])",
                   "invalid length 16, expected struct CacheLocation with 17 elements"},
        ReaderCase{"array of 18",
                   R"([["/p","n","LOW","d",0,true,null,false,false,null,false,null,null,null,"c",null,null,1]])",
                   "invalid length 18, expected fewer elements in array"},
        ReaderCase{"array element error first", R"([["/p","n","low"]])",
                   "unknown variant `low`, expected one of `LOW`, `MEDIUM`, `HIGH`"},
        ReaderCase{"first failing element ends the read",
                   "[{" BASE "},{" BASE R"(,"size":true}])",
                   "invalid type: boolean `true`, expected u64"}),
    [](const ::testing::TestParamInfo<ReaderCase>& param_info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_', e.g. "risk map with two keys" becomes "risk_map_with_two_keys".
      std::string name;
      for (const char* p = param_info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
      return name;
    });

#undef BASE

// The clone must share nothing with the original. Growing the copy's platforms list and appending
// to its name leave the original's two platforms and its name "pip cache" unchanged.
TEST(LocationClone, IsAnIndependentCopy) {
  CacheLocation original = full_location();
  CacheLocation copy = clone_cache_location(original);
  EXPECT_EQ(copy, original);
  copy.platforms->push_back("win32");
  copy.name += "!";
  EXPECT_EQ(original.platforms->size(), 2u);
  EXPECT_EQ(original.name, "pip cache");
}

}  // namespace
}  // namespace kestrum
