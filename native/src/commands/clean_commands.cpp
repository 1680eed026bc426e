// clean and clean_managed: deleting found locations, and running a tool's own cleanup.
#include "clean/deletion.hpp"
#include "commands/allow_list.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "strategies/cleanup_strategy.hpp"

namespace kestrum {
namespace {

// Posts every clean event on the call's channel at once, unthrottled.
class ChannelCleanSink final : public CleanEventSink {
 public:
  explicit ChannelCleanSink(Channel& channel) : channel_(channel) {}
  void send(CleanEvent event) override { channel_.send(serialize_clean_event(event)); }

 private:
  Channel& channel_;
};

}  // namespace

void clean_command(Invocation& call, CommandContext& context) {
  const Args args(call);
  auto channel = args.channel("onEvent");
  if (!channel) return call.reject(channel.error());
  auto paths = args.text_list("paths");
  if (!paths) return call.reject(paths.error());
  auto dry_run = args.boolean("dryRun");
  if (!dry_run) return call.reject(dry_run.error());

  const auto allowed = context.state.allowed_paths.read(
      [&](const PathSet& set) { return filter_allowed_paths(*paths, set); });
  // A private copy: a scan or reset during the deletion does not change what stays.
  const PathSet preserve_roots =
      context.state.preserve_root_paths.read([](const PathSet& set) { return set; });

  ChannelCleanSink sink(**channel);
  const CleanResult result =
      clean_paths(allowed, *dry_run, preserve_roots, sink, PreserveLookup::Canonical);
  auto text = serialize_clean_result(result);
  if (!text) return call.reject(text.error());
  call.resolve(std::move(*text));
}

void clean_managed_command(Invocation& call, CommandContext& context) {
  const Args args(call);
  auto strategy_name = args.text("strategy");
  if (!strategy_name) return call.reject(strategy_name.error());
  auto options = args.text_list("options");
  if (!options) return call.reject(options.error());

  // Only that the rules name the strategy matters, not the rule's platforms.
  auto known =
      context.state.loaded_rules.lock([&](const std::optional<CacheRules>& loaded) -> Status<> {
        if (!loaded) return Err(std::string(kRulesNotInitialized));
        for (const ManagedCacheRule& rule : loaded->managed_rules) {
          if (rule.strategy == *strategy_name) return Ok{};
        }
        return Err("Unknown managed strategy: " + *strategy_name);
      });
  if (!known) return call.reject(known.error());

  auto strategy = get_strategy(*strategy_name);
  if (!strategy) return call.reject("No implementation for strategy: " + *strategy_name);

  auto result = strategy->execute(*options);
  if (!result) return call.reject(result.error().display());
  auto text = serialize_clean_result(*result);
  if (!text) return call.reject(text.error());
  call.resolve(std::move(*text));
}

}  // namespace kestrum
