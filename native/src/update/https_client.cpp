/*
 * Reads an HTTPS body through libcurl in pieces. stream_body readies libcurl once for the process,
 * builds an easy handle with fixed safety options, and points two callbacks at one Transfer record
 * on its own stack. on_body enforces the size limit and hands each piece to the sink and to
 * progress, while on_transfer_info watches the stop token. A callback that ends the transfer
 * stores its reason in the record, and that reason takes precedence over libcurl's own code when
 * the result is formed. fetch_body is stream_body with a sink that appends to one string and no
 * progress.
 */
#include "update/https_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

namespace kestrum::update {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kLowSpeedBytesPerSecond = 1024;
constexpr long kLowSpeedSeconds = 30;
constexpr long kMaxRedirects = 5;
constexpr const char* kUserAgent = "kestrum-updater";

// curl_global_init must run once before any handle exists and is not safe to race.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  // A failed init is remembered, because call_once does not run again, so every later request
  // fails at once.
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// Shared by both callbacks through libcurl's user pointer. It lives on stream_body's stack for the
// whole perform, and its pointers refer to stream_body's arguments.
struct Transfer {
  CURL* handle = nullptr;
  const TransferLimits* limits = nullptr;
  const BodySink* sink = nullptr;
  const TransferProgress* progress = nullptr;
  std::stop_token stop;
  std::uint64_t received = 0;
  std::optional<std::string> stopped_because;  // why our side ended the transfer
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // An exception must not cross libcurl's C frames; it ends the transfer as an error instead.
  try {
    // Checked before the sink sees the piece, so the sink never receives more than max_bytes in
    // total. With 100 allowed and 90 already received, a 20-byte piece stops the transfer.
    if (transfer.received + length > transfer.limits->max_bytes) {
      transfer.stopped_because =
          fmt::format("the answer is larger than {} bytes", transfer.limits->max_bytes);
      // Any return other than the piece's length makes libcurl abort with a write error, and the
      // stored reason replaces that error in stream_body.
      return 0;
    }
    if (auto taken = (*transfer.sink)(std::string_view(data, length)); !taken) {
      transfer.stopped_because = taken.error();
      return 0;
    }
    transfer.received += length;
    // An empty progress function, as fetch_body passes, is skipped. The length query leaves -1 in
    // total when the server gave no length.
    if (*transfer.progress) {
      curl_off_t total = -1;
      curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
      (*transfer.progress)(transfer.received,
                           total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
    }
    return length;
  } catch (const std::exception& error) {
    transfer.stopped_because = error.what();
  } catch (...) {
    transfer.stopped_because = "the transfer was stopped by an unknown failure";
  }
  return 0;
}

// libcurl calls this about once a second even while nothing arrives, so a stalled transfer still
// notices its stop.
int on_transfer_info(void* user, curl_off_t /*download_total*/, curl_off_t /*download_now*/,
                     curl_off_t /*upload_total*/, curl_off_t /*upload_now*/) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.stop.stop_requested()) return 0;
  transfer.stopped_because = "the transfer was stopped";
  // A non-zero return makes libcurl abort the transfer.
  return 1;
}

// Sets the options that make a request safe; false when libcurl refuses one of them.
bool set_safe_options(CURL* handle, const std::string& url, const std::string& ca_file,
                      const TransferLimits& limits, char* error_buffer) {
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    // After the first refusal, no further option is set and the function returns false.
    ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK;
  };
  set(CURLOPT_ERRORBUFFER, error_buffer);
  set(CURLOPT_URL, url.c_str());
  // HTTPS only, for the first request and for every redirect.
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // Clearing the folder path leaves ca_file as the only source of trusted certificates.
  if (!ca_file.empty()) {
    set(CURLOPT_CAINFO, ca_file.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  set(CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  set(CURLOPT_TIMEOUT, limits.total_timeout_seconds);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  set(CURLOPT_FAILONERROR, 1L);
  // Signals for time-outs would reach other threads of the program.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, kUserAgent);
  return ok;
}

}  // namespace

Status<> stream_body(const std::string& url, const std::string& ca_file,
                     const TransferLimits& limits, const BodySink& sink,
                     const TransferProgress& progress, std::stop_token stop) {
  const auto failure = [&](std::string_view detail) {
    return Err(fmt::format("{}: {}", url, detail));
  };
  if (!curl_ready()) return failure("the network library could not start");
  CurlHandle handle(curl_easy_init());
  if (!handle) return failure("the network library could not start");

  // Zeroed so that an empty message can be told apart at the end. It must outlive
  // curl_easy_perform, which writes into it.
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{handle.get(), &limits, &sink, &progress, std::move(stop), 0, std::nullopt};
  if (!set_safe_options(handle.get(), url, ca_file, limits, error_buffer) ||
      curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, on_body) != CURLE_OK ||
      curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &transfer) != CURLE_OK ||
      curl_easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, on_transfer_info) != CURLE_OK ||
      curl_easy_setopt(handle.get(), CURLOPT_XFERINFODATA, &transfer) != CURLE_OK ||
      curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L) != CURLE_OK) {
    return failure("the network library refused a safety setting");
  }

  const CURLcode code = curl_easy_perform(handle.get());
  // Our own reason comes first, because for these cases libcurl's code only says that the write
  // failed or that a callback aborted.
  if (transfer.stopped_because) return failure(*transfer.stopped_because);
  // The limit set through CURLOPT_MAXFILESIZE_LARGE is reported in the same words as the one
  // on_body enforces.
  if (code == CURLE_FILESIZE_EXCEEDED) {
    return failure(fmt::format("the answer is larger than {} bytes", limits.max_bytes));
  }
  if (code != CURLE_OK) {
    return failure(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code));
  }
  return Ok{};
}

Result<std::string> fetch_body(const std::string& url, const std::string& ca_file,
                               const TransferLimits& limits) {
  std::string body;
  // No progress is passed, and the stop token is the default one, which can never be requested.
  auto done = stream_body(url, ca_file, limits,
                          [&](std::string_view piece) -> Status<> {
                            body.append(piece);
                            return Ok{};
                          },
                          {});
  if (!done) return Err(std::move(done).error());
  return body;
}

}  // namespace kestrum::update
