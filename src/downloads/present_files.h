// Which files are already in place, tested in parallel: a file with an
// expected digest passes when its content hashes to that digest (compared
// without regard to case), a file without one, or one whose presence is
// trusted, when it exists at all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/digest.h"

namespace velmora::downloads {

struct PresenceCheck {
  std::string path;  // as the system takes it (a path's native text): thousands are held at once
  std::optional<crypto::Digest> digest;
  bool trust_present = false;  // present is enough, the digest is not read
};

// One verdict per check, in the same order.
std::vector<bool> files_in_place(const std::vector<PresenceCheck>& checks, std::size_t threads);

}  // namespace velmora::downloads
