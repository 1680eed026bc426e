/*
 * Tests the results file: rfc3339_utc formats scan times, results_document lays out the JSON text,
 * and save_results and load_results write it and read it back. Each file test builds its own
 * TempTree, writes content with text_file or save_results, and then checks either the loaded
 * locations or the exact error text that load_results returns. In the round trip, only the
 * location whose directory exists comes back. The error tests pin whole prefixes and parser
 * positions, so any change to the loader's wording or position reporting must be matched here.
 */
#include "commands/results_file.hpp"

#include <gtest/gtest.h>

#include "base/json_text.hpp"
#include "platform/file_io.hpp"
#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

using namespace std::chrono;
using testing::file_text;
using testing::TempTree;

// Each case adds a sub-second fraction to the same second. The fraction is printed with 3, 6 or 9
// digits, the fewest that hold it exactly, and is left out when it is zero. For example, 500 ms
// fits in three digits as .500, while 1500 µs needs six, .001500, and 1 ns needs all nine.
TEST(Rfc3339, FractionUsesTheFewestDigitsThatHoldIt) {
  const auto base = sys_days(year(2026) / 12 / 16) + hours(9) + minutes(5) + seconds(7);
  const std::pair<system_clock::duration, const char*> cases[] = {
      {nanoseconds(0), "2026-12-16T09:05:07+00:00"},
      {milliseconds(500), "2026-12-16T09:05:07.500+00:00"},
      {microseconds(1500), "2026-12-16T09:05:07.001500+00:00"},
      {nanoseconds(1), "2026-12-16T09:05:07.000000001+00:00"},
      {microseconds(120), "2026-12-16T09:05:07.000120+00:00"},
  };
  for (const auto& [fraction, expected] : cases) {
    // The time point is rebuilt from the offset of sys_days so that it has system_clock's duration
    // before the fraction is added.
    EXPECT_EQ(rfc3339_utc(system_clock::time_point(base.time_since_epoch()) + fraction), expected);
  }
  // The default time point is the epoch, which checks that a zero value prints with no fraction at
  // all.
  EXPECT_EQ(rfc3339_utc(system_clock::time_point{}), "1970-01-01T00:00:00+00:00");
}

// Sets every field, including a non-ASCII name, so that the layout and the round-trip equality
// cover each one; only the path differs between callers.
CacheLocation location_at(const std::filesystem::path& path) {
  CacheLocation location;
  location.path = path;
  location.name = "Näme";
  location.risk = RiskLevel::Medium;
  location.description = "d";
  location.size = 7;
  location.exists = true;
  location.category = "c";
  location.indicators = std::vector<std::string>{"a.json"};
  return location;
}

TEST(ResultsDocument, PrettyLayoutWithSortedKeysAndNoFinalLineBreak) {
  const auto time = system_clock::time_point(sys_days(year(2026) / 1 / 2).time_since_epoch());
  // The expected text shows two-space indentation and keys in alphabetical order in every object.
  // Flags the location never set (globPattern, preserveRoot, requiresElevation) are written as
  // false, and there is no trailing line break.
  auto text = results_document({location_at("/p")}, time);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({
  "locations": [
    {
      "category": "c",
      "description": "d",
      "exists": true,
      "globPattern": false,
      "indicators": [
        "a.json"
      ],
      "name": "Näme",
      "path": "/p",
      "preserveRoot": false,
      "requiresElevation": false,
      "risk": "MEDIUM",
      "size": 7
    }
  ],
  "scan_time": "2026-01-02T00:00:00+00:00",
  "version": "1.0"
})");
  // An empty list still writes the locations key, as an empty array on one line.
  EXPECT_EQ(*results_document({}, time),
            "{\n  \"locations\": [],\n  \"scan_time\": \"2026-01-02T00:00:00+00:00\",\n"
            "  \"version\": \"1.0\"\n}");
}

TEST(ResultsFile, SaveThenLoadKeepsWhatStillExists) {
  TempTree tree;
  const auto kept = tree.dir("kept");
  CacheLocation managed = location_at("managed://docker/build_cache");
  managed.managedStrategy = "docker";
  // The second location points under the tree at a path that was never created.
  const std::vector<CacheLocation> saved = {location_at(kept), location_at(tree / "gone"), managed};
  const auto file = tree / "results.json";
  ASSERT_TRUE(save_results(saved, file));
  auto loaded = load_results(file);
  ASSERT_TRUE(loaded);
  // Only the existing directory survives the load, and it compares equal to the saved location
  // field for field.
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ(loaded->at(0), saved[0]);

  // Saving again replaces the content.
  ASSERT_TRUE(save_results({}, file));
  EXPECT_TRUE(load_results(file)->empty());
}

TEST(ResultsFile, Errors) {
  TempTree tree;
  // A missing parent directory is not created; the OS message and error number follow a fixed
  // prefix.
  EXPECT_EQ(save_results({}, tree / "missing" / "r.json").error(),
            "Failed to save results: No such file or directory (os error 2)");
  EXPECT_EQ(load_results(tree / "none.json").error(),
            "Failed to read file: No such file or directory (os error 2)");

  struct Case {
    const char* content;
    const char* prefix;
  };
  // A top-level value that is not an object reports a missing locations field, just as an object
  // without one does. Bytes that are not valid UTF-8 fail at the read step, before any JSON
  // parsing.
  const Case cases[] = {
      {"{not json", "Failed to parse JSON: "},
      {"[1,2]", "Missing locations field"},
      {R"({"version":"1.0"})", "Missing locations field"},
      {R"({"locations":"x"})",
       "Failed to parse locations: invalid type: string \"x\", expected a sequence"},
      {R"({"locations":[{"path":"/","name":"n","risk":"LOW","description":"d"}]})",
       "Failed to parse locations: missing field `category`"},
      {"\xff\xfe", "Failed to read file: "},
  };
  for (const Case& c : cases) {
    const auto file = tree.text_file("case.json", c.content);
    auto loaded = load_results(file);
    ASSERT_FALSE(loaded) << c.content;
    // rfind starting at position 0 can only match at the very start, so this checks that the error
    // begins with the prefix.
    EXPECT_EQ(loaded.error().rfind(c.prefix, 0), 0u) << loaded.error();
  }
}

