// Readable failure output for records that tests compare whole. GoogleTest finds these by the
// records' namespace.
#pragma once

#include <ostream>

#include "model/location.hpp"

namespace kestrum {

// removed [...], failed [(path, message) ...], bytesFreed N; paths and texts quoted.
void PrintTo(const CleanResult& result, std::ostream* out);

}  // namespace kestrum
