// The byte form of the helper's requests and answers: exact bytes, both readings of a request,
// and the readers' errors on short, false or ill-formed input.
#include "byte_form/helper_protocol.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/byte_form_bytes.hpp"
#include "support/print_records.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using testing::text_bytes;
using testing::u32le;
using testing::u64le;

// 28 bytes are four parts in order. A u64 little-endian path count (1), a u64 text length (4), the
// 4 bytes of "/a/b", and a u64 preserve-root count (0).
TEST(ElevatedRequestEncoding, OnePathRequestIsTheDocumentedTwentyEightBytes) {
  const ElevatedCleanRequest request{{"/a/b"}, {}};
  const std::string expected =
      "\x01\0\0\0\0\0\0\0"
      "\x04\0\0\0\0\0\0\0"
      "/a/b"
      "\0\0\0\0\0\0\0\0"s;
  ASSERT_EQ(expected.size(), 28u);
  auto encoded = encode_elevated_request(request);
  ASSERT_TRUE(encoded) << encoded.error();
  EXPECT_EQ(*encoded, expected);
  // The length function gives the same 28 without encoding.
  EXPECT_EQ(*elevated_request_len(request), 28u);

  // Only the bare reading takes it: as a tagged value its index would be 1 (Managed), and the
  // strategy length that follows exceeds the input.
  EXPECT_FALSE(decode_request(*encoded));
  auto bare = decode_elevated_request(*encoded);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(*bare, request);
}

// Each text is a u64 length followed by its bytes, so the layout is path count, paths, root count,
// roots.
TEST(ElevatedRequestEncoding, WritesBothListsAndAllocatesItsExactLength) {
  const ElevatedCleanRequest request{{"/x/.cache", "/y"}, {"/x/.cache"}};
  const std::string expected =
      u64le(2) + text_bytes("/x/.cache") + text_bytes("/y") + u64le(1) + text_bytes("/x/.cache");
  auto encoded = encode_elevated_request(request);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, expected);
  // The capacity equals the size, so the encoder reserves exactly the computed length and does no
  // growth.
  EXPECT_EQ(encoded->capacity(), expected.size());

  // write_elevated_request appends to an existing buffer and keeps what was there.
  std::string appended = "prefix";
  write_elevated_request(request, appended);
  EXPECT_EQ(appended, "prefix" + expected);
}

TEST(ElevatedRequestEncoding, NonAsciiPathTravelsAsUtf8WithItsByteLength) {
  const std::string name = "/h\xC3\xA9/\xE6\x97\xA5";  // "/hé/日": 5 characters, 8 bytes
  auto encoded = encode_elevated_request({{fs::path(name)}, {}});
  ASSERT_TRUE(encoded);
  // The length field is the byte count, 8, not the character count, 5.
  EXPECT_EQ(*encoded, u64le(1) + u64le(8) + name + u64le(0));
  EXPECT_EQ(decode_elevated_request(*encoded)->paths.at(0).native(), name);
}

// A path that is not UTF-8 fails in either list, and the length function then gives no value
// either.
TEST(ElevatedRequestEncoding, PathThatIsNotUtf8FailsInEitherList) {
  const fs::path bad("/tmp/\xFF");
  for (const ElevatedCleanRequest& request :
       {ElevatedCleanRequest{{bad}, {}}, ElevatedCleanRequest{{"/ok"}, {"/ok", bad}}}) {
    auto encoded = encode_elevated_request(request);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error(), "path contains invalid UTF-8 characters");
    EXPECT_FALSE(elevated_request_len(request));
  }
}

TEST(HelperRequestDecoding, TaggedElevatedRequestGivesTheSameRecord) {
  const ElevatedCleanRequest request{{"/a/b"}, {"/a"}};
  // The tagged form is a u32 variant index, 0 for an elevated request, followed by the bare
  // encoding unchanged.
  const std::string tagged = u32le(0) + *encode_elevated_request(request);
  auto decoded = decode_request(tagged);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, HelperRequest{request});
  EXPECT_EQ(tagged.substr(0, 4), "\0\0\0\0"s);
}

TEST(HelperRequestDecoding, TaggedManagedRequest) {
  // Variant 1 is a strategy text, then an option count and the options. decode_managed_request
  // reads the same bytes without the 4-byte tag.
  const std::string bytes = u32le(1) + text_bytes("docker") + u64le(1) + text_bytes("build_cache");
  auto decoded = decode_request(bytes);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, (HelperRequest{ManagedCleanRequest{"docker", {"build_cache"}}}));
  EXPECT_EQ(*decode_managed_request(bytes.substr(4)),
            (ManagedCleanRequest{"docker", {"build_cache"}}));
}

// Byte trace of the 20-byte input. The first 4 bytes of count 1 read as u32 index 1. The next 8
// bytes, the count's zero half plus half of length 0, give strategy length 0. The last 8 bytes
// give option count 0, so the input is consumed exactly.
TEST(HelperRequestDecoding, BareRequestWithOneEmptyPathReadsAsManaged) {
  // count 1, length 0, no preserve roots: index 1, an empty strategy, then a count of 0 options.
  auto encoded = encode_elevated_request({{fs::path()}, {}});
  ASSERT_TRUE(encoded);
  auto decoded = decode_request(*encoded);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, (HelperRequest{ManagedCleanRequest{"", {}}}));
}

