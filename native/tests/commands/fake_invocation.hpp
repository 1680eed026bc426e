// A call made by a test: records its answer and every message on its channels.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_context.hpp"
#include "commands/dispatcher.hpp"
#include "commands/invocation.hpp"

namespace kestrum::testing {

class RecordingChannel final : public Channel {
 public:
  bool send(std::string message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
    return true;
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

struct Answer {
  bool ok = false;
  std::string text;  // the JSON value, or the error text
};

class FakeInvocation final : public Invocation {
 public:
  FakeInvocation(std::string command, nlohmann::json args)
      : command_(std::move(command)), args_(std::move(args)) {}

  const std::string& command() const override { return command_; }
  const nlohmann::json& args() const override { return args_; }
  Result<std::shared_ptr<Channel>> open_channel(const nlohmann::json& value) override {
    if (!value.is_object() || !value.contains("channel")) return Err(std::string("not a channel"));
    return std::shared_ptr<Channel>(channel);
  }
  void resolve(std::string json_value) override { answer({true, std::move(json_value)}); }
  void reject(std::string error) override { answer({false, std::move(error)}); }

  // Waits for the answer of a call that runs as a task.
  Answer wait() {
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return answer_.has_value(); });
    return *answer_;
  }

  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
  // Runs on the answering thread just before the answer is recorded: what the caller would find.
  std::function<void()> on_answer;

 private:
  void answer(Answer given) {
    if (on_answer) on_answer();
    std::lock_guard lock(mutex_);
    if (!answer_) answer_ = std::move(given);
    answered_.notify_all();
  }

  std::string command_;
  nlohmann::json args_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<Answer> answer_;
};

// A context around its own state and runtime, with paths a test chooses.
struct TestContext {
  AppState state;
  TaskRuntime runtime{4};
  std::filesystem::path resources;
  std::filesystem::path executable;
  CommandContext context{
      state,
      runtime,
      "linux",
      [this]() -> Result<std::filesystem::path> { return resources; },
      [this]() -> Result<std::filesystem::path> { return executable; },
      run_elevated,
  };

  // Dispatches the call and waits for its answer; an unknown command answers "not taken".
  Answer call(const std::shared_ptr<FakeInvocation>& fake) {
    std::unique_ptr<Invocation> handle = std::make_unique<SharedCall>(fake);
    if (!dispatch_command(handle, context)) return {false, "not taken"};
    return fake->wait();
  }
  Answer call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    return call(std::make_shared<FakeInvocation>(std::move(command), std::move(args)));
  }

 private:
  // Hands the dispatcher its own handle while the test keeps the call.
  class SharedCall final : public Invocation {
   public:
    explicit SharedCall(std::shared_ptr<FakeInvocation> call) : call_(std::move(call)) {}
    const std::string& command() const override { return call_->command(); }
    const nlohmann::json& args() const override { return call_->args(); }
    Result<std::shared_ptr<Channel>> open_channel(const nlohmann::json& value) override {
      return call_->open_channel(value);
    }
    void resolve(std::string json_value) override { call_->resolve(std::move(json_value)); }
    void reject(std::string error) override { call_->reject(std::move(error)); }

   private:
    std::shared_ptr<FakeInvocation> call_;
  };
};

}  // namespace kestrum::testing
