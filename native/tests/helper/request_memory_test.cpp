// The helper reads its request as root from a file anyone may hand it: a false count or length
// must not make the reader allocate more than the input could fill. This file counts the largest
// allocation made while a decode runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "byte_form/helper_protocol.hpp"
#include "support/byte_form_bytes.hpp"

namespace {

std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void note_allocation(std::size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}

}  // namespace

// Replacing the global allocation functions is what lets the test see every allocation; they
// pair with each other, which the compiler cannot tell.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  note_allocation(size);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace kestrum {
namespace {

using testing::u64le;

// The largest single allocation while `decode` runs.
template <class Decode>
std::size_t largest_allocation(Decode decode) {
  g_largest = 0;
  g_watching = true;
  decode();
  g_watching = false;
  return g_largest;
}

TEST(RequestReaderMemory, FalseCountsAndLengthsAllocateNothingLarge) {
  const std::string end = "io error: unexpected end of file";
  const std::string inputs[] = {
      // 2^60 paths claimed in 20 bytes.
      u64le(1ULL << 60) + u64le(4) + "/abc",
      // One path claimed to be 2^31 bytes long.
      u64le(1) + u64le(1ULL << 31) + "/abc",
      // A tagged managed request whose strategy name claims 1 GiB.
      std::string(1, '\x01') + std::string(3, '\0') + u64le(1ULL << 30) + "docker",
      // A tagged managed request with 2^62 option ids.
      std::string(1, '\x01') + std::string(3, '\0') + u64le(6) + "docker" + u64le(1ULL << 62),
  };
  for (const std::string& input : inputs) {
    bool tagged_read = true;
    bool bare_read = true;
    const std::size_t largest = largest_allocation([&] {
      tagged_read = decode_request(input).has_value();
      bare_read = decode_elevated_request(input).has_value();
    });
    EXPECT_FALSE(tagged_read);
    EXPECT_FALSE(bare_read);
    EXPECT_LE(largest, 4096u) << "input of " << input.size() << " bytes";
  }
  // The 20-byte request fails both ways at the missing second path.
  auto bare = decode_elevated_request(inputs[0]);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error(), end);
}

}  // namespace
}  // namespace kestrum
