// Placeholder until category metadata is built.
#include "engine/category_metadata.hpp"

namespace kestrum {

CategoryMetadataMap category_metadata(const CacheRules&) { return {}; }

std::string default_category_name(std::string_view key) { return std::string(key); }

}  // namespace kestrum
