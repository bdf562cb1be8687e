// The shell's fixed configuration, built into the program.
#pragma once

#include <string_view>

namespace velmora::shell::config {

inline constexpr std::string_view product_name = "Velmora Launcher";
inline constexpr std::string_view version = "0.1.1";
inline constexpr std::string_view description = "Launcher Minecraft (auth Microsoft + profils offline)";
inline constexpr std::string_view identifier = "com.dravo.velmora-launcher";
// The name start-up failures are reported under.
inline constexpr std::string_view shell_name = "webkitgtk";

// The one window.
inline constexpr std::string_view window_label = "main";
inline constexpr std::string_view window_title = "Velmora Launcher";
inline constexpr int window_width = 900;
inline constexpr int window_height = 600;

// The page is served from velmora://app/ out of the embedded table.
inline constexpr std::string_view scheme = "velmora";
inline constexpr std::string_view origin = "velmora://app/";
inline constexpr std::string_view start_url = "velmora://app/index.html";

// Links the page may hand to the system's default handler.
inline constexpr std::string_view allowed_links = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// The updater's key for this build in a release manifest.
inline constexpr std::string_view update_platform = "linux-x86_64";

}  // namespace velmora::shell::config
