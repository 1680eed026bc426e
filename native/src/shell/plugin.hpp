// The program's plugins: small modules that the page calls as "plugin:<plugin>|<operation>"
// (src/bridge/protocol.ts has the table). Each plugin finds its operations in a table, name to
// handler (`PluginOf`), and the window's grants are read from those tables (shell/permissions.hpp).
// The registry keeps the plugins in registration order, checks every call against the window's
// permissions and hands it to its plugin's handler, guarded: an exception that leaves an
// operation, now or in a task, answers the call "Internal error: ..." (commands/call_guard.hpp).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/call_guard.hpp"
#include "commands/invocation.hpp"
#include "commands/task_runtime.hpp"
#include "shell/permissions.hpp"

namespace kestrum::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The name in the call names: "log", "store", "dialog", ...
  virtual std::string_view name() const = 0;
  // The names of the operations in the plugin's table, in its order.
  virtual std::vector<std::string_view> operations() const = 0;
  virtual bool offers(std::string_view operation) const = 0;
  // Runs `operation`, one that the plugin offers: its handler answers `call` before it returns,
  // or keeps it and answers later.
  virtual void run(std::string_view operation, const std::shared_ptr<Invocation>& call) = 0;
  // At the program's exit, after the window has closed.
  virtual void at_exit() {}
};

// One row of the table of plugin `Self`: an operation's name and its handler, a member function
// of `Self` that takes the call
// - as `Invocation&`: it answers before it returns;
// - as `std::shared_ptr<Invocation>`: it may keep the call and answer later (after a dialog, from
//   the main loop's callbacks).
// Given a runtime, the handler (one taking `Invocation&`) runs as a task there instead, for an
// operation that waits (for the network, say), and answers before the task ends.
template <class Self>
struct PluginOperation {
  using Run = std::function<void(Self&, const std::shared_ptr<Invocation>&)>;

  template <class Handler>
  PluginOperation(std::string_view operation, Handler handler)
      : name(operation), run(answering(handler)) {}

  template <class Handler>
  PluginOperation(std::string_view operation, Handler handler, TaskRuntime& runtime)
      : name(operation),
        run([handler, &runtime](Self& self, const std::shared_ptr<Invocation>& call) {
          spawn_guarded(runtime, call, [handler, &self](Invocation& task_call) {
            std::invoke(handler, self, task_call);
          });
        }) {
    static_assert(std::is_invocable_v<Handler, Self&, Invocation&>,
                  "a task's handler takes the call as Invocation&");
  }

  std::string_view name;
  Run run;

 private:
  template <class Handler>
  static Run answering(Handler handler) {
    if constexpr (std::is_invocable_v<Handler, Self&, Invocation&>) {
      return [handler](Self& self, const std::shared_ptr<Invocation>& call) {
        std::invoke(handler, self, *call);
      };
    } else {
      static_assert(std::is_invocable_v<Handler, Self&, std::shared_ptr<Invocation>>,
                    "a handler takes the call as Invocation& or std::shared_ptr<Invocation>");
      return [handler](Self& self, const std::shared_ptr<Invocation>& call) {
        std::invoke(handler, self, call);
      };
    }
  }
};

// A plugin whose operations are the rows of its table, given at construction.
template <class Self>
class PluginOf : public Plugin {
 public:
  std::vector<std::string_view> operations() const final {
    std::vector<std::string_view> names;
    for (const Operation& row : table_)
      names.push_back(row.name);
    return names;
  }
  bool offers(std::string_view operation) const final { return find(operation) != nullptr; }
  void run(std::string_view operation, const std::shared_ptr<Invocation>& call) final {
    if (const Operation* row = find(operation)) row->run(static_cast<Self&>(*this), call);
  }

 protected:
  using Operation = PluginOperation<Self>;
  explicit PluginOf(std::vector<Operation> table) : table_(std::move(table)) {}

 private:
  const Operation* find(std::string_view operation) const {
    for (const Operation& row : table_) {
      if (row.name == operation) return &row;
    }
    return nullptr;
  }

  std::vector<Operation> table_;
};

inline constexpr std::string_view kPluginCallPrefix = "plugin:";

class PluginRegistry {
 public:
  explicit PluginRegistry(Permissions permissions) : permissions_(permissions) {}

  void add(std::unique_ptr<Plugin> plugin);
  // Answers a call whose name begins with "plugin:": refused when the permissions do not grant
  // it, unknown when no plugin has it, otherwise the plugin's.
  void call(std::unique_ptr<Invocation> call);
  // Each plugin's `at_exit`, in registration order.
  void at_exit();

  std::vector<std::string_view> names() const;
  // Every call that the window may make, "plugin:<plugin>|<operation>", plugin by plugin in
  // registration order.
  std::vector<std::string> granted_calls() const;

 private:
  void route(const std::shared_ptr<Invocation>& call) const;

  Permissions permissions_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

std::string unknown_plugin_operation_text(std::string_view call_name);

}  // namespace kestrum::shell
