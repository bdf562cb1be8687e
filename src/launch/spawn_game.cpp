#include "launch/spawn_game.h"

#include <system_error>

#include "launch/command_line.h"
#include "launch/game_log.h"
#include "platform/fs/regular_file.h"
#include "platform/process/child.h"
#include "platform/text/left_out.h"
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

// The end of a log that cannot be read, or is not UTF-8, counts as empty.
fs::FileTail read_log(const stdfs::path& path) {
  auto tail = fs::read_file_tail(path, shown_log_bytes);
  if (!tail) return {};
  // Cut inside a character: the tail starts at the next one.
  const std::size_t cut = tail->before > 0 ? velmora::text::partial_character_bytes(tail->bytes) : 0;
  tail->bytes.erase(0, cut);
  tail->before += cut;
  if (!velmora::text::is_valid_utf8(tail->bytes)) return {};
  return std::move(*tail);
}

std::string shown(fs::FileTail log) {
  if (log.before == 0) return std::move(log.bytes);
  return velmora::text::left_out_line(log.before) + "\n" + log.bytes;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

LaunchError early_exit(const process::ExitStatus& status, const stdfs::path& working_dir) {
  fs::FileTail out = read_log(working_dir / stdout_log_name);
  fs::FileTail err = read_log(working_dir / stderr_log_name);
  const bool use_out = is_blank(err.bytes);
  return LaunchError{LaunchError::Kind::exited_early, {}, status, shown(std::move(use_out ? out : err))};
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
