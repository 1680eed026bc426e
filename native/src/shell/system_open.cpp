/*
 * Starts GIO's asynchronous launch of the default handler for a URI. The callback travels through
 * GLib as a heap-allocated std::function that on_launched takes back into a unique_ptr, so it is
 * called once and freed on both outcomes.
 */
#include "shell/system_open.hpp"

#include <gio/gio.h>

#include <memory>

#include "shell/gobject_ptr.hpp"

namespace kestrum::shell {
namespace {

using Done = std::function<void(Status<>)>;

void on_launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* raw_error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri_finish(result, &raw_error);
  // Owning the error frees it on the success path as well as the failure path.
  const GErrorPtr error(raw_error);
  if (launched) return (*done)(Ok{});
  (*done)(Err(std::string(error ? error->message : "no handler could be started")));
}

}  // namespace

void open_with_default_handler(const std::string& uri, std::function<void(Status<>)> done) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_launched,
                                          new Done(std::move(done)));
}

}  // namespace kestrum::shell
