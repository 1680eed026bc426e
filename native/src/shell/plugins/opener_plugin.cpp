/*
 * Checks the page's addresses and paths, then opens them with the system's default handler or
 * shows them in the file manager, answering each call asynchronously. open_url and the folder
 * fallback both go through open_each, which chains one open after another through callbacks and
 * stops at the first failure. reveal_item validates its paths, then asks for the session bus;
 * on_session_bus sends a ShowItems call. When the bus is missing or the call fails, the parent
 * folders are opened instead. A PendingReveal is allocated with new, passed as GLib user data, and
 * owned again by a unique_ptr in the callback that receives it.
 */
#include "shell/plugins/opener_plugin.hpp"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

#include "base/text.hpp"
#include "commands/args.hpp"
#include "commands/call_guard.hpp"
#include "platform/os_path.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/system_open.hpp"

namespace kestrum::shell {
namespace {

// The entry a path names: "." and ".." resolved by their names (links are not looked at) and no
// separator at the end, so that "/home/me/doc.txt/" names the file doc.txt in /home/me.
std::filesystem::path entry_path(const std::filesystem::path& path) {
  // "/home/me/doc.txt/" normalises with an empty filename, so parent_path gives
  // "/home/me/doc.txt"; "/" has no relative path and stays "/".
  std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

std::string file_uri(const std::filesystem::path& path) {
  // An empty string marks a path GLib could not convert (g_filename_to_uri returns NULL, for
  // example for a relative path); callers drop such paths.
  const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

// Opens each address in turn and answers the call after the last; the first failure answers it.
// The callbacks below go on with an operation from the main loop: guarded as its start was.
void open_each(std::shared_ptr<Invocation> call, std::vector<std::string> uris, std::size_t next) {
  // Once next equals the count every address has opened; an empty list resolves at once.
  if (next == uris.size()) return call->resolve("null");
  // Copied before uris is moved into the callback below.
  const std::string uri = uris[next];
  // The callback holds the call and the list, so both live until the handler answers.
  open_with_default_handler(uri, [call, uris = std::move(uris), next](Status<> opened) mutable {
    run_guarded(*call, [&] {
      if (!opened) return call->reject(opened.error());
      open_each(call, std::move(uris), next + 1);
    });
  });
}

struct PendingReveal {
  std::shared_ptr<Invocation> call;
  std::vector<std::filesystem::path> paths;
};

void on_show_items_answered(GObject* bus, GAsyncResult* result, gpointer data) {
  // Takes ownership back from the user data, so the PendingReveal is freed on every way out.
  const std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(data));
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error);
  const GErrorPtr error(raw_error);
  // Any reply means the file manager took the items; its contents are not read.
  if (reply != nullptr) {
    g_variant_unref(reply);
    return pending->call->resolve("null");
  }
  run_guarded(*pending->call, [&] {
    spdlog::info("the file manager cannot show items ({}); opening the folders instead",
                 error ? error->message : "no answer");
    open_each(pending->call, parent_folder_uris(pending->paths), 0);
  });
}

void on_session_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw_error));
  const GErrorPtr error(raw_error);
  // call is copied out because pending is released into the D-Bus call below and is empty
  // afterwards, while run_guarded still uses the call.
  const std::shared_ptr<Invocation> call = pending->call;
  run_guarded(*call, [&] {
    if (!bus) {
      spdlog::info("no session bus ({}); opening the folders instead",
                   error ? error->message : "unknown");
      return open_each(pending->call, parent_folder_uris(pending->paths), 0);
    }
    // ShowItems takes an array of URIs and a startup id, passed here as empty.
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const std::string& uri : file_uris(pending->paths))
      g_variant_builder_add(&uris, "s", uri.c_str());
    // The timeout is 10000 milliseconds; release hands the PendingReveal to
    // on_show_items_answered.
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_show_items_answered, pending.release());
  });
}

}  // namespace

std::vector<std::string> file_uris(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> uris;
  for (const auto& path : paths) {
    // Paths that cannot be converted are skipped, so the list may be shorter than paths.
    if (auto uri = file_uri(path); !uri.empty()) uris.push_back(std::move(uri));
  }
  return uris;
}

std::vector<std::string> parent_folder_uris(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> uris;
  for (const auto& path : paths) {
    const std::filesystem::path named = entry_path(path);
    // For "/home/me/doc.txt" the parent is "/home/me"; a root path has no relative part and is
    // taken as its own folder.
    const std::filesystem::path parent = named.has_relative_path() ? named.parent_path() : named;
    // Only a folder is handed on: the default handler of anything else would open it.
    if (!is_folder(parent)) continue;
    auto uri = file_uri(parent);
    // Two files in one folder give that folder once.
    if (!uri.empty() && std::find(uris.begin(), uris.end(), uri) == uris.end()) {
      uris.push_back(std::move(uri));
    }
  }
  return uris;
}

Result<std::vector<std::filesystem::path>> revealed_entries(const std::vector<std::string>& texts) {
  std::vector<std::filesystem::path> entries;
  for (const std::string& text : texts) {
    const std::filesystem::path path(text);
    // The first bad path fails the whole list, so none is revealed.
    if (!path.is_absolute()) return Err(fmt::format("{} is not an absolute path", text));
    const std::filesystem::path entry = entry_path(path);
    if (!exists_itself(entry)) return Err(fmt::format("{} does not exist", text));
    entries.push_back(entry);
  }
  return entries;
}

OpenerPlugin::OpenerPlugin()
    : PluginOf({
          {"open_url", &OpenerPlugin::open_url},
          {"reveal_item", &OpenerPlugin::reveal_item},
      }) {}

void OpenerPlugin::open_url(std::shared_ptr<Invocation> call) {
  auto url = Args(*call).text("url");
  if (!url) return call->reject(url.error());
  // A handler would get the address cut at a NUL, or split into two lines or arguments.
  if (holds_control_character(*url)) {
    return call->reject(not_allowed_text(call->command(), "the address holds a control character"));
  }
  if (!is_external_uri(*url)) {
    return call->reject(not_allowed_text(
        call->command(), "only http, https, mailto and tel addresses may be opened"));
  }
  // A one-address list goes through the same chain, so the call is answered when the handler
  // reports.
  open_each(std::move(call), {*url}, 0);
}

void OpenerPlugin::reveal_item(std::shared_ptr<Invocation> call) {
  auto texts = Args(*call).text_list("paths");
  if (!texts) return call->reject(texts.error());
  auto paths = revealed_entries(*texts);
  if (!paths) return call->reject(fmt::format("command `{}`: {}", call->command(), paths.error()));
  // An empty list answers at once without reaching the session bus.
  if (paths->empty()) return call->resolve("null");
  // The PendingReveal is owned by on_session_bus once it runs.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus,
            new PendingReveal{std::move(call), std::move(*paths)});
}

}  // namespace kestrum::shell
