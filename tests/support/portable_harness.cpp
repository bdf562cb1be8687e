/*
 * Copies the harness into a temporary folder and spawns it there as a process of its own. The
 * constructor lays out the folder, start() builds the arguments and the environment and sends both
 * outputs to files, and run() waits for the process before it reads those files back. Each start
 * truncates the same two files, so runs of one object must not overlap when their output matters.
 */
#include "support/portable_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::test {

namespace {

// The pointers lead into `texts`, which must therefore outlive the result and stay unchanged; the
// null ends the list, as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

PortableHarness::PortableHarness(const std::filesystem::path& invoke_binary)
    : binary_(dir_ / "velmora-invoke") {
  std::filesystem::copy_file(invoke_binary, binary_);
  write_text(dir_ / ".portable", "");
}

pid_t PortableHarness::start(std::vector<std::string> args) const {
  std::vector<std::string> env{"HOME=" + (dir_ / "home").string(),
                               "XDG_DATA_HOME=" + (dir_ / "user-data").string(),
                               "XDG_CONFIG_HOME=" + (dir_ / "user-config").string()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Dropped so that no inherited folder stands beside the ones set above.
    if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) env.push_back(text);
  }
  args.insert(args.begin(), binary_.string());
  auto argv = pointers(args);
  auto envp = pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  if (posix_spawn(&pid, binary_.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

HarnessRun PortableHarness::run(std::vector<std::string> args) const {
  HarnessRun result;
  if (const pid_t pid = start(std::move(args)); pid > 0) {
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peak_memory_kb = usage.ru_maxrss;
  }
  result.out = read_text(out_path());
  result.err = read_text(err_path());
  return result;
}

}  // namespace velmora::test
