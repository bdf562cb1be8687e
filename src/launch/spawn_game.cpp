#include "launch/spawn_game.h"

#include <system_error>

#include "launch/command_line.h"
#include "launch/game_log.h"
#include "platform/fs/files.h"
#include "platform/process/child.h"
#include "platform/text/utf8.h"

namespace velmora::launch {

namespace {

namespace stdfs = std::filesystem;

std::unexpected<LaunchError> spawn_failure(const process::Error& error) {
  return std::unexpected(LaunchError{LaunchError::Kind::spawn, error.text(), {}, {}});
}

std::expected<void, process::Error> make_folder(const stdfs::path& folder) {
  std::error_code error;
  stdfs::create_directories(folder, error);
  if (error) return std::unexpected(process::Error{error});
  return {};
}

// A log that cannot be read, or is not UTF-8, counts as empty.
std::string read_log(const stdfs::path& path) {
  auto text = fs::read_file(path);
  if (!text || !velmora::text::is_valid_utf8(*text)) return {};
  return std::move(*text);
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

LaunchError early_exit(const process::ExitStatus& status, const stdfs::path& working_dir) {
  const std::string out = read_log(working_dir / stdout_log_name);
  std::string err = read_log(working_dir / stderr_log_name);
  return LaunchError{LaunchError::Kind::exited_early, {}, status, is_blank(err) ? out : std::move(err)};
}

}  // namespace

std::expected<void, LaunchError> spawn_game(const LaunchParams& params, const WatchOptions& options) {
  if (auto made = make_folder(params.game_dir); !made) return spawn_failure(made.error());
  if (auto made = make_folder(params.working_dir); !made) return spawn_failure(made.error());

  std::vector<std::string> argv{params.java_path.string()};
  for (std::string& arg : game_arguments(params)) argv.push_back(std::move(arg));
  auto child = process::start(argv, {params.working_dir});
  if (!child) return spawn_failure(child.error());

  LogCopies copies;
  copies.start(child->take_stdout(), open_log(params.working_dir / stdout_log_name));
  copies.start(child->take_stderr(), open_log(params.working_dir / stderr_log_name));

  const auto status = child->wait_for(options.watch);
  if (!status) return {};  // still running: launched
  // The game has ended, so its streams close with it and the copies finish
  // soon: its logs are whole before anyone is told. `settle` bounds the wait
  // when a helper of the game keeps the streams open.
  copies.wait_finished(options.settle);
  if (status->success()) return {};
  return std::unexpected(early_exit(*status, params.working_dir));
}

}  // namespace velmora::launch
