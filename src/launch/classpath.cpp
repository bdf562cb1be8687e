/*
 * Edits the game's classpath in place, merging in a loader's entries and dropping repeated paths.
 * Both operations compare the text made by comparable, which works on the path alone: the disk is
 * not consulted and links are not resolved. add_loader_classpath matches entries by the
 * version-free key of library_key, dedupe_classpath by the whole path.
 */
#include "launch/classpath.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora::launch {

namespace {

// The path's components without empty or "." steps (the leading "." of a
// relative path kept).
std::string comparable(const std::filesystem::path& path) {
  // "./a/./b/" becomes "./a/b", which stays distinct from "a/b"; ".." steps are kept as they are.
  std::string key = path.has_root_directory() ? "/" : "";
  bool first = key.empty();
  for (const std::filesystem::path& part : path.relative_path()) {
    const std::string& name = part.native();
    if (name.empty() || (name == "." && !first)) continue;
    if (!key.empty() && key.back() != '/') key += '/';
    key += name;
    first = false;
  }
  return key;
}

// "group:artifact:classifier" of a library jar at its Maven place below
// `libraries` (".../group/path/artifact/version/artifact-version[-classifier].ext"),
// or none for anything else.
std::optional<std::string> library_key(const std::filesystem::path& entry, const std::string& libraries) {
  const std::string path = comparable(entry);
  // The separator check keeps "/g/libraries2/x.jar" from passing as an entry below "/g/libraries".
  if (libraries.empty() || path.size() <= libraries.size() + 1 ||
      path.compare(0, libraries.size(), libraries) != 0 || path[libraries.size()] != '/')
    return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : std::filesystem::path(path.substr(libraries.size() + 1)))
    parts.push_back(part.native());
  if (parts.size() < 4 || std::find(parts.begin(), parts.end(), "..") != parts.end()) return std::nullopt;
  const std::string& file = parts[parts.size() - 1];
  const std::string& version = parts[parts.size() - 2];
  const std::string& artifact = parts[parts.size() - 3];
  // With ".../asm/9.6/asm-9.6-natives.jar" the stem is "asm-9.6" and what remains before the
  // extension is "-natives". A file "asm-9.61.jar" in that folder leaves "1", which has no dash
  // and is refused below.
  const std::string stem = artifact + "-" + version;
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot < stem.size() || file.compare(0, stem.size(), stem) != 0)
    return std::nullopt;
  std::string_view classifier = std::string_view(file).substr(stem.size(), dot - stem.size());
  if (!classifier.empty() && classifier.front() != '-') return std::nullopt;
  if (!classifier.empty()) classifier.remove_prefix(1);
  std::string key;
  // The last three parts are artifact, version and file, so the rest is the group; leaving the
  // version out of the key is what lets two versions match.
  for (std::size_t i = 0; i + 3 < parts.size(); ++i) key += (i == 0 ? "" : ".") + parts[i];
  return key + ":" + artifact + ":" + std::string(classifier);
}

}  // namespace

void add_loader_classpath(std::vector<std::filesystem::path>& classpath,
                          std::vector<std::filesystem::path> loader_entries,
                          const std::filesystem::path& libraries_dir) {
  const std::string libraries = comparable(libraries_dir);
  for (std::filesystem::path& entry : loader_entries) {
    const auto key = library_key(entry, libraries);
    const auto same_library = [&](const std::filesystem::path& game) {
      // Without the test of key, two entries that both have no key would compare equal and replace
      // each other.
      return key && library_key(game, libraries) == key;
    };
    // Loader entries added earlier are searched too, so of two with the same key the later one
    // wins.
    const auto first = std::find_if(classpath.begin(), classpath.end(), same_library);
    if (first == classpath.end()) {
      classpath.push_back(std::move(entry));
      continue;
    }
    *first = std::move(entry);
    // Starts after first, because the entry just placed there has the same key and would be
    // removed as well.
    classpath.erase(std::remove_if(std::next(first), classpath.end(), same_library), classpath.end());
  }
}

void dedupe_classpath(std::vector<std::filesystem::path>& classpath) {
  std::set<std::string> seen;
  std::erase_if(classpath,
                [&](const std::filesystem::path& entry) { return !seen.insert(comparable(entry)).second; });
}

}  // namespace velmora::launch
