// Calling plugins as the page does, through the wire form, and reading their answers.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "commands/wire_request.hpp"
#include "shell/plugin.hpp"

namespace kestrum::shell::testing {

// Collects what the calls write, from any thread.
class WireRecorder {
 public:
  WireWriter writer() {
    return [this](const std::string& text) {
      std::lock_guard lock(mutex_);
      outputs_.push_back(nlohmann::json::parse(text));
    };
  }
  std::vector<nlohmann::json> outputs() {
    std::lock_guard lock(mutex_);
    return outputs_;
  }
  // The answer of the call with `id`: {"ok": ...} or {"error": ...}; null when none came.
  nlohmann::json answer(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    for (const auto& output : outputs_) {
      if (output.contains("id") && output["id"] == id) return output;
    }
    return nullptr;
  }

 private:
  std::mutex mutex_;
  std::vector<nlohmann::json> outputs_;
};

// Calls "plugin:<...>" with `args` under `id` and returns its answer, when it answers at once.
inline nlohmann::json call_plugin(PluginRegistry& plugins, WireRecorder& recorder, std::uint64_t id,
                                  std::string name, nlohmann::json args) {
  WireRequest request;
  request.id = id;
  request.command = std::move(name);
  request.args = std::move(args);
  plugins.call(make_wire_invocation(std::move(request), recorder.writer()));
  return recorder.answer(id);
}

// Posts `text` as the page does: read as a request and called, or, when it is none, answered
// with the error of a text that is no request.
inline void post_request_text(PluginRegistry& plugins, WireRecorder& recorder,
                              std::string_view text) {
  auto request = parse_wire_request(text);
  if (!request) return recorder.writer()(wire_request_error(request.error()));
  plugins.call(make_wire_invocation(std::move(*request), recorder.writer()));
}

}  // namespace kestrum::shell::testing