// Only indexes 0 and 1 are known, and any other fails.
TEST(HelperRequestDecoding, UnknownVariantIndexFails) {
  const ElevatedCleanRequest request{{"/a"}, {}};
  EXPECT_FALSE(decode_request(u32le(2) + *encode_elevated_request(request)));
  EXPECT_FALSE(decode_request(u32le(0xFFFFFFFF) + *encode_elevated_request(request)));
}

TEST(ByteFormReading, BytesAfterACompleteValueAreIgnored) {
  const ElevatedCleanRequest request{{"/a/b"}, {}};
  EXPECT_EQ(*decode_elevated_request(*encode_elevated_request(request) + "trailing"), request);
  EXPECT_EQ(*decode_request(u32le(0) + *encode_elevated_request(request) + "\x07"s),
            HelperRequest{request});
  // 24 zero bytes are an empty result, and the bytes after it are not read.
  EXPECT_EQ(*decode_clean_result(std::string(24, '\0') + "junk"), CleanResult{});
}

TEST(ByteFormReading, ShortInputFailsWithUnexpectedEnd) {
  const std::string end = "io error: unexpected end of file";
  const std::string full = *encode_elevated_request({{"/a/b"}, {"/c"}});
  // Every strict prefix of a valid request fails with the same end-of-file error.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    auto decoded = decode_elevated_request(full.substr(0, cut));
    ASSERT_FALSE(decoded) << cut;
    EXPECT_EQ(decoded.error(), end) << cut;
  }
  EXPECT_EQ(decode_clean_result("").error(), end);
  // 23 bytes is one short of the three u64 fields of an empty result.
  EXPECT_EQ(decode_clean_result(std::string(23, '\0')).error(), end);
  // Three bytes cannot hold the u32 tag.
  EXPECT_EQ(decode_request("\0\0\0"s).error(), end);
  // Two options are claimed but one is present.
  EXPECT_EQ(decode_managed_request(text_bytes("docker") + u64le(2) + text_bytes("a")).error(), end);
}

TEST(ByteFormReading, FalseCountsAndLengthsFailAtTheMissingBytes) {
  const std::string end = "io error: unexpected end of file";
  // 2^60 paths claimed, one present: 20 bytes in all.
  EXPECT_EQ(decode_elevated_request(u64le(1ULL << 60) + text_bytes("/abc")).error(), end);
  // A text length near 2^64 must not wrap the bounds check.
  EXPECT_EQ(decode_elevated_request(u64le(1) + u64le(~0ULL) + "/abc").error(), end);
  // Zero removed paths, then 2^62 failures claimed with no bytes after the count.
  EXPECT_EQ(decode_clean_result(u64le(0) + u64le(1ULL << 62)).error(), end);
}

TEST(ByteFormReading, TextThatIsNotUtf8NamesTheFirstBadSequence) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The index is the byte offset of the first bad sequence within the text.
  const Case cases[] = {
      {"/ab\xFF/c", "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 3"},
      {"/ab\xE6\x97", "string is not valid utf8: incomplete utf-8 byte sequence from index 3"},
      {"/\xE6\x97x", "string is not valid utf8: invalid utf-8 sequence of 2 bytes from index 1"},
  };
  for (const Case& c : cases) {
    // Layout: removed count 1, the text, failed count 0, bytesFreed 0.
    auto result = decode_clean_result(u64le(1) + text_bytes(c.text) + u64le(0) + u64le(0));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // A failure message is checked the same way.
    auto failure =
        decode_clean_result(u64le(0) + u64le(1) + text_bytes("/p") + text_bytes(c.text) + u64le(0));
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error(), c.error);
  }
}

// Three u64 zeros: removed count, failed count and bytesFreed.
TEST(CleanResultEncoding, EmptyResultIsTwentyFourZeroBytes) {
  auto encoded = encode_clean_result(CleanResult{});
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, std::string(24, '\0'));
  EXPECT_EQ(*decode_clean_result(*encoded), CleanResult{});
}

TEST(CleanResultEncoding, ExactBytesAndRoundTrip) {
  const CleanResult result{{"/r/a", "/r/\xC3\xA9"},
                           {{"/r/b", "Permission denied (os error 13)"}, {"input", ""}},
                           0x0102030405060708ULL};
  // Each failure is its path then its message, and an empty message is allowed. bytesFreed is
  // little-endian, so 0x0102030405060708 is written 08 07 … 01.
  const std::string expected = u64le(2) + text_bytes("/r/a") + text_bytes("/r/\xC3\xA9") +
                               u64le(2) + text_bytes("/r/b") +
                               text_bytes("Permission denied (os error 13)") + text_bytes("input") +
                               text_bytes("") + "\x08\x07\x06\x05\x04\x03\x02\x01";
  auto encoded = encode_clean_result(result);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, expected);
  EXPECT_EQ(encoded->capacity(), expected.size());
  EXPECT_EQ(*clean_result_len(result), expected.size());
  EXPECT_EQ(*decode_clean_result(*encoded), result);
}

TEST(CleanResultEncoding, PathThatIsNotUtf8InRemovedOrFailedFails) {
  // \xC3 is a lead byte with nothing after it.
  const fs::path bad("/r/\xC3");
  for (const CleanResult& result : {CleanResult{{bad}, {}, 0}, CleanResult{{}, {{bad, "x"}}, 0}}) {
    auto encoded = encode_clean_result(result);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error(), "path contains invalid UTF-8 characters");
  }
}

}  // namespace
}  // namespace kestrum
