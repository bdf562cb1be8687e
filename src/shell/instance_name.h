// The name under which the window is the one instance of its launcher on the
// session bus: a second start with the same name hands over to the first.
//
// One launcher is one pair of folders: two starts that write the same stores
// must share a name, and two that do not must not. The per-user folders take
// the application identifier itself (what the desktop knows the program by);
// any other pair (a portable folder) takes the identifier followed by
// ".portable_" and 16 hexadecimal digits of the SHA-256 of its configuration
// folder's full path, links resolved, so that two portable copies, or a
// portable copy and the per-user launcher, run side by side.
#pragma once

#include <optional>
#include <string>

#include "paths/paths.h"

namespace velmora::shell {

// `per_user` is none when the per-user folders cannot be worked out.
std::string instance_name(const paths::Folders& running, const std::optional<paths::Folders>& per_user);

// The name for this process's folders.
std::string process_instance_name();

}  // namespace velmora::shell
