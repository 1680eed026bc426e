/*
 * Writes spdlog records to one file kept under a byte limit through OwnFolder and OwnFile, turning
 * their refusals into messages with the helpers at the top. open builds the sink, opens folder and
 * file, and begins the file anew if it has already reached the limit. sink_it_ formats each record
 * and reopens the file if an earlier attempt failed. It starts the file over when the record would
 * pass the limit, then appends; failures become spdlog exceptions. The folder handle is kept after
 * the first open, so every new file is created in that same folder.
 */
#include "shell/plugins/log_file.hpp"

#include <string>

namespace kestrum::shell {
namespace {

std::string refusal_text(const OwnEntryError& error) {
  switch (error.kind) {
    case OwnEntryError::Kind::Os:
      return error.os.text();
    case OwnEntryError::Kind::Link:
      return "it is a link";
    case OwnEntryError::Kind::NotRegularFile:
      return "it is not a regular file";
    case OwnEntryError::Kind::OtherUser:
      return "it belongs to another user";
    case OwnEntryError::Kind::OtherNames:
      return "it has other names (hard links)";
  }
  // Reached only for a kind value outside the listed enumerators.
  return "it cannot be used";
}

std::string failure(std::string_view what, const std::filesystem::path& path,
                    const std::string& error) {
  return std::string(what) + " the log file " + path.string() + ": " + error;
}

// The system's failures say what could not be done; a refusal says what was found instead.
std::string folder_failure(const std::filesystem::path& path, const OwnEntryError& error) {
  // For example an Os error reads "Cannot create the folder of the log file <path>: <os text>",
  // and a link "Cannot use the folder of the log file <path>: it is a link".
  const bool os = error.kind == OwnEntryError::Kind::Os;
  return failure(os ? "Cannot create the folder of" : "Cannot use the folder of", path,
                 refusal_text(error));
}

std::string file_failure(const std::filesystem::path& path, const OwnEntryError& error) {
  const bool os = error.kind == OwnEntryError::Kind::Os;
  return failure(os ? "Cannot open" : "Cannot use", path, refusal_text(error));
}

}  // namespace

Result<std::shared_ptr<LogFileSink>> LogFileSink::open(std::filesystem::path path,
                                                       std::uint64_t max_size) {
  std::shared_ptr<LogFileSink> sink(new LogFileSink(std::move(path), max_size));
  if (auto opened = sink->open_file(); !opened) return Err(opened.error());
  // The test is >=, so a file exactly at max_size is also begun anew.
  if (sink->file_.size() >= sink->max_size_) {
    if (auto renewed = sink->begin_anew(); !renewed) return Err(renewed.error());
  }
  return sink;
}

Status<> LogFileSink::open_file() {
  // Any earlier file is closed first, so a failure below leaves file_ empty and the next record
  // retries.
  file_ = OwnFile();
  if (!folder_) {
    auto folder = OwnFolder::open(path_.has_parent_path() ? path_.parent_path() : ".");
    if (!folder) return Err(folder_failure(path_, folder.error()));
    folder_ = std::move(*folder);
  }
  auto file = folder_.open_file(path_.filename().native());
  if (!file) return Err(file_failure(path_, file.error()));
  file_ = std::move(*file);
  return Ok{};
}

Status<> LogFileSink::begin_anew() {
  // The file is closed before its name is removed.
  file_ = OwnFile();
  if (auto removed = folder_.remove_file(path_.filename().native()); !removed) {
    return Err(failure("Cannot delete", path_, removed.error().text()));
  }
  auto file = folder_.create_file(path_.filename().native());
  if (!file) return Err(file_failure(path_, file.error()));
  file_ = std::move(*file);
  return Ok{};
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t record;
  formatter_->format(msg, record);
  // After a failure the file gets another chance with every record.
  Status<> ready = file_ ? Status<>(Ok{}) : open_file();
  // With a 500000 limit, a 400000-byte file and a 150000-byte record pass it, so the file is begun
  // anew; an empty file takes any record, even one longer than the limit.
  if (ready && file_.size() > 0 && file_.size() + record.size() > max_size_) ready = begin_anew();
  if (!ready) throw spdlog::spdlog_ex(ready.error());
  // Each record is written at once, whole, so that the file is complete after a crash.
  if (auto written = file_.append(std::string_view(record.data(), record.size())); !written) {
    throw spdlog::spdlog_ex(failure("Cannot write to", path_, written.error().text()));
  }
}

void LogFileSink::flush_() {
  // Nothing is held back: every record went to the system when it was written.
}

}  // namespace kestrum::shell
