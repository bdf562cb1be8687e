// An exclusive lock on a folder between processes: flock() on the folder
// itself, so that no lock file is ever written. The lock lasts as long as the
// returned descriptor; it is closed on exec, so a child program (the game)
// never keeps it after the launcher has gone.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/fs/fd.h"

namespace velmora::fs {

enum class LockWait {
  until_free,    // waits while another process holds it
  fail_if_held,  // EWOULDBLOCK at once while another process holds it
};

std::expected<Fd, std::error_code> lock_folder(const std::filesystem::path& folder, LockWait wait);

}  // namespace velmora::fs
