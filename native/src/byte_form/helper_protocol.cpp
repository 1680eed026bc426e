/*
 * Each record's layout is written once as a put_record template and run against both EncodedLength
 * and ByteWriter, so the measured length and the written bytes come from the same steps. Encoding
 * measures first and fails with kInvalidPathText before it writes anything. It then reserves
 * exactly that length. Decoding chains ByteReader calls field by field and returns the first
 * error. decode_request reads a leading u32 variant index first, while the other decoders read
 * bare records.
 */
#include "byte_form/helper_protocol.hpp"

#include <fmt/format.h>

#include "byte_form/byte_form.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// Each record's layout stands once, for both the measuring and the writing pass.

template <class Out>
void put_path(Out& out, const fs::path& path) {
  // On EncodedLength this call also checks UTF-8; on ByteWriter it writes the bytes unchecked.
  out.path(path);
}

template <class Out>
void put_record(Out& out, const ElevatedCleanRequest& request) {
  // Field order is the wire order: paths, then preserve roots. It must match
  // read_elevated_request.
  put_list(out, request.paths, put_path<Out>);
  put_list(out, request.preserveRootPaths, put_path<Out>);
}

template <class Out>
void put_record(Out& out, const CleanResult& result) {
  put_list(out, result.removed, put_path<Out>);
  // Each failure is a path followed by its message, the pair that read_failure expects.
  put_list(out, result.failed, [](Out& o, const std::pair<fs::path, std::string>& failure) {
    o.path(failure.first);
    o.text(failure.second);
  });
  // The freed byte count comes last as a fixed 8 bytes, after both lists, as decode_clean_result
  // reads it.
  out.u64(result.bytesFreed);
}

template <class Record>
Result<std::size_t> encoded_length(const Record& record) {
  EncodedLength length;
  put_record(length, record);
  // An invalid path yields no length, so encode_record never writes.
  if (!length.writable()) return Err(std::string(kInvalidPathText));
  return length.length();
}

template <class Record>
void write_record(const Record& record, std::string& out) {
  ByteWriter writer(out);
  put_record(writer, record);
}

template <class Record>
Result<std::string> encode_record(const Record& record) {
  auto length = encoded_length(record);
  if (!length) return Err(std::move(length).error());
  std::string out;
  // For example, one path "a/b" and no preserve roots take 8 (count) + 8 + 3 + 8 (empty count) =
  // 27 bytes.
  out.reserve(*length);
  write_record(record, out);
  return out;
}

// Named wrappers give list() a callable whose Result element type it can deduce.
Result<fs::path> read_path(ByteReader& reader) {
  return reader.path();
}
Result<std::string> read_text(ByteReader& reader) {
  return reader.text();
}

Result<ElevatedCleanRequest> read_elevated_request(ByteReader& reader) {
  auto paths = reader.list(read_path);
  if (!paths) return Err(std::move(paths).error());
  auto preserve_roots = reader.list(read_path);
  if (!preserve_roots) return Err(std::move(preserve_roots).error());
  return ElevatedCleanRequest{std::move(*paths), std::move(*preserve_roots)};
}

// The strategy text comes first, then the list of option texts.
Result<ManagedCleanRequest> read_managed_request(ByteReader& reader) {
  auto strategy = reader.text();
  if (!strategy) return Err(std::move(strategy).error());
  auto options = reader.list(read_text);
  if (!options) return Err(std::move(options).error());
  return ManagedCleanRequest{std::move(*strategy), std::move(*options)};
}

Result<std::pair<fs::path, std::string>> read_failure(ByteReader& reader) {
  auto path = reader.path();
  if (!path) return Err(std::move(path).error());
  auto message = reader.text();
  if (!message) return Err(std::move(message).error());
  // The path was read as a text, so it passed the same UTF-8 check.
  return std::pair{std::move(*path), std::move(*message)};
}

// Wraps a record reader as a HelperRequest.
template <class Record>
Result<HelperRequest> as_request(Result<Record> record) {
  // The reader's error is passed on unchanged.
  if (!record) return Err(std::move(record).error());
  return HelperRequest{std::move(*record)};
}

}  // namespace

Result<std::size_t> elevated_request_len(const ElevatedCleanRequest& request) {
  return encoded_length(request);
}

// Appends to out without clearing it, and does not check paths. Call elevated_request_len first.
void write_elevated_request(const ElevatedCleanRequest& request, std::string& out) {
  write_record(request, out);
}

Result<std::string> encode_elevated_request(const ElevatedCleanRequest& request) {
  return encode_record(request);
}

Result<std::size_t> clean_result_len(const CleanResult& result) {
  return encoded_length(result);
}

void write_clean_result(const CleanResult& result, std::string& out) {
  write_record(result, out);
}

Result<std::string> encode_clean_result(const CleanResult& result) {
  return encode_record(result);
}

Result<HelperRequest> decode_request(std::string_view bytes) {
  ByteReader reader(bytes);
  // Index 0 selects ElevatedCleanRequest and 1 selects ManagedCleanRequest, the order of the
  // variant's alternatives.
  auto index = reader.u32();
  if (!index) return Err(std::move(index).error());
  switch (*index) {
    case 0:
      return as_request(read_elevated_request(reader));
    case 1:
      return as_request(read_managed_request(reader));
    default:
      // For example, index 2 gives "unknown request variant 2, expected 0 or 1".
      return Err(fmt::format("unknown request variant {}, expected 0 or 1", *index));
  }
}

Result<ElevatedCleanRequest> decode_elevated_request(std::string_view bytes) {
  // A bare record with no variant index; bytes after it are ignored.
  ByteReader reader(bytes);
  return read_elevated_request(reader);
}

Result<ManagedCleanRequest> decode_managed_request(std::string_view bytes) {
  ByteReader reader(bytes);
  return read_managed_request(reader);
}

Result<CleanResult> decode_clean_result(std::string_view bytes) {
  ByteReader reader(bytes);
  auto removed = reader.list(read_path);
  if (!removed) return Err(std::move(removed).error());
  auto failed = reader.list(read_failure);
  if (!failed) return Err(std::move(failed).error());
  auto bytes_freed = reader.u64();
  if (!bytes_freed) return Err(std::move(bytes_freed).error());
  return CleanResult{std::move(*removed), std::move(*failed), *bytes_freed};
}

}  // namespace kestrum
