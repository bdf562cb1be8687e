// UUIDs: random (version 4) and name-based from MD5 (version 3), as the
// launcher's profile ids and offline player identities are made.
#pragma once

#include <string>
#include <string_view>

namespace velmora::crypto {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower case.
std::string uuid_v4();

// MD5 of the ISO OID name space (6ba7b812-9dad-11d1-80b4-00c04fd430c8)
// followed by the bytes of `name`, with version bits 3 and the RFC 4122
// variant, hyphenated lower case.
// uuid_v3("OfflinePlayer:abc") == "63544e28-d8f1-3058-bcb0-01bd998d9069".
std::string uuid_v3(std::string_view name);

}  // namespace velmora::crypto
