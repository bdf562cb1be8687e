// A response body as text, in the charset the response declares.
//
// The label comes from the Content-Type's "charset" parameter (when the header
// is visible ASCII and parses as a media type), else "utf-8". Labels are those
// of the web's encoding standard for UTF-8, UTF-16LE, UTF-16BE and
// windows-1252 (which also serves "iso-8859-1", "latin1", "ascii" and their
// aliases); a label naming nothing known reads as UTF-8. A leading byte-order
// mark (UTF-8, UTF-16LE, UTF-16BE) wins over the label and is dropped. Bytes
// that do not decode become U+FFFD: decoding never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/client.h"

namespace velmora::http {

enum class Charset { utf8, utf16le, utf16be, windows1252 };

// The charset a label names, or none (matched without case, blanks trimmed).
std::optional<Charset> charset_for_label(std::string_view label);

// The "charset" parameter of a Content-Type value, or none.
std::optional<std::string> charset_parameter(std::string_view content_type);

// `bytes` as UTF-8, decoded with byte-order-mark sniffing over `charset`.
std::string decode_text(std::string_view bytes, Charset charset);

// The body of `response` as UTF-8, by the rules above.
std::string body_text(const Response& response);

}  // namespace velmora::http
