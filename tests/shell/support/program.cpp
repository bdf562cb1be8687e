/*
 * Starts a child process with posix_spawnp, waits for it and returns its exit code and output.
 * Both outputs go to files in a temporary folder that are read after the child has ended, so a
 * child that writes a lot cannot block on a full pipe. A child environment built by
 * environment_without can be passed in.
 */
#include "program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "support/temp_dir.h"

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace velmora::test {

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::optional<std::map<std::string, std::string>>& environment,
                          const std::filesystem::path& working_dir) {
  TempDir outputs;
  const std::string out_path = (outputs / "out").string(), err_path = (outputs / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

  // argv needs at least the program name, which is looked up in PATH when it has no slash. The
  // arrays end with a null pointer, as exec requires.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_texts;
  std::vector<char*> env;
  if (environment) {
    for (const auto& [name, value] : *environment) env_texts.push_back(name + "=" + value);
    // Pointers are taken only once env_texts is complete, because a growing vector would move its
    // strings and leave them dangling.
    for (auto& text : env_texts) env.push_back(text.data());
    env.push_back(nullptr);
  }
  pid_t pid = 0;
  int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment ? env.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so EINTR means trying again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProgramResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

std::map<std::string, std::string> environment_without(const std::vector<std::string>& removed,
                                                       const std::map<std::string, std::string>& set) {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    std::string name = text.substr(0, equals);
    if (std::find(removed.begin(), removed.end(), name) != removed.end()) continue;
    environment[name] = text.substr(equals + 1);
  }
  // Applied last, so a name in both removed and set ends with the value from set.
  for (const auto& [name, value] : set) environment[name] = value;
  return environment;
}

}  // namespace velmora::test
