// Links the page hands to the system's default handler (a browser, a mail
// program): only those matching the allowed-links pattern of the shell's
// configuration, and only as one argument, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora::shell {

// True when `uri` matches "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+".
bool is_allowed_link(std::string_view uri);

// Opens a link outside the launcher; injectable so that tests record instead.
using LinkOpener = std::function<void(const std::string& uri)>;

}  // namespace velmora::shell
