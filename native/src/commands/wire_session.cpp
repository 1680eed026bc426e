/*
 * Turns each input line into one command call and writes every output as one compact JSON line
 * through the shared writer. handle_line checks the request, builds a WireInvocation holding its
 * id, command and arguments, and hands it to dispatch_command. Channels the call opens number
 * their messages from 0 and write an end line before the call's answer. Only the first resolve or
 * reject writes an answer. finish blocks until the runtime is idle.
 */
#include "commands/wire_session.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "base/json_text.hpp"
#include "commands/args.hpp"
#include "commands/dispatcher.hpp"

namespace kestrum {
namespace {

using Writer = std::function<void(const std::string&)>;

std::string json_text(const nlohmann::json& value) {
  // No indentation keeps the output on one line, and invalid UTF-8 in the value is replaced
  // instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class WireChannel final : public Channel {
 public:
  WireChannel(std::uint64_t id, Writer write_line) : id_(id), write_line_(std::move(write_line)) {}

  bool send(std::string message) override {
    // Numbering and writing under one lock keeps the numbers in the order of the lines.
    std::lock_guard lock(mutex_);
    // Once the channel has ended, messages are dropped, and the sender learns this from the false
    // return.
    if (ended_) return false;
    // The message goes in unchecked, so it must already be JSON text. After three sends the seqs
    // were 0, 1 and 2, and end writes "end":3.
    write_line_(fmt::format(R"({{"channel":{},"seq":{},"message":{}}})", id_, sent_, message));
    ++sent_;
    return true;
  }

  void end() {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    write_line_(fmt::format(R"({{"channel":{},"end":{}}})", id_, sent_));
  }

 private:
  const std::uint64_t id_;
  Writer write_line_;
  std::mutex mutex_;
  std::uint64_t sent_ = 0;
  bool ended_ = false;
};

class WireInvocation final : public Invocation {
 public:
  WireInvocation(std::uint64_t id, std::string command, nlohmann::json args, Writer write_line)
      : id_(id),
        command_(std::move(command)),
        args_(std::move(args)),
        write_line_(std::move(write_line)) {}

  ~WireInvocation() override {
    // A call that ends without an answer still closes its channels.
    std::lock_guard lock(channels_mutex_);
    for (const auto& channel : channels_)
      channel->end();
  }

  const std::string& command() const override { return command_; }
  const nlohmann::json& args() const override { return args_; }

  Result<std::shared_ptr<Channel>> open_channel(const nlohmann::json& value) override {
    const auto it = value.is_object() ? value.find("channel") : value.end();
    // Only an object with exactly one member, an unsigned "channel", is accepted; {"channel": 3,
    // "x": 1} and {"channel": -1} are rejected.
    if (!value.is_object() || value.size() != 1 || it == value.end() || !it->is_number_unsigned()) {
      return Err(std::string(R"(expected a channel, written {"channel": N})"));
    }
    auto channel = std::make_shared<WireChannel>(it->get<std::uint64_t>(), write_line_);
    std::lock_guard lock(channels_mutex_);
    // Kept so that begin_answer and the destructor can end it; a second end does nothing, so both
    // may run.
    channels_.push_back(channel);
    return std::shared_ptr<Channel>(channel);
  }

  void resolve(std::string json_value) override {
    if (!begin_answer()) return;
    // json_value goes in unchecked and must be JSON text, for example "null".
    write_line_(fmt::format(R"({{"id":{},"ok":{}}})", id_, json_value));
  }

  void reject(std::string error) override {
    if (!begin_answer()) return;
    write_line_(fmt::format(R"({{"id":{},"error":{}}})", id_, json_text(error)));
  }

 private:
  // Ends the call's channels before its answer; false when it was answered already.
  bool begin_answer() {
    // The exchange lets only the first answer through, even across threads; later resolve or
    // reject calls write nothing.
    if (answered_.exchange(true)) return false;
    std::lock_guard lock(channels_mutex_);
    for (const auto& channel : channels_)
      channel->end();
    return true;
  }

  const std::uint64_t id_;
  const std::string command_;
  const nlohmann::json args_;
  Writer write_line_;
  std::atomic<bool> answered_{false};
  std::mutex channels_mutex_;
  std::vector<std::shared_ptr<WireChannel>> channels_;
};

std::string request_error_line(std::string_view text) {
  return fmt::format(R"({{"id":null,"error":{}}})", json_text(std::string(text)));
}

}  // namespace

WireSession::WireSession(CommandContext& context, Writer write_line)
    : context_(context), write_line_(std::move(write_line)) {}

void WireSession::handle_line(std::string_view line) {
  auto parsed = parse_json_text(line);
  // Text that does not parse and text that is not an object get the same error line, under id
  // null.
  if (!parsed || !parsed->is_object()) {
    return write_line_(request_error_line("a request must be one JSON object per line"));
  }
  nlohmann::json& request = *parsed;
  const auto id = request.find("id");
  if (id == request.end() || !id->is_number_unsigned()) {
    return write_line_(request_error_line(R"(a request needs an unsigned integer "id")"));
  }
  const auto command = request.find("cmd");
  if (command == request.end() || !command->is_string()) {
    return write_line_(request_error_line(R"(a request needs a text "cmd")"));
  }
  nlohmann::json args = nlohmann::json::object();
  // A missing "args" becomes {}. Any other value is moved as sent and checked below.
  if (const auto given = request.find("args"); given != request.end()) args = std::move(*given);

  std::unique_ptr<Invocation> call = std::make_unique<WireInvocation>(
      id->get<std::uint64_t>(), command->get<std::string>(), std::move(args), write_line_);
  // From here on, errors are answered under the request's id, not null.
  if (!call->args().is_object()) {
    return call->reject(
        fmt::format("command `{}`: the arguments must be a JSON object", call->command()));
  }
  // When dispatch_command returns false, the call is rejected with the unknown-command text.
  if (!dispatch_command(call, context_)) call->reject(unknown_command_text(call->command()));
}

void WireSession::finish() {
  // Blocks until the runtime has no task queued or running.
  context_.runtime.wait_idle();
}

}  // namespace kestrum