TEST(ResultsFile, APathHoldingANulByteNamesNothing) {
  // The system would read each of these paths only up to the NUL byte, and so reach another file.
  TempTree tree;
  const auto file = tree / "r.json";
  // std::string with an explicit length of 5 keeps the NUL and the .txt after it in the path's
  // bytes.
  const std::filesystem::path with_nul(file.string() + std::string("\0.txt", 5));
  EXPECT_EQ(save_results({}, with_nul).error(),
            "Failed to save results: Invalid argument (os error 22)");
  // Refusing the path means no file was created at the part before the NUL.
  EXPECT_FALSE(std::filesystem::exists(file));

  // A real file is saved here so that the NUL-holding load below would find content if it stopped
  // at the NUL.
  ASSERT_TRUE(save_results({location_at(tree.root()), location_at(tree.root())}, file));
  EXPECT_EQ(load_results(with_nul).error(), "Failed to read file: Invalid argument (os error 22)");

  tree.text_file("r.json",
                 R"({"locations":[{"path":")" + tree.root().string() +
                     R"(\u0000x","name":"n","risk":"LOW","description":"d","category":"c"}]})");
  auto loaded = load_results(file);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->empty());
}

TEST(ResultsFile, ATextHoldingANulByteIsNoJson) {
  using namespace std::string_literals;
  TempTree tree;
  const std::string located = R"({"path":")" + tree.root().string() +
                              R"(","name":"n","risk":"LOW","description":"d","category":"c"})";
  struct Case {
    std::string content;
    std::string position;
  };
  // The expected column is one past the NUL's offset on its line. In the first case,
  // {"locations":[ takes 14 characters and ]} two more, so the NUL sits at offset 16 plus the
  // length of located. The third case counts from the line break, where {"path":"/ takes 10.
  const Case cases[] = {
      // Read up to the NUL byte only, these would load one location, or none.
      {R"({"locations":[)" + located + "]}\0junk"s,
       "line 1, column " + std::to_string(17 + located.size())},
      {R"({"locations":[]})"s + '\0' + R"(,"locations":[)" + located + "]}", "line 1, column 17"},
      {"{\"locations\":[\n{\"path\":\"/\0x\"}]}"s, "line 2, column 11"},
  };
  for (const Case& c : cases) {
    const auto file = tree.text_file("case.json", c.content);
    auto loaded = load_results(file);
    // The message is built only when the assertion fails, that is when a list did load, so loaded
    // then holds a value to dereference.
    ASSERT_FALSE(loaded) << loaded->size();
    EXPECT_EQ(loaded.error(), "Failed to parse JSON: parse error at " + c.position +
                                  ": unexpected NUL byte; JSON allows U+0000 only escaped as "
                                  "\\u0000 inside a string");
  }
}

TEST(ResultsFile, AFileNestedBeyondTheLimitIsNoJson) {
  TempTree tree;
  // The document, "locations", a location, and arrays in a member that the reader passes over.
  const auto file_with = [&](std::size_t arrays) {
    return tree.text_file("r.json", R"({"locations":[{"path":")" + tree.root().string() +
                                        R"(","name":"n","risk":"LOW","description":"d",)"
                                        R"("category":"c","extra":)" +
                                        std::string(arrays, '[') + std::string(arrays, ']') +
                                        "}]}");
  };
  // The document, the locations array and the location object take three levels, so kMaxJsonDepth
  // - 3 arrays reach exactly the limit and still load.
  auto at_limit = load_results(file_with(kMaxJsonDepth - 3));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->size(), 1u);

  for (const std::size_t arrays : {kMaxJsonDepth - 2, std::size_t{1'000'000}}) {
    const auto file = file_with(arrays);
    const std::string text = file_text(file);
    auto loaded = load_results(file);
    ASSERT_FALSE(loaded) << arrays;
    // The error column is that of the first bracket beyond the limit. The first [ after extra
    // opens level 4, so level kMaxJsonDepth + 1 lies kMaxJsonDepth - 3 characters further on, plus
    // one for a one-based column. The million-array case gives the same column.
    EXPECT_EQ(loaded.error(),
              "Failed to parse JSON: parse error at line 1, column " +
                  std::to_string(text.find('[', text.find("extra")) + 1 + kMaxJsonDepth - 3) +
                  ": arrays and objects nest deeper than 128 levels");
  }
}

TEST(ResultsFile, LoadIgnoresVersionAndOtherMembers) {
  TempTree tree;
  // Version 2.0 does not make the load fail. The location has no exists member, and the load
  // leaves it false instead of checking the disk, even though / exists.
  const auto file = tree.text_file(
      "r.json", R"({"version":"2.0","extra":[1],"locations":[{"path":"/","name":"n","risk":"LOW",
      "description":"d","category":"c","size":3}]})");
  auto loaded = load_results(file);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ(loaded->at(0).size, 3u);
  EXPECT_FALSE(loaded->at(0).exists);  // as read, not measured again
}

}  // namespace
}  // namespace kestrum
