// The front end's per-call progress channel, as the command layer sees it: each message is one
// JSON text, delivered in the order handed over. Any transport (the window, the bridge) provides
// one; several threads may send at once.
#pragma once

#include <string>

namespace kestrum {

class Channel {
 public:
  virtual ~Channel() = default;
  // Delivers one message; false when it could not (the receiver has gone). Callers ignore it.
  virtual bool send(std::string message) = 0;
};

}  // namespace kestrum
