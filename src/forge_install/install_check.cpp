/*
 * Lists the files the client steps of a modern profile should leave behind, and checks lists of
 * files for presence. step_output_files resolves names against the profile without touching the
 * files themselves; first_missing does the looking, and all_present is its negation.
 */
#include "forge_install/install_check.h"

#include <algorithm>
#include <set>
#include <string>

#include "forge_install/data_map.h"
#include "forge_install/processors.h"
#include "forge_install/step_outputs.h"
#include "platform/fs/presence.h"

namespace velmora::forge_install {

namespace stdfs = std::filesystem;

std::vector<stdfs::path> step_output_files(const ModernInstallProfile& profile,
                                           const stdfs::path& libraries_dir) {
  DataMap data;  // the profile's own values: an artifact reference stays one
  for (const auto& [key, entry] : profile.data) data[key] = entry.client;

  std::vector<stdfs::path> files;
  const auto add = [&](const std::string& named) {
    // No result means the name does not resolve to a file in the libraries folder, and it is
    // skipped. The linear search removes duplicates while keeping the order first named, which a
    // set would lose.
    auto output = output_in_libraries(substitute_data_refs(named, data), libraries_dir);
    if (output && std::find(files.begin(), files.end(), output->file) == files.end())
      files.push_back(std::move(output->file));
  };
  for (const ProcessorEntry& processor : profile.processors) {
    if (!processor.runs_on_client()) continue;
    for (const auto& [output, digest] : processor.outputs) add(output);
  }
  if (const auto patched = profile.data.find("PATCHED"); patched != profile.data.end())
    add(patched->second.client);
  return files;
}

std::optional<stdfs::path> first_missing(std::span<const stdfs::path> files) {
  // Paths already looked at; a repeated path fails the insert and costs no second look at the
  // disk.
  std::set<stdfs::path> seen;
  for (const stdfs::path& file : files)
    if (seen.insert(file).second && !fs::is_present(file.c_str())) return file;
  return std::nullopt;
}

// An empty list counts as present, since nothing in it can be missing.
bool all_present(std::span<const stdfs::path> files) { return !first_missing(files); }

}  // namespace velmora::forge_install
