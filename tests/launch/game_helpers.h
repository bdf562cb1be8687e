// Helpers shared by the launch tests: the fake game and waiting on files.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/progress_recorder.h"
#include "support/temp_dir.h"

namespace velmora::test {

inline const std::filesystem::path fake_game_jar = VELMORA_FAKE_GAME_JAR;
inline const std::filesystem::path fake_loader_jar = VELMORA_FAKE_LOADER_JAR;
inline const std::filesystem::path real_java = VELMORA_JAVA;

// Waits until `ready` holds, for at most a minute (a safety net, not a speed
// requirement); returns whether it came true.
inline bool eventually(const std::function<bool()>& ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline bool file_contains(const std::filesystem::path& path, const std::string& text) {
  return read_text(path).find(text) != std::string::npos;
}

// What follows `prefix` on each line of `log` that begins with it, in order.
inline std::vector<std::string> printed_lines(const std::filesystem::path& log, std::string_view prefix) {
  std::vector<std::string> lines;
  const std::string text = read_text(log);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
    begin = end + 1;
  }
  return lines;
}

// The "arg=" lines the fake game printed, in order.
inline std::vector<std::string> printed_arguments(const std::filesystem::path& log) {
  return printed_lines(log, "arg=");
}

// The lines "fd=N TARGET" the fake game printed (with "fds=true"), as N -> TARGET.
inline std::map<std::string, std::string> printed_descriptors(const std::filesystem::path& log) {
  std::map<std::string, std::string> out;
  std::istringstream lines(read_text(log));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("fd=")) continue;
    const std::size_t space = line.find(' ');
    out[line.substr(3, space - 3)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return out;
}

}  // namespace velmora::test
