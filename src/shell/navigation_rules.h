// What the window does with a navigation the page starts.
//
// In the window itself only the page's own origin (velmora://app/) may load:
// anything else is refused, so no outside document ever runs beside the
// injected object. A request for a new window (a target=_blank link,
// window.open) never opens one: an allowed link goes to the system's default
// handler, anything else is dropped.
#pragma once

#include <string_view>

namespace velmora::shell {

enum class Navigation { allow, refuse, open_outside };

Navigation judge_navigation(std::string_view uri, bool new_window);

}  // namespace velmora::shell
