/*
 * Turns scan and clean progress records into compact JSON texts, each an object whose first member
 * is "type". Each writer visits the record's variant with a set of lambdas. Most alternatives
 * build an ordered object and hand it to compact_json_text, while "found" and "sizeCalculated" are
 * written straight into a string through the detail helpers. Only the scan writer can fail, and
 * only through the location of a "found" record.
 */
#include "model/events.hpp"

#include "base/json_text.hpp"

namespace kestrum {
namespace {

using Ordered = nlohmann::ordered_json;

// An ordered object keeps insertion order, so "type" stays first whatever members are added after
// it.
Ordered tagged(const char* type) {
  Ordered out = Ordered::object();
  out["type"] = type;
  return out;
}

// Merges the lambdas into one callable for std::visit; the deduction guide lets it be built from
// lambdas without naming their types.
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace

Result<std::string> serialize_scan_event(const ScanEvent& event) {
  return std::visit(
      Overloaded{
          [](const ScanEvent::Started& e) -> Result<std::string> {
            Ordered out = tagged("started");
            out["totalPaths"] = e.totalPaths;
            return compact_json_text(out);
          },
          [](const ScanEvent::Searching& e) -> Result<std::string> {
            Ordered out = tagged("searching");
            out["path"] = e.path;
            out["pathsScanned"] = e.pathsScanned;
            return compact_json_text(out);
          },
          [](const ScanEvent::Found& e) -> Result<std::string> {
            // The location's own compact text inside the record, as writing the whole would give.
            std::string out = R"({"type":"found","location":)";
            // Fails when the location path is not valid UTF-8; the partly written text is then
            // dropped and no record is produced.
            auto written = detail::append_cache_location(out, e.location);
            if (!written) return Err(written.error());
            out.push_back('}');
            return out;
          },
          [](const ScanEvent::SizeCalculated& e) -> Result<std::string> {
            // One a location: written straight, as writing its object would give it.
            std::string out = R"({"type":"sizeCalculated","path":)";
            // Plain ASCII is quoted as is, and anything else goes through compact_json_text. For
            // example, path /a/b with size 42 gives
            // {"type":"sizeCalculated","path":"/a/b","size":42}.
            detail::append_json_text(out, e.path);
            out += R"(,"size":)";
            detail::append_json_number(out, e.size);
            out.push_back('}');
            return out;
          },
          [](const ScanEvent::Completed&) -> Result<std::string> {
            return compact_json_text(tagged("completed"));
          },
          [](const ScanEvent::Error& e) -> Result<std::string> {
            Ordered out = tagged("error");
            // An absent path is written as an explicit null rather than left out, so the member is
            // always present.
            out["path"] = e.path ? Ordered(*e.path) : Ordered(nullptr);
            out["message"] = e.message;
            return compact_json_text(out);
          },
      },
      event.value);
}

std::string serialize_clean_event(const CleanEvent& event) {
  const Ordered out = std::visit(
      Overloaded{
          [](const CleanEvent::Started& e) {
            Ordered o = tagged("started");
            o["totalItems"] = e.totalItems;
            return o;
          },
          [](const CleanEvent::Removing& e) {
            Ordered o = tagged("removing");
            o["path"] = e.path;
            o["index"] = e.index;
            return o;
          },
          [](const CleanEvent::Removed& e) {
            Ordered o = tagged("removed");
            o["path"] = e.path;
            o["bytesFreed"] = e.bytesFreed;
            return o;
          },
          [](const CleanEvent::Failed& e) {
            Ordered o = tagged("failed");
            o["path"] = e.path;
            o["error"] = e.error;
            return o;
          },
          [](const CleanEvent::Completed& e) {
            Ordered o = tagged("completed");
            o["totalFreed"] = e.totalFreed;
            return o;
          },
          [](const CleanEvent::ElevationRequired& e) {
            Ordered o = tagged("elevationRequired");
            o["paths"] = e.paths;
            return o;
          },
      },
      event.value);
  // No clean record goes through the UTF-8 path check, so this writer returns its text without a
  // Result.
  return compact_json_text(out);
}

}  // namespace kestrum
