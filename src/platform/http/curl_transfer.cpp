/*
 * Turns one Request into a configured libcurl easy handle, and the outcome back into a Response or
 * an Error. `configure` refuses bad input first, then points libcurl's callbacks at a
 * TransferState that they fill while the transfer runs: `on_header` tracks the latest head and
 * refuses a redirect that would leave the origin, `on_body` passes chunks to a receiver, a sink or
 * memory, and `on_upload` feeds a file body. Once the transfer has ended, `response_of` or
 * `failure` reads that same state. The state must therefore stay at one address until then.
 */
#include "platform/http/curl_transfer.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/text/ascii.h"

namespace velmora::http::detail {

// Concurrent first callers wait in call_once until the initialisation has finished, so no thread
// goes on with libcurl half set up.
void ensure_curl_ready() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// The scheme a URL names before its first ":" (RFC 3986: a letter, then
// letters, digits, "+", "-" or "."), in lower case; empty when it names none.
std::string scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (!text::is_ascii_letter(url[0])) return {};
  for (char c : url.substr(1, colon - 1))
    if (!text::is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return {};
  return text::ascii_lower(url.substr(0, colon));
}

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

Error unsupported_address(std::string_view url) {
  return Error{"adresse non prise en charge (" + std::string(url) + ")"};
}

}  // namespace

// Two stages tell the refusals apart. libcurl's parser rejects a scheme it does not support, which
// would come out as "builder error", so `scheme_of` catches foreign schemes first. "mailto:x" is
// an unsupported address, and so is "localhost:8080", whose text before the colon reads as a
// scheme; "host/path" names none and fails in the parser.
std::optional<Error> refuse_url(const std::string& url) {
  if (const std::string scheme = scheme_of(url); !scheme.empty() && !is_web_scheme(scheme))
    return unsupported_address(url);
  CURLU* parsed = curl_url();
  std::optional<Error> refusal;
  char* scheme = nullptr;
  if (!parsed || curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    refusal = Error{"builder error"};
  } else if (!is_web_scheme(text::ascii_lower(scheme))) {
    refusal = unsupported_address(url);
  }
  // Both calls do nothing on null, so one exit serves each outcome above.
  curl_free(scheme);
  curl_url_cleanup(parsed);
  return refusal;
}

std::string body_too_large_text(std::uint64_t limit, std::string_view url) {
  return "response body too large (over " + std::to_string(limit) + " bytes) for url (" + std::string(url) +
         ")";
}

std::optional<Error> refuse_headers(const std::vector<Header>& headers) {
  auto unsafe = [](const std::string& text) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it. A CR or
    // LF let through would start a header line of its own.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
  };
  for (const auto& [name, value] : headers)
    if (name.empty() || unsafe(name) || unsafe(value)) return Error{"builder error"};
  return std::nullopt;
}

bool same_name(std::string_view a, std::string_view b) { return text::equal_ignoring_ascii_case(a, b); }

