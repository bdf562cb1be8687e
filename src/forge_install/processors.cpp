/*
 * Runs the client-side steps of an installer in list order and stops at the first failure. The
 * run's own values enter the data map first, since output names, digests and arguments are all
 * filled from it. Each step then resolves its declared outputs, is skipped when they already
 * match, and otherwise has its command built, run, logged and judged before its outputs are
 * checked. Errors travel up unchanged as ForgeInstallError.
 */
#include "forge_install/processors.h"

#include "forge_install/folders.h"
#include "forge_install/installer_archive.h"
#include "forge_install/step_outputs.h"
#include "platform/fs/files.h"
#include "platform/process/capture.h"
#include "platform/text/utf8.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view log_separator = "\n--- stderr ---\n";

void replace_all(std::string& text, const std::string& pattern, const std::string& value) {
  for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at)) {
    text.replace(at, pattern.size(), value);
    // Searching resumes after the inserted value, so a value that contains its own pattern is not
    // expanded again and the loop ends. The pattern must not be empty; the caller passes "{" + key
    // + "}", at least two characters.
    at += value.size();
  }
}

// The whole class path made present at once (one job list), then joined in its order.
std::expected<std::string, ForgeInstallError> classpath(const ProcessorRun& run,
                                                        const ProcessorEntry& processor,
                                                        const stdfs::path& jar) {
  std::vector<WantedLibrary> wanted;
  wanted.reserve(processor.classpath.size());
  // Each coordinate is paired with the source the profile lists for it before the whole batch is
  // handed over.
  for (const std::string& coordinate : processor.classpath)
    wanted.push_back({coordinate, find_source(*run.profile_libraries, coordinate)});
  auto paths = ensure_libraries(*run.libraries, wanted);
  if (!paths) return std::unexpected(paths.error());
  // The step's own jar leads, so Java looks there before the class path jars. The ":" separator is
  // the one Java uses on Unix systems.
  std::string joined = text::path_text(jar);
  for (const std::optional<stdfs::path>& path : *paths)
    if (path) joined += ":" + text::path_text(*path);
  return joined;
}

std::expected<void, ForgeInstallError> write_log(const stdfs::path& file, const process::Captured& captured) {
  std::string text = captured.out;
  text += log_separator;
  text += captured.err;
  if (auto written = fs::write_file_atomic(file, text); !written)
    return std::unexpected(ForgeInstallError::disk(written.error()));
  return {};
}

// Builds the command, runs it under the time limit and turns the way it ended into a result. A
// timeout is reported against the jar with no exit code; any other capture failure becomes a disk
// error carrying its cause.
std::expected<void, ForgeInstallError> run_one(const ProcessorRun& run, const ProcessorEntry& processor,
                                               const DataMap& data, const stdfs::path& log) {
  auto command = processor_command(run, processor, data);
  if (!command) return std::unexpected(command.error());
  auto captured = process::run_capture(*command, run.time_limit);
  if (!captured) {
    if (captured.error().kind == process::CaptureError::Kind::timed_out)
      return std::unexpected(ForgeInstallError::step_failed(processor.jar, std::nullopt));
    return std::unexpected(ForgeInstallError::disk(captured.error().cause.text()));
  }
  // The log is written before the exit status is looked at, so a step that exits with an error or
  // dies by a signal still leaves its output. A timeout has returned earlier and leaves none.
  // Failing to write the log fails the step, even after exit 0.
  if (auto written = write_log(log, *captured); !written) return written;
  const process::ExitStatus& status = captured->status;
  // The signal case comes first because status.value then holds the signal number, not an exit
  // code.
  if (status.kind == process::ExitStatus::Kind::signal)
    return std::unexpected(ForgeInstallError::step_killed(processor.jar, status.value));
  if (status.value != 0) return std::unexpected(ForgeInstallError::step_failed(processor.jar, status.value));
  return {};
}

// One step, unless the files it declares are all right already; once it has
// run, they must be.
std::expected<void, ForgeInstallError> run_step(const ProcessorRun& run, const ProcessorEntry& processor,
                                                const DataMap& data, const stdfs::path& log) {
  const stdfs::path& libraries_dir = run.libraries->libraries_dir;
  // Outputs are resolved before anything is fetched or started, so an unusable output name fails
  // the step without running it. The same list serves the check before and the check after.
  auto outputs = declared_outputs(processor, data, libraries_dir);
  if (!outputs) return std::unexpected(outputs.error());
  if (outputs_match(*outputs)) return {};
  if (auto done = run_one(run, processor, data, log); !done) return done;
  return check_outputs(processor.jar, *outputs, libraries_dir);
}

}  // namespace

