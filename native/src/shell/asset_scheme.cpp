/*
 * Hooks the program's scheme into a WebKit context. Registration marks the scheme secure and
 * CORS-enabled and sends every request to answer_request. That function asks answer_asset_request
 * for a reply through the AssetFinder given at registration, logs any status other than 200, and
 * turns the reply into a WebKit response with its status, reason and MIME type.
 */
#include "shell/asset_scheme.hpp"

#include <spdlog/spdlog.h>

#include <string>

#include "shell/app_config.hpp"
#include "shell/gobject_ptr.hpp"

namespace kestrum::shell {
namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer find) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  AssetReply reply = answer_asset_request(uri, *static_cast<const AssetFinder*>(find));
  if (reply.status != 200) spdlog::warn("the page asked for {}: {}", uri, reply.reason);

  // The stream takes the bytes over and frees them with itself.
  const auto size = static_cast<gssize>(reply.content.bytes.size());
  // The body moves to the heap so that the GBytes can point into it without a copy. The size was
  // read just before this move, since the move leaves reply.content.bytes unspecified.
  auto* bytes = new std::string(std::move(reply.content.bytes));
  GBytes* data = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      bytes);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data));
  // The stream keeps its own reference to the bytes, so this one is dropped, and the heap string
  // lives as long as the stream.
  g_bytes_unref(data);

  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status),
                                        reply.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response.get(), reply.content.mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetFinder& find) {
  const std::string scheme(app::kScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The finder's address is the callback data, with no destroy function, so it must outlive the
  // context. The const_cast only fits gpointer; answer_request reads it back as const.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_request,
                                         const_cast<AssetFinder*>(&find), nullptr);
}

}  // namespace kestrum::shell
