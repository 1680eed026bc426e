/*
 * Reads the release server's JSON update document and decides whether it offers this program an
 * update. read_update_document parses the JSON, requires the version and compares it with the
 * running one first. It returns no update when the offer is not newer, without ever reading the
 * notes or platforms. Only for a newer version does it read the optional texts and this platform's
 * entry, which must have an HTTPS url and a non-empty signature. Members are read through
 * optional_text, which tells a missing member apart from one of the wrong type.
 */
#include "update/update_document.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "base/url_scheme.hpp"
#include "update/semantic_version.hpp"

namespace kestrum::update {

namespace {

using nlohmann::json;

// The member as text; none when it is missing, an error when it is not a string.
Result<std::optional<std::string>> optional_text(const json& object, const char* key,
                                                 std::string_view where) {
  const auto member = object.find(key);
  // A missing member is not an error here; each caller decides whether it may be left out.
  if (member == object.end()) return std::optional<std::string>();
  if (!member->is_string()) {
    // `where` names the platform entry when one is being read, so the message shows which entry is
    // wrong.
    return Err(fmt::format("The update document's {}\"{}\" is not a text", where, key));
  }
  return std::optional<std::string>(member->get_ref<const std::string&>());
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https";
  return has_url_scheme(url, kScheme) && url.substr(kScheme.size() + 1).starts_with("//");
}

Result<std::optional<AvailableUpdate>> read_update_document(std::string_view text,
                                                            std::string_view current_version,
                                                            std::string_view platform) {
  auto parsed = parse_json_text(text);
  if (!parsed) return Err(fmt::format("The update document is not JSON: {}", parsed.error()));
  const json& document = *parsed;
  if (!document.is_object()) return Err("The update document is not a JSON object");

  auto version_text = optional_text(document, "version", "");
  if (!version_text) return Err(std::move(version_text).error());
  if (!*version_text) return Err("The update document names no version");
  auto offered = parse_semantic_version(**version_text);
  if (!offered) return Err(std::move(offered).error());
  auto current = parse_semantic_version(current_version);
  if (!current) return Err(std::move(current).error());
  // An equal or older offer gives no update, for example "0.2.0-rc.1" against a running "0.2.0".
  if (compare_precedence(*offered, *current) <= 0) return std::optional<AvailableUpdate>();

  AvailableUpdate update;
  update.version = std::move(**version_text);
  auto notes = optional_text(document, "notes", "");
  if (!notes) return Err(std::move(notes).error());
  // Left-out notes and dates become empty strings.
  update.notes = std::move(notes)->value_or("");
  auto pub_date = optional_text(document, "pub_date", "");
  if (!pub_date) return Err(std::move(pub_date).error());
  update.pub_date = std::move(pub_date)->value_or("");

  const auto platforms = document.find("platforms");
  // The platforms member is only required once the offered version is newer.
  if (platforms == document.end() || !platforms->is_object()) {
    return Err("The update document lists no platforms");
  }
  // A release not built for this platform is no update for it.
  const auto entry = platforms->find(std::string(platform));
  // A platform missing from the list gives no update rather than an error.
  if (entry == platforms->end()) return std::optional<AvailableUpdate>();
  if (!entry->is_object()) {
    return Err(fmt::format("The update document's entry for {} is not an object", platform));
  }
  const std::string where = fmt::format("entry for {}: ", platform);
  auto url = optional_text(*entry, "url", where);
  if (!url) return Err(std::move(url).error());
  // A missing url and a url that is not HTTPS give the same error.
  if (!*url || !is_https_url(**url)) {
    return Err(fmt::format("The update document's {}\"url\" is not an HTTPS address", where));
  }
  auto signature = optional_text(*entry, "signature", where);
  if (!signature) return Err(std::move(signature).error());
  // An empty signature counts as missing; its content is not parsed here.
  if (!*signature || (*signature)->empty()) {
    return Err(fmt::format("The update document's {}\"signature\" is missing", where));
  }
  update.url = std::move(**url);
  update.signature = std::move(**signature);
  return std::optional<AvailableUpdate>(std::move(update));
}

}  // namespace kestrum::update
