/*
 * Resolves the outputs a step declares to files in the libraries folder and compares their SHA-1
 * digests. declared_outputs fills the references and builds the list; outputs_match reads it
 * before a step to decide whether the step can be skipped, and check_outputs reads it afterwards
 * to accept or fail the step. The first check treats a read error as a mismatch, the second
 * reports it.
 */
#include "forge_install/step_outputs.h"

#include <system_error>

#include "forge_install/processors.h"
#include "loaders/maven.h"
#include "platform/crypto/digest.h"
#include "platform/fs/beneath.h"
#include "platform/fs/safe_path.h"
#include "platform/text/utf8.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

bool enclosed(std::string_view text, char open, char close) {
  // The length test keeps a lone "'" from counting as both its opening and closing quote; callers
  // cut size() - 2 characters, which would wrap around at length 1.
  return text.size() >= 2 && text.front() == open && text.back() == close;
}

std::optional<StepOutput> below(const stdfs::path& libraries_dir, std::string relative) {
  // join_inside has the last word on both name forms, so a relative part it refuses yields no
  // output. The digest stays empty here and is filled by declared_outputs.
  auto file = fs::join_inside(libraries_dir, relative);
  if (!file) return std::nullopt;
  return StepOutput{std::move(relative), std::move(*file), {}};
}

// The file's SHA-1, none when nothing is there.
std::expected<std::optional<std::string>, std::error_code> sha1_there(const stdfs::path& file) {
  auto digest = crypto::file_sha1_hex(file);
  if (digest) return std::move(*digest);
  // A missing file is an ordinary answer, not an error. Other failures, such as denied access, are
  // passed on so they are not mistaken for absence.
  if (digest.error() == std::errc::no_such_file_or_directory) return std::nullopt;
  return std::unexpected(digest.error());
}

}  // namespace

std::optional<StepOutput> output_in_libraries(std::string_view name, const stdfs::path& libraries_dir) {
  if (enclosed(name, '[', ']')) {
    auto relative = loaders::maven_path(name.substr(1, name.size() - 2));
    if (!relative) return std::nullopt;
    return below(libraries_dir, std::move(*relative));
  }
  std::string folder = text::path_text(libraries_dir);
  // The slash makes the prefix test stop at a folder boundary. With "/g/libraries", the name
  // "/g/libraries/a.jar" gives "a.jar", while "/g/libraries-old/a.jar" is refused.
  if (!folder.ends_with('/')) folder += '/';
  if (!name.starts_with(folder)) return std::nullopt;
  return below(libraries_dir, std::string(name.substr(folder.size())));
}

std::expected<std::vector<StepOutput>, ForgeInstallError> declared_outputs(const ProcessorEntry& processor,
                                                                           const DataMap& data,
                                                                           const stdfs::path& libraries_dir) {
  std::vector<StepOutput> outputs;
  for (const auto& [name, digest] : processor.outputs) {
    auto output = output_in_libraries(substitute_data_refs(name, data), libraries_dir);
    if (!output)
      return std::unexpected(
          ForgeInstallError::parse("sortie de processor invalide: " + name + " (" + processor.jar + ")"));
    output->sha1 = substitute_data_refs(digest, data);
    // Quotes are stripped after substitution, so those that came from a data value go too: "{SHA}"
    // becomes "'ab12'" and then "ab12".
    if (enclosed(output->sha1, '\'', '\'')) output->sha1 = output->sha1.substr(1, output->sha1.size() - 2);
    outputs.push_back(std::move(*output));
  }
  return outputs;
}

bool outputs_match(std::span<const StepOutput> outputs) {
  for (const StepOutput& output : outputs) {
    auto digest = crypto::file_sha1_hex(output.file);
    // A missing or unreadable file means no match, which makes the step run instead of failing it
    // here.
    if (!digest || !crypto::same_hex(*digest, output.sha1)) return false;
  }
  return !outputs.empty();
}

std::expected<void, ForgeInstallError> check_outputs(std::string_view jar,
                                                     std::span<const StepOutput> outputs,
                                                     const stdfs::path& libraries_dir) {
  std::optional<ForgeInstallError> first;
  // The loop goes on after an error so that later outputs are examined and cleaned up as well; the
  // first error is the one returned.
  for (const StepOutput& output : outputs) {
    auto found = sha1_there(output.file);
    std::optional<ForgeInstallError> error;
    if (!found) {
      // A file that could not be read is reported but left in place, as its digest is unknown.
      error = ForgeInstallError::disk(found.error());
    } else if (!*found || !crypto::same_hex(**found, output.sha1)) {
      // Other bytes go: only the step's own work may stay where the launch looks.
      if (*found)
        if (auto folder = fs::open_folder(libraries_dir))
          (void)fs::remove_file_beneath(*folder, output.relative);
      // `found` still holds the digest read before the removal, so the error can tell wrong bytes
      // from a missing file, for which it is empty.
      error =
          ForgeInstallError::bad_output(std::string(jar), text::path_text(output.file), output.sha1, *found);
    }
    if (error && !first) first = std::move(error);
  }
  if (first) return std::unexpected(std::move(*first));
  return {};
}

}  // namespace velmora::forge_install
