// HTTPS requests with libcurl, the only way the updater reaches the network.
//
// Every request verifies the server's certificate and name (against the system's trust store, or
// only against `ca_file` when one is given), speaks HTTPS only, also after a redirect (at most
// five), gives up when it cannot connect within 15 s or the data comes slower than 1 KiB/s for
// 30 s, and stops as soon as the body passes `max_bytes`. An HTTP status of 400 or above is a
// failure. A stream also ends, within about a second, once its `stop` is requested, even while
// no data comes. Failures are error values that begin with the URL; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kestrum::update {

struct TransferLimits {
  std::uint64_t max_bytes = 0;
  long total_timeout_seconds = 0;  // 0: no limit on the whole transfer
};

// Takes the body piece by piece, in order; an error stops the transfer with that error.
using BodySink = std::function<Status<>(std::string_view piece)>;
// Bytes received so far and, when the server said, the whole length; called after each piece.
using TransferProgress =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// The body at `url`, whole.
Result<std::string> fetch_body(const std::string& url, const std::string& ca_file,
                               const TransferLimits& limits);

// Streams the body at `url` into `sink`, reporting progress on the calling thread.
Status<> stream_body(const std::string& url, const std::string& ca_file,
                     const TransferLimits& limits, const BodySink& sink,
                     const TransferProgress& progress, std::stop_token stop = {});

}  // namespace kestrum::update
