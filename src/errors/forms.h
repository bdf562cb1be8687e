// The three shared forms of the launcher's error texts. Every module's error
// type builds its network, disk and parsing texts through these, so that the
// wording is spelled once; {cause} is the cause's own text.
//
//   erreur réseau: {cause}      a request, its status or its body failed
//   erreur disque: {cause}      the file system refused
//   erreur de parsing: {cause}  a document or a value could not be read
#pragma once

#include <string>
#include <string_view>

namespace velmora::errors {

inline std::string network(std::string_view cause) { return "erreur réseau: " + std::string(cause); }
inline std::string disk(std::string_view cause) { return "erreur disque: " + std::string(cause); }
inline std::string parsing(std::string_view cause) { return "erreur de parsing: " + std::string(cause); }

}  // namespace velmora::errors
