#include "shell/plugins/log_file.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/os_error.hpp"
#include "platform/private_files.hpp"

namespace kestrum::shell {
namespace {

std::string failure(std::string_view what, const std::filesystem::path& path,
                    const std::string& error) {
  return std::string(what) + " the log file " + path.string() + ": " + error;
}

}  // namespace

Result<std::shared_ptr<LogFileSink>> LogFileSink::open(std::filesystem::path path,
                                                       std::uint64_t max_size) {
  std::shared_ptr<LogFileSink> sink(new LogFileSink(std::move(path), max_size));
  if (auto opened = sink->open_file(); !opened) return Err(opened.error());
  if (sink->size_ >= sink->max_size_) {
    if (auto renewed = sink->begin_anew(); !renewed) return Err(renewed.error());
  }
  return sink;
}

Status<> LogFileSink::open_file() {
  file_.reset();
  if (path_.has_parent_path()) {
    if (auto folder = create_private_dirs(path_.parent_path()); !folder) {
      return Err(failure("Cannot create the folder of", path_, folder.error().text()));
    }
  }
  // "e": close-on-exec, so programs that we start (or exec into) do not inherit the log.
  file_.reset(std::fopen(path_.c_str(), "ae"));
  if (!file_) return Err(failure("Cannot open", path_, last_os_error_text()));
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  size_ = error ? 0 : size;
  return Ok{};
}

Status<> LogFileSink::begin_anew() {
  file_.reset();
  std::error_code error;
  std::filesystem::remove(path_, error);
  if (error) return Err(failure("Cannot delete", path_, os_error_text(error)));
  return open_file();
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t record;
  formatter_->format(msg, record);
  // After a failure the file gets another chance with every record.
  Status<> ready = file_ ? Status<>(Ok{}) : open_file();
  if (ready && size_ > 0 && size_ + record.size() > max_size_) ready = begin_anew();
  if (!ready) throw spdlog::spdlog_ex(ready.error());
  const std::size_t written = std::fwrite(record.data(), 1, record.size(), file_.get());
  size_ += written;
  if (written != record.size() || std::fflush(file_.get()) != 0) {
    throw spdlog::spdlog_ex(failure("Cannot write to", path_, last_os_error_text()));
  }
}

void LogFileSink::flush_() {
  if (file_) std::fflush(file_.get());
}

}  // namespace kestrum::shell
