#include "forge_install/install_check.h"

#include <algorithm>
#include <set>
#include <string>

#include "forge_install/data_map.h"
#include "forge_install/libraries.h"
#include "forge_install/processors.h"
#include "platform/fs/presence.h"

namespace velmora::forge_install {

namespace stdfs = std::filesystem;

std::vector<stdfs::path> step_output_files(const ModernInstallProfile& profile,
                                           const stdfs::path& libraries_dir) {
  DataMap data;
  for (const auto& [key, entry] : profile.data) data[key] = entry.client;
  std::set<std::string_view> inputs;
  for (const ForgeLibrary& library : profile.libraries) inputs.insert(library.name);

  std::vector<stdfs::path> files;
  const auto add = [&](const std::string& named) {
    const std::string value = substitute_data_refs(named, data);
    if (value.size() < 2 || value.front() != '[' || value.back() != ']') return;
    const std::string_view coordinate = std::string_view(value).substr(1, value.size() - 2);
    if (inputs.contains(coordinate)) return;
    auto file = library_file(libraries_dir, coordinate);
    if (file && std::find(files.begin(), files.end(), *file) == files.end())
      files.push_back(std::move(*file));
  };
  for (const ProcessorEntry& processor : profile.processors) {
    if (!processor.runs_on_client()) continue;
    for (const std::string& argument : processor.args) add(argument);
    for (const auto& [output, digest] : processor.outputs) add(output);
  }
  return files;
}

bool all_present(std::span<const stdfs::path> files) {
  std::set<stdfs::path> seen;
  for (const stdfs::path& file : files)
    if (seen.insert(file).second && !fs::is_present(file.c_str())) return false;
  return true;
}

}  // namespace velmora::forge_install
