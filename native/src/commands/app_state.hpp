// AppState: all mutable state of the main program, created empty at start and kept until exit.
// Each field has its own lock; `scan` is the only code that holds two at once (the write locks of
// `allowed_paths`, then `preserve_root_paths`).
#pragma once

#include <optional>

#include "base/path_compare.hpp"
#include "commands/locked.hpp"
#include "rules/rules.hpp"

namespace kestrum {

// The answer of every command that needs rules before init_rules has loaded any.
inline constexpr const char* kRulesNotInitialized = "Rules not initialized";

struct AppState {
  // Canonical paths of what the scans since the last reset found: the only paths the clean
  // commands accept.
  RwLocked<PathSet> allowed_paths;
  // Canonical paths of found locations whose folder itself must stay. What lies below them is
  // deleted entry by entry, so the retry with administrator rights takes such entries too.
  RwLocked<PathSet> preserve_root_paths;
  MutexLocked<std::optional<CacheRules>> loaded_rules;
};

}  // namespace kestrum
