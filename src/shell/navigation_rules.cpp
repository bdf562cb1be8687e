#include "shell/navigation_rules.h"

#include "shell/config.h"
#include "shell/links.h"

namespace velmora::shell {

Navigation judge_navigation(std::string_view uri, bool new_window) {
  if (new_window) return is_allowed_link(uri) ? Navigation::open_outside : Navigation::refuse;
  return uri.starts_with(config::origin) ? Navigation::allow : Navigation::refuse;
}

}  // namespace velmora::shell
