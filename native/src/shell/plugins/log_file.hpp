// The program's log file, as an spdlog sink that keeps one file below a size limit:
//
// 1. When the sink opens, the file is opened for appending (created with its folders, mode 0700,
//    when missing). If it already holds `max_size` bytes or more, it is deleted and begun anew.
//    Neither the file nor its folder is ever reached through a link: each must be what it should
//    be (a regular file in a real folder, both of this user's own; platform/own_files.hpp), or
//    the sink is not opened and the error says why. Nothing in the file's place makes it wait.
// 2. Before a record is written: if the file is not empty and its size plus the record's length
//    would pass `max_size`, the file is deleted and begun anew; then the record is written. A
//    record longer than the limit is still written, into an empty file.
// 3. No older copy under another name ever remains. The new file is created where the old one was
//    deleted, in the folder first opened, and only as a new file: whatever took the name in the
//    meantime is refused, not written.
//
// Every record is flushed at once, so the file is complete after a crash. A record that cannot
// be written is reported to spdlog's error handler and the program goes on.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/result.hpp"
#include "platform/own_files.hpp"

namespace kestrum::shell {

class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // The error is a text naming the file and the OS error.
  static Result<std::shared_ptr<LogFileSink>> open(std::filesystem::path path,
                                                   std::uint64_t max_size);

  const std::filesystem::path& path() const { return path_; }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  LogFileSink(std::filesystem::path path, std::uint64_t max_size)
      : path_(std::move(path)), max_size_(max_size) {}

  // Opens the folder (once) and the file for appending.
  Status<> open_file();
  // Deletes the file and creates a new empty one in its place.
  Status<> begin_anew();

  const std::filesystem::path path_;
  const std::uint64_t max_size_;
  OwnFolder folder_;
  OwnFile file_;
};

}  // namespace kestrum::shell
