// Runs a program for a test: argv only (no shell), standard input from
// /dev/null, both outputs captured, waits for the end.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `environment`: the whole environment of the child when given, else ours.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::optional<std::map<std::string, std::string>>& environment = std::nullopt,
                          const std::filesystem::path& working_dir = {});

// Our environment without the named variables, with `set` added.
std::map<std::string, std::string> environment_without(const std::vector<std::string>& removed,
                                                       const std::map<std::string, std::string>& set = {});

}  // namespace velmora::test
