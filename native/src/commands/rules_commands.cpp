// init_rules, reset_allowed_paths and get_category_metadata: the quick commands on the rules and
// the allow-list.
#include "commands/commands.hpp"
#include "rules/category_metadata.hpp"

namespace kestrum {

void init_rules_command(Invocation& call, CommandContext& context) {
  auto resources = context.resource_dir();
  if (!resources) return call.reject(resources.error());
  // Read and parse before taking the lock, which is held only for the swap; a failed load keeps
  // the rules loaded earlier.
  auto rules = load_cache_rules(*resources / "rules" / "cache_rules.yaml");
  if (!rules) return call.reject(rules.error());
  context.state.loaded_rules.lock(
      [&](std::optional<CacheRules>& loaded) { loaded = std::move(*rules); });
  call.resolve("null");
}

void reset_allowed_paths_command(Invocation& call, CommandContext& context) {
  // One lock after the other, never both at once.
  context.state.allowed_paths.write([](PathSet& paths) { paths.clear(); });
  context.state.preserve_root_paths.write([](PathSet& paths) { paths.clear(); });
  call.resolve("null");
}

void get_category_metadata_command(Invocation& call, CommandContext& context) {
  // The one command that answers a poisoned rules lock with an error instead of ending.
  auto answer = context.state.loaded_rules.lock_unless_poisoned(
      [](const std::optional<CacheRules>& loaded) -> Result<std::string> {
        if (!loaded) return Err(std::string(kRulesNotInitialized));
        return serialize_category_metadata_map(category_metadata(*loaded));
      });
  if (!answer) return call.reject(kPoisonedLockText);
  if (!*answer) return call.reject(answer->error());
  call.resolve(std::move(**answer));
}

}  // namespace kestrum
