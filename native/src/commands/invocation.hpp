// One native-command call as the command layer sees it: the command's name, its argument object,
// the channels it may open, and the means to answer it once. Transports (the window, the bridge)
// implement it; the commands never know which one they serve.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "commands/channel.hpp"

namespace kestrum {

class Invocation {
 public:
  virtual ~Invocation() = default;

  virtual const std::string& command() const = 0;
  // The argument object (camel-case keys).
  virtual const nlohmann::json& args() const = 0;

  // The channel that a channel argument names; an error text when the value names none.
  virtual Result<std::shared_ptr<Channel>> open_channel(const nlohmann::json& value) = 0;

  // Answers the call with a JSON text (written as is, so its member order is kept) or an error
  // text. The first answer counts; a transport ends the call's channels before it answers.
  virtual void resolve(std::string json_value) = 0;
  virtual void reject(std::string error) = 0;
};

}  // namespace kestrum
