// What a loader install hands the launch besides the version's own values.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::loaders {

struct LoaderLaunchInfo {
  std::string main_class;                                   // started instead of the version's
  std::vector<std::filesystem::path> extra_classpath = {};  // appended; repeats are dropped by the launch
  std::vector<std::string> extra_jvm_args = {};             // may hold "${key}" placeholders
  std::vector<std::string> extra_game_args = {};            // may hold "${key}" placeholders
};

}  // namespace velmora::loaders
