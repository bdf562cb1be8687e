/*
 * Answers WebKit's requests for the page's scheme out of the embedded assets. Registration hands
 * WebKit a plain pointer to the page, which comes back as the callback's data. A request then ends
 * either with the asset's bytes and media type, or with a not-found error that carries the reason.
 */
#include "shell/window/scheme_handler.h"

#include <gio/gio.h>

#include <string>

#include "shell/assets/asset_server.h"
#include "shell/config.h"
#include "shell/window/glib_owned.h"

namespace velmora::shell {

namespace {

void refuse(WebKitURISchemeRequest* request, const std::string& text) {
  // Taken as a literal because the text may hold the requested address, where a percent sign would
  // otherwise be read as a format.
  const OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer(WebKitURISchemeRequest* request, ServedAsset served) {
  // GBytes points into this heap string without copying it. The free function deletes the string
  // with the last reference, which may be after this function returns, as the stream holds its
  // own.
  auto* bytes_owner = new std::string(std::move(served.bytes));
  const OwnedBytes bytes(g_bytes_new_with_free_func(
      bytes_owner->data(), bytes_owner->size(), [](void* owner) { delete static_cast<std::string*>(owner); },
      bytes_owner));
  const gsize size = g_bytes_get_size(bytes.get());
  const Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(size),
                                   served.media_type.c_str());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* page = static_cast<const EmbeddedPage*>(data);
  // WebKit calls this from C code, which an exception must not cross, so a failure becomes a
  // refusal.
  try {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri.starts_with(config::origin)) return refuse(request, "adresse inconnue: " + uri);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(page->assets, path != nullptr ? path : "");
    if (!served) return refuse(request, served.error().text());
    answer(request, std::move(*served));
  } catch (const std::exception& error) {
    refuse(request, error.what());
  }
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const EmbeddedPage& page) {
  webkit_web_context_register_uri_scheme(context, std::string(config::scheme).c_str(), on_request,
                                         const_cast<EmbeddedPage*>(&page), nullptr);
}

}  // namespace velmora::shell
