// The one loop that reads a descriptor to its end and the one that writes all of a text.
#include "platform/fd_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/unique_fd.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

using testing::TempTree;

// Bytes that differ from one position to the next, so that a piece lost or read twice shows.
std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
};

TEST(ReadToEnd, GivesEveryByteUpToTheLimitAndNoneBeyond) {
  // Sizes around the reading buffer (64 KiB), whole and cut by a limit.
  struct Case {
    std::size_t size;
    std::size_t limit;
  };
  for (const Case c :
       {Case{0, SIZE_MAX}, Case{10, SIZE_MAX}, Case{65536, SIZE_MAX}, Case{200003, SIZE_MAX},
        Case{200003, 65537}, Case{10, 4}, Case{10, 10}, Case{10, 0}}) {
    TempTree tree;
    const std::string bytes = numbered_bytes(c.size);
    const UniqueFd file(::open(tree.text_file("f", bytes).c_str(), O_RDONLY | O_CLOEXEC));
    const std::string expected = bytes.substr(0, c.limit);
    const auto read = read_to_end(file.get(), c.limit);
    ASSERT_TRUE(read) << c.size << " " << c.limit << ": " << read.error().text();
    EXPECT_EQ(*read, expected) << c.size << " " << c.limit;
    // What the limit left is still there to read, from where the first read stopped.
    const auto rest = read_to_end(file.get());
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, bytes.substr(expected.size())) << c.size << " " << c.limit;
  }
}

TEST(ReadToEnd, HandsThePiecesOnInOrderAndStartsAgainAfterASeek) {
  TempTree tree;
  const std::string bytes = numbered_bytes(150000);
  const UniqueFd file(::open(tree.text_file("f", bytes).c_str(), O_RDONLY | O_CLOEXEC));
  for (int round = 0; round < 2; ++round) {
    std::string gathered;
    std::size_t pieces = 0;
    ASSERT_TRUE(read_to_end(file.get(), [&](std::string_view piece) {
      EXPECT_FALSE(piece.empty());
      gathered.append(piece);
      ++pieces;
    }));
    EXPECT_EQ(gathered, bytes);
    EXPECT_GT(pieces, 1u);
    ASSERT_TRUE(seek_to_start(file.get()));
  }
}

TEST(WriteAll, WritesEveryByteThroughAPipeThatTakesThemInShortWrites) {
  // Larger than a pipe's buffer: the writes come back short while the reader catches up.
  const std::string bytes = numbered_bytes(3 << 20);
  Pipe pipe;
  std::string received;
  std::thread reader([&] {
    const auto read = read_to_end(pipe.read_end.get());
    if (read) received = *read;
  });
  const auto written = write_all(pipe.write_end.get(), bytes);
  pipe.write_end.reset();
  reader.join();
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(received, bytes);
}

TEST(FdIo, FailuresAreTheSystemsError) {
  TempTree tree;
  const UniqueFd read_only(::open(tree.text_file("f", "x").c_str(), O_RDONLY | O_CLOEXEC));
  Pipe pipe;
  EXPECT_EQ(write_all(read_only.get(), "x").error(), OsError{EBADF});
  EXPECT_EQ(write_all(-1, "x").error(), OsError{EBADF});
  EXPECT_EQ(read_to_end(-1).error(), OsError{EBADF});
  EXPECT_EQ(read_to_end(pipe.write_end.get()).error(), OsError{EBADF});
  EXPECT_EQ(seek_to_start(pipe.read_end.get()).error(), OsError{ESPIPE});
  EXPECT_TRUE(write_all(read_only.get(), "")) << "nothing to write asks nothing of the system";
}

}  // namespace
}  // namespace kestrum
