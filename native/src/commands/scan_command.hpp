// Pieces of the scan command that other code and tests use on their own.
#pragma once

#include <vector>

#include "commands/app_state.hpp"
#include "model/location.hpp"

namespace kestrum {

// Largest first, as unsigned 64-bit sizes; equal sizes keep their order.
void sort_locations_by_size(std::vector<CacheLocation>& locations);

// Adds the canonical path of every location that has one to `allowed_paths`, and to
// `preserve_root_paths` when its root must stay; holds both write locks for the whole step.
void register_found_locations(AppState& state, const std::vector<CacheLocation>& locations);

}  // namespace kestrum
