#include "commands/wire_request.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "base/json_text.hpp"

namespace kestrum {
namespace {

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class WireChannel final : public Channel {
 public:
  WireChannel(std::uint64_t id, WireWriter write) : id_(id), write_(std::move(write)) {}

  bool send(std::string message) override {
    // Numbering and writing under one lock keeps the numbers in the order of the outputs.
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    write_(fmt::format(R"({{"channel":{},"seq":{},"message":{}}})", id_, sent_, message));
    ++sent_;
    return true;
  }

  void end() {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    write_(fmt::format(R"({{"channel":{},"end":{}}})", id_, sent_));
  }

 private:
  const std::uint64_t id_;
  WireWriter write_;
  std::mutex mutex_;
  std::uint64_t sent_ = 0;
  bool ended_ = false;
};

class WireInvocation final : public Invocation {
 public:
  WireInvocation(WireRequest request, WireWriter write)
      : id_(request.id),
        command_(std::move(request.command)),
        args_(std::move(request.args)),
        write_(std::move(write)) {}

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
    if (!value.is_object() || value.size() != 1 || it == value.end() || !it->is_number_unsigned()) {
      return Err(std::string(R"(expected a channel, written {"channel": N})"));
    }
    auto channel = std::make_shared<WireChannel>(it->get<std::uint64_t>(), write_);
    std::lock_guard lock(channels_mutex_);
    channels_.push_back(channel);
    return std::shared_ptr<Channel>(channel);
  }

  void resolve(std::string json_value) override {
    if (!begin_answer()) return;
    // Wrapped in place: a scan's answer runs to megabytes, and a copy of it would be held beside
    // the original while it is written.
    json_value.insert(0, fmt::format(R"({{"id":{},"ok":)", id_));
    json_value.push_back('}');
    write_(std::move(json_value));
  }

  void reject(std::string error) override {
    if (!begin_answer()) return;
    write_(fmt::format(R"({{"id":{},"error":{}}})", id_, json_text(error)));
  }

 private:
  // Ends the call's channels before its answer; false when it was answered already.
  bool begin_answer() {
    if (answered_.exchange(true)) return false;
    std::lock_guard lock(channels_mutex_);
    for (const auto& channel : channels_)
      channel->end();
    return true;
  }

  const std::uint64_t id_;
  const std::string command_;
  const nlohmann::json args_;
  WireWriter write_;
  std::atomic<bool> answered_{false};
  std::mutex channels_mutex_;
  std::vector<std::shared_ptr<WireChannel>> channels_;
};

}  // namespace

Result<WireRequest> parse_wire_request(std::string_view text) {
  // Read whole and bounded: a NUL byte must not end the text early and hide the rest of it, and
  // no request may nest deeper than the commands and plugins can safely copy.
  constexpr std::string_view kNoRequest = "a request must be one JSON object per line";
  auto text_value = parse_json_text(text);
  if (!text_value) return Err(fmt::format("{}: {}", kNoRequest, text_value.error()));
  if (!text_value->is_object()) return Err(std::string(kNoRequest));
  nlohmann::json& request = *text_value;
  const auto id = request.find("id");
  if (id == request.end() || !id->is_number_unsigned()) {
    return Err(R"(a request needs an unsigned integer "id")");
  }
  const auto command = request.find("cmd");
  if (command == request.end() || !command->is_string()) {
    return Err(R"(a request needs a text "cmd")");
  }
  WireRequest parsed;
  parsed.id = id->get<std::uint64_t>();
  parsed.command = command->get<std::string>();
  if (const auto args = request.find("args"); args != request.end()) {
    parsed.args = std::move(*args);
  }
  if (const auto token = request.find("token"); token != request.end() && token->is_string()) {
    parsed.token = token->get<std::string>();
  }
  return parsed;
}

std::string wire_request_error(std::string_view text) {
  return fmt::format(R"({{"id":null,"error":{}}})", json_text(std::string(text)));
}

std::unique_ptr<Invocation> make_wire_invocation(WireRequest request, WireWriter write) {
  return std::make_unique<WireInvocation>(std::move(request), std::move(write));
}

std::optional<std::string> wire_args_error(const Invocation& call) {
  if (call.args().is_object()) return std::nullopt;
  return fmt::format("command `{}`: the arguments must be a JSON object", call.command());
}

}  // namespace kestrum
