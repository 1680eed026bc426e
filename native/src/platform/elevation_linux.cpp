// Placeholder until the process layer lands.
#include "platform/elevation.hpp"

namespace kestrum {

Result<ElevatedRun> run_elevated(const std::filesystem::path&, const std::string&) {
  return Err(std::string("elevation not built yet"));
}

}  // namespace kestrum
