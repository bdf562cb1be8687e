// Choosing the installed Java runtime that a game version needs.
//
// Candidates, in probe order: the program "java" on PATH, then "bin/java" of
// every entry of every installation root (roots in order, entries in the order
// the folder lists them). The first candidate of exactly the required major
// version wins; else the smallest newer version, earliest on a tie; an older
// version never does. When "java" on PATH is the exact version, no root is
// looked at. So a choice of another major version means that no runtime of the
// exact one was found.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "java/error.h"
#include "java/version_probe.h"
#include "platform/services/services.h"

namespace velmora::java {

struct JavaSearch {
  std::string program = "java";              // looked up on PATH
  std::vector<std::filesystem::path> roots;  // installation roots
  std::chrono::milliseconds probe_limit = default_probe_limit;

  // The program and the roots of the settings ("java_roots").
  static JavaSearch from(const services::Services& services);
};

// The chosen runtime: the program name itself when "java" on PATH fits, else
// the full path root/entry/bin/java; and the major version it answered.
struct JavaRuntime {
  std::filesystem::path path;
  std::uint32_t major = 0;
};

// Each distinct real file is probed once, however many names lead to it.
// Blocks while the probes run.
std::expected<JavaRuntime, JavaNotFound> find_java(std::uint32_t required, const JavaSearch& search);

}  // namespace velmora::java
