/*
 * Converts raw bytes to padded base64 and back through OpenSSL's one-shot block calls. Encoding
 * sizes its buffer up front and trims it to the length reported. Decoding first puts the text
 * through a strict shape check, then decodes whole quads and cuts off the bytes that stand for
 * padding.
 */
#include <openssl/evp.h>

#include "platform/crypto/digest.h"
#include "platform/text/ascii.h"

namespace velmora::crypto {
namespace {

bool in_alphabet(char c) { return text::is_ascii_alnum(c) || c == '+' || c == '/'; }

// Standard alphabet, whole quads, "=" only as the last one or two characters.
// OpenSSL's block decoder skips white space and pads silently, so the text is
// checked here first.
std::size_t padding_of(std::string_view text) {
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return pad;
}

bool well_formed(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  // "AB==" leaves a body of 2. "A===" also leaves 2, since at most two signs count as padding, and
  // the "=" left in the body is then refused.
  const std::size_t body = text.size() - padding_of(text);
  for (std::size_t i = 0; i < body; ++i)
    if (!in_alphabet(text[i])) return false;
  return true;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Four characters per started group of three: 5 bytes give 4 * (7 / 3) = 8. OpenSSL also writes
  // a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  if (!well_formed(text)) return std::unexpected(std::string("texte base64 invalide"));
  if (text.empty()) return std::string();
  std::string out(3 * (text.size() / 4), '\0');
  const int written =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0) return std::unexpected(std::string("texte base64 invalide"));
  // OpenSSL counts padding as decoded zero bytes: "TQ==" reports 3, and taking off 2 leaves the
  // one real byte.
  out.resize(static_cast<std::size_t>(written) - padding_of(text));
  return out;
}

}  // namespace velmora::crypto