std::string substitute_data_refs(std::string_view text, const DataMap& data) {
  std::string result(text);
  // Later keys also see text inserted by earlier ones. With A = "{B}", B = "x" and A first in the
  // map, "{A}" becomes "{B}" and then "x"; with B = "{A}" and A = "x", "{B}" becomes "{A}" and
  // stays so, as A has had its turn.
  for (const auto& [key, value] : data) replace_all(result, "{" + key + "}", value);
  return result;
}

// Must come before any substitution that uses the map. Assigning through [] adds a missing key and
// overwrites a present one.
void add_run_values(DataMap& data, const ProcessorRun& run) {
  data["SIDE"] = "client";
  data["MINECRAFT_JAR"] = text::path_text(run.client_jar);
  data["MINECRAFT_VERSION"] = run.game_version;
  data["ROOT"] = text::path_text(run.game_dir);
  data["INSTALLER"] = text::path_text(run.installer_path);
  data["LIBRARY_DIR"] = text::path_text(run.libraries->libraries_dir);
}

std::expected<std::vector<std::string>, ForgeInstallError> processor_arguments(
    const ProcessorRun& run, const ProcessorEntry& processor, const DataMap& data) {
  std::vector<std::string> arguments;
  arguments.reserve(processor.args.size());
  for (const std::string& argument : processor.args) {
    // Data references are filled first because a value may itself be an artifact reference:
    // "{KEY}" can become "[g:a:v]", which is then resolved to a path. The reverse order would
    // leave it in brackets.
    auto resolved =
        resolve_artifact_ref(*run.libraries, substitute_data_refs(argument, data), *run.profile_libraries);
    if (!resolved) return std::unexpected(resolved.error());
    arguments.push_back(std::move(*resolved));
  }
  return arguments;
}

std::expected<std::vector<std::string>, ForgeInstallError> processor_command(const ProcessorRun& run,
                                                                             const ProcessorEntry& processor,
                                                                             const DataMap& data) {
  // The jar has to be on disk before read_main_class can open it below. Any failure on the way
  // returns before a command exists, though libraries made present by then stay.
  auto jar =
      ensure_library(*run.libraries, processor.jar, find_source(*run.profile_libraries, processor.jar));
  if (!jar) return std::unexpected(jar.error());
  // Two layers are tested: the outer result holds a fetch error, the inner optional is empty when
  // the coordinate gives no library path.
  if (!*jar)
    return std::unexpected(ForgeInstallError::parse("coordonnée de processor invalide: " + processor.jar));
  auto joined = classpath(run, processor, **jar);
  if (!joined) return std::unexpected(joined.error());
  auto main_class = read_main_class(**jar);
  if (!main_class) return std::unexpected(main_class.error());
  auto arguments = processor_arguments(run, processor, data);
  if (!arguments) return std::unexpected(arguments.error());

  std::vector<std::string> command{text::path_text(run.java), "-cp", std::move(*joined),
                                   std::move(*main_class)};
  // Arguments are appended as separate elements, so one that contains spaces still reaches the
  // program as one argument.
  command.insert(command.end(), std::make_move_iterator(arguments->begin()),
                 std::make_move_iterator(arguments->end()));
  return command;
}

std::expected<void, ForgeInstallError> run_install_processors(const ProcessorRun& run,
                                                              const std::vector<ProcessorEntry>& processors,
                                                              DataMap data) {
  // `data` is this function's own copy, so the caller's map does not gain the run's values.
  add_run_values(data, run);
  const stdfs::path log_dir = run.work_dir / "processors";
  if (auto made = make_folders(log_dir); !made) return made;

  const std::size_t count = processors.size();
  for (std::size_t at = 0; at < count; ++at) {
    const ProcessorEntry& processor = processors[at];
    // Skipped processors still use up their position. With three processors and the second
    // server-only, the progress reads 1/3 then 3/3, and the logs are processor-0.log and
    // processor-2.log.
    if (!processor.runs_on_client()) continue;
    progress::emit(run.window, "Étape d'installation du modloader " + std::to_string(at + 1) + "/" +
                                   std::to_string(count) + "...");
    const stdfs::path log = log_dir / ("processor-" + std::to_string(at) + ".log");
    if (auto done = run_step(run, processor, data, log); !done) return done;
  }
  return {};
}

}  // namespace velmora::forge_install
