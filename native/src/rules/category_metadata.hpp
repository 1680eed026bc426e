// Display names and descriptions of the categories of the loaded rules.
#pragma once

#include <string>
#include <string_view>

#include "model/location.hpp"
#include "rules/rules.hpp"

namespace kestrum {

// Every category of `rules`, plus "managed_caches" and "project" when they have rules.
CategoryMetadataMap category_metadata(const CacheRules& rules);

// The display name made from a category key ("package_manager_caches" gives "Package Manager").
std::string default_category_name(std::string_view key);

}  // namespace kestrum
