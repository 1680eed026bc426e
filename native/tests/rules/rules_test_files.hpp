// Loading rules from a YAML text written to a temporary file, for the rules tests.
#pragma once

#include <string>
#include <string_view>

#include "rules/rules.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::testing {

inline Result<CacheRules> load_rules_text(std::string_view yaml) {
  const TempTree tree;
  return load_cache_rules(tree.text_file("cache_rules.yaml", yaml));
}

// The error of a load that must fail, or a note that it loaded.
inline std::string load_error(std::string_view yaml) {
  auto rules = load_rules_text(yaml);
  return rules ? std::string("(loaded)") : rules.error();
}

}  // namespace kestrum::testing