namespace {

// The result is a view into the caller's text and lives no longer than that text. Line ends are
// cut at the back only, where a header line carries them.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The pointer leads into `headers` and is valid only until that vector changes. Another 3xx code,
// such as 304, gives null even with a Location, and so does a redirect code without one: such an
// answer counts as final.
const Header* location_of(long status, const std::vector<Header>& headers) {
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return nullptr;
  auto found = std::find_if(headers.begin(), headers.end(),
                            [](const Header& header) { return same_name(header.first, "location"); });
  return found == headers.end() ? nullptr : &*found;
}

bool is_followed_redirect(long status, const std::vector<Header>& headers) {
  return location_of(status, headers) != nullptr;
}

// "scheme://host:port" of `reference` read against `base`; empty when unreadable.
std::string origin_of(const std::string& base, const std::string& reference) {
  CURLU* parsed = curl_url();
  std::string origin;
  // A second URL set on the same handle is resolved against the first, so a relative Location such
  // as "/next" takes its scheme, host and port from `base`.
  if (parsed && curl_url_set(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(parsed, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    // The default port is filled in and the host put in lower case, so an https address without a
    // port and the same one with ":443" give equal origins.
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = std::string(scheme) + "://" + text::ascii_lower(host) + ":" + port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return origin;
}

// The address the current head answers for.
std::string answering_url(const TransferState& state) {
  // After a redirect this is the hop being answered, so a relative Location is resolved against
  // that hop and not against the first URL. The text belongs to the handle; returning it as a
  // string copies it.
  char* effective = nullptr;
  if (state.handle && curl_easy_getinfo(state.handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
      effective)
    return effective;
  return state.url;
}

// A redirect that would carry the request's body or secret elsewhere.
bool leaves_origin(const TransferState& state) {
  const Header* location = location_of(state.status, state.headers);
  if (!state.keep_origin || !location) return false;
  const std::string here = answering_url(state);
  const std::string there = origin_of(here, location->second);
  // A Location that cannot be read counts as leaving. Comparing with the answering hop is enough
  // to hold the request to its first origin, since each earlier hop passed this same check.
  return there.empty() || there != origin_of(here, here);
}

// A count other than the chunk's size makes libcurl fail the transfer, so returning 0 is how it is
// stopped; the flag set just before records why.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  std::string_view chunk(data, size * count);
  if (state->receiver) {
    switch ((*state->receiver)(chunk)) {
      case Intake::taken:
        return chunk.size();
      case Intake::paused:
        state->paused = true;
        // libcurl keeps a chunk answered with a pause and delivers the same bytes again once the
        // transfer is resumed, so a receiver must not have consumed part of it.
        return CURL_WRITEFUNC_PAUSE;
      case Intake::stopped:
        break;
    }
    state->sink_stopped = true;
    return 0;
  }
  if (state->sink) {
    if (!(*state->sink)(chunk)) {
      state->sink_stopped = true;
      return 0;
    }
    return chunk.size();
  }
  // Subtracting from the limit avoids an overflowing sum, and the min keeps the difference from
  // wrapping. With a limit of 10 and 8 bytes held, a chunk of 2 still fits and one of 3 is refused
  // whole.
  if (chunk.size() > state->max_body - std::min(state->max_body, state->body.size())) {
    state->too_large = true;
    return 0;
  }
  state->body.append(chunk);
  return chunk.size();
}

// Hands libcurl the next piece of a file body. A file that ends before its
// announced length, or cannot be read, stops the transfer.
std::size_t on_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::uint64_t left = state->upload->length() - state->upload_offset;
  // Clipped to the announced length, so bytes added to the file later are not sent. With a length
  // of 100 and an offset of 90, a 64-byte buffer gets 10 bytes; the next call finds none left, and
  // its 0 tells libcurl the body is complete.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, left));
  if (wanted == 0) return 0;
  auto read = state->upload->read_at(state->upload_offset, buffer, wanted);
  // Returning 0 here would pass for the regular end of the body, so a file that runs short has to
  // abort instead.
  if (!read || *read == 0) return CURL_READFUNC_ABORT;
  state->upload_offset += *read;
  return *read;
}

// Starts a file body over, when a redirect sends it again.
int on_upload_seek(void* user, curl_off_t offset, int origin) {
  auto* state = static_cast<TransferState*>(user);
  // An offset equal to the length is accepted and leaves nothing to send; a larger one would make
  // the subtraction in `on_upload` wrap.
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > state->upload->length())
    return CURL_SEEKFUNC_FAIL;
  state->upload_offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// The request's body: text from memory, or a file read as it goes.
void set_body(CURL* handle, const Request& request, TransferState& state) {
  if (!request.body_file) {
    // libcurl keeps its own copy: the transfer may outlive the request it was
    // made from (the pool starts it from a copy of the queued request).
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // The size has to be set before this call, because libcurl copies that many bytes now; without
    // it the text would be measured up to its first NUL.
    curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body.data());
    return;
  }
  // This copy keeps the file open for the callbacks even when the request itself is gone.
  state.upload = request.body_file;
  // A body from the read function goes out only with a POST, whatever name
  // CURLOPT_CUSTOMREQUEST gives the method.
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state.upload->length()));
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, on_upload);
  curl_easy_setopt(handle, CURLOPT_READDATA, &state);
  curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, on_upload_seek);
  curl_easy_setopt(handle, CURLOPT_SEEKDATA, &state);
}

std::string with_url(std::string_view text, std::string_view url) {
  return std::string(text) + " for url (" + std::string(url) + ")";
}

