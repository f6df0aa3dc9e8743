/*
 * Answers WebKit's requests for the page's own scheme from files compiled into the program.
 * Registration hands each request to one stateless callback, which checks the address, maps its
 * path to a table entry, decodes that entry and passes the bytes on. Refusals and files leave
 * through the same function, so errors carry the same set of headers as pages.
 */
#include "host/linux/builtin_scheme.h"

#include "host/common/builtin_files.h"
#include "host/common/content_security_policy.h"
#include "host/common/content_type.h"
#include "host/common/page_bootstrap.h"

namespace zelk::host {
namespace {

constexpr std::string_view uriPrefix = "zelk://app/";

void answer(WebKitURISchemeRequest* request, int status, std::string_view contentType,
            std::string body) {
  // Copies the body, so the stream stays valid after this function returns and its string is gone.
  auto* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  const std::string type(contentType);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Headers of our own replace the response's, its content type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Built at the first request and reused for later ones, since the policy takes nothing from the
  // request.
  static const std::string policy = builtinContentSecurityPolicy();
  for (const auto& [name, value] : builtinResponseHeaders(type, policy))
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A null address becomes an empty string, which lacks the prefix and so ends in 404.
  if (!isBuiltinUri(uri ? uri : "")) {
    answer(request, 404, "text/plain; charset=utf-8", "not found\n");
    return;
  }
  const char* target = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = builtinPathFor(target ? target : "/");
  const BuiltinFile* file = findBuiltinFile(builtinFiles(), path);
  if (!file) {
    answer(request, 404, "text/plain; charset=utf-8", "not found\n");
    return;
  }
  // An entry that exists but fails to decode gives 500, which tells a damaged table from a wrong
  // path.
  auto bytes = decodeBuiltinFile(*file);
  if (!bytes) {
    answer(request, 500, "text/plain; charset=utf-8", "damaged built-in file\n");
    return;
  }
  answer(request, 200, contentTypeFor(path), std::move(*bytes));
}

}  // namespace

std::string builtinEntryUri() {
  return std::string(builtinOrigin) + "/index.html";
}

bool isBuiltinUri(std::string_view uri) {
  return uri.starts_with(uriPrefix);
}

std::string builtinContentSecurityPolicy() {
  return contentSecurityPolicy({std::string(builtinOrigin)});
}

void registerBuiltinScheme(WebKitWebContext* context) {
  const std::string scheme(builtinScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace zelk::host
