// The records that travel between the main program and the elevated helper, in the byte form of
// byte_form/byte_form.hpp, and their writers and readers. Both programs use these same functions,
// so the two sides agree on every byte.
//
// The main program writes a bare `ElevatedCleanRequest` into the request file and reads the
// helper's `CleanResult` from its standard output; the helper reads a `HelperRequest` (a variant
// index, then the record) or a bare `ElevatedCleanRequest`, and writes the `CleanResult`.
// Every reader reads one value from the first byte and ignores the bytes after it. Writers fail
// with "path contains invalid UTF-8 characters" when a path is not valid UTF-8, and then produce
// no bytes at all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "model/location.hpp"

namespace kestrum {

struct ElevatedCleanRequest {
  std::vector<std::filesystem::path> paths;
  // Folders to be emptied instead of deleted.
  std::vector<std::filesystem::path> preserveRootPaths;

  bool operator==(const ElevatedCleanRequest&) const = default;
};

struct ManagedCleanRequest {
  std::string strategy;
  std::vector<std::string> options;

  bool operator==(const ManagedCleanRequest&) const = default;
};

// Variant index 0 is `Elevated`, 1 is `Managed`, in the order of the alternatives.
struct HelperRequest {
  std::variant<ElevatedCleanRequest, ManagedCleanRequest> value;

  bool operator==(const HelperRequest&) const = default;
};

// Encoding a request: its exact length (fails on a path that is not valid UTF-8), then its bytes
// appended to `out`; `encode_elevated_request` does both into one buffer of that length.
Result<std::size_t> elevated_request_len(const ElevatedCleanRequest& request);
void write_elevated_request(const ElevatedCleanRequest& request, std::string& out);
Result<std::string> encode_elevated_request(const ElevatedCleanRequest& request);

// The same two passes for the answer.
Result<std::size_t> clean_result_len(const CleanResult& result);
void write_clean_result(const CleanResult& result, std::string& out);
Result<std::string> encode_clean_result(const CleanResult& result);

// Readers; errors are "io error: unexpected end of file", "string is not valid utf8: ..." or,
// for a tagged request, an unknown variant index.
Result<HelperRequest> decode_request(std::string_view bytes);
Result<ElevatedCleanRequest> decode_elevated_request(std::string_view bytes);
Result<ManagedCleanRequest> decode_managed_request(std::string_view bytes);
Result<CleanResult> decode_clean_result(std::string_view bytes);

}  // namespace kestrum