// The address the failing request was for: the last one followed to.
std::string current_url(CURL* handle, const TransferState& state) {
  // Without a redirect the URL is quoted just as the caller wrote it.
  long redirects = 0;
  curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
  char* effective = nullptr;
  if (redirects > 0 && curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    return effective;
  return state.url;
}

// Each head line of each answer (redirects included) comes here. A status
// line starts a new head; the blank line ends it, and the head counts as the
// one carrying the body unless libcurl is about to follow it elsewhere.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  std::string_view line(data, size * count);
  // What the previous head left is dropped here, so after a redirect or an interim 1xx answer the
  // state describes the latest head alone.
  if (line.starts_with("HTTP/")) {
    state->headers.clear();
    state->head_complete = false;
    state->status = 0;
    // "HTTP/1.1 200 OK": the code is the second word.
    if (auto space = line.find(' '); space != std::string_view::npos) {
      long code = 0;
      for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
           ++i)
        code = code * 10 + (line[i] - '0');
      state->status = code;
    }
  } else if (trim(line).empty()) {
    // Judged at the blank line, when status and Location are both known and the next request has
    // not gone out yet. Returning 0 ends the transfer with a general write error; the flag lets
    // `failure` name the redirect.
    if (leaves_origin(*state)) {
      state->redirect_refused = true;
      return 0;
    }
    if (state->status >= 200 && !is_followed_redirect(state->status, state->headers))
      state->head_complete = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Split at the first colon, so a value with colons of its own stays whole.
    state->headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

}  // namespace

// The refusals come before the first option is set, so a refused request leaves the handle and the
// state untouched. libcurl keeps the addresses of `state` and of the header list without copying
// either, so both must outlive the transfer; the URL and the method name are copied.
std::optional<Error> configure(CURL* handle, const Request& request, const ClientOptions& options,
                               TransferState& state, HeaderList& headers) {
  if (auto refusal = refuse_url(request.url)) return refusal;
  if (auto refusal = refuse_headers(options.default_headers)) return refusal;
  if (auto refusal = refuse_headers(request.headers)) return refusal;
  if (request.body_file && !request.body.empty()) return Error{"builder error"};
  state.handle = handle;
  state.url = request.url;
  state.keep_origin = keeps_origin(request);
  state.max_body = options.limits.max_body;
  const Limits& limits = options.limits;
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  if (limits.total_timeout)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout->count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_window.count()));
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  // One redirect past the tenth ends in CURLE_TOO_MANY_REDIRECTS, which `failure` words as a
  // redirect error.
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its time-outs; signals are process-wide and do not fit
  // transfers run on several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // HTTP/2 is offered over TLS only; plain http stays at HTTP/1.1.
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 128L * 1024L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);

  for (const auto& [name, value] : options.default_headers) {
    // The default has to be left out here, because libcurl would send both lines.
    bool replaced = std::any_of(request.headers.begin(), request.headers.end(),
                                [&](const Header& own) { return same_name(own.first, name); });
    if (!replaced) headers.list = curl_slist_append(headers.list, (name + ": " + value).c_str());
  }
  for (const auto& [name, value] : request.headers)
    headers.list = curl_slist_append(headers.list, (name + ": " + value).c_str());
  // An entry with nothing after the colon removes a header libcurl adds by itself. Otherwise a
  // large body could be held back waiting for a "100 Continue" that some servers never send.
  if (!request.body.empty() || request.body_file) headers.list = curl_slist_append(headers.list, "Expect:");
  if (headers.list) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);

  if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // A HEAD answer may announce a length without carrying a body; with only the method name
    // changed, libcurl would wait for those bytes.
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method == "POST") {
      curl_easy_setopt(handle, CURLOPT_POST, 1L);
    } else {
      // This changes only the word in the request line: inside libcurl the request is still a
      // POST, so a PUT sends its body the same way.
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    set_body(handle, request, state);
  }
  return std::nullopt;
}

// The flags go first, since a callback that stops the transfer shows in `code` only as a general
// write error.
Error failure(CURL* handle, CURLcode code, const TransferState& state) {
  if (state.redirect_refused) return Error{with_url("error following redirect", current_url(handle, state))};
  if (state.too_large) return Error{body_too_large_text(state.max_body, current_url(handle, state))};
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return Error{with_url("operation timed out", current_url(handle, state))};
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:  // a redirect to a scheme other than http or https
      return Error{with_url("error following redirect", current_url(handle, state))};
    // `refuse_url` has already parsed the first address, so the redirect count tells whether a
    // later one is to blame.
    case CURLE_URL_MALFORMAT: {
      long redirects = 0;
      curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
      if (redirects > 0) return Error{with_url("error following redirect", current_url(handle, state))};
      return Error{"builder error"};
    }
    default:
      break;
  }
  // A connection lost after the final head is a body error; one lost earlier, or after nothing but
  // a 1xx head, is an error of sending.
  if (state.head_complete) return body_error();
  return Error{with_url("error sending request", current_url(handle, state))};
}

// Headers and body are moved out of the state, so this can be called only once per transfer.
Response response_of(CURL* handle, TransferState& state) {
  Response response;
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  response.status = status;
  char* effective = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    response.url = effective;
  else
    response.url = state.url;
  response.headers = std::move(state.headers);
  response.body = std::move(state.body);
  return response;
}

}  // namespace velmora::http::detail
