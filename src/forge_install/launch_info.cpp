/*
 * Turns a loader's version JSON or a legacy install profile into the classpath, arguments and main
 * class of the launch. read_loader_version_json and installed_version_json_info share the parsing
 * and the final assembly and differ in their library paths: the first gets them from
 * ensure_libraries, the second works them out from the library names. legacy_launch_info fills the
 * same structure from a profile, with a fixed main class. Argument lists are filled in by
 * resolve_runtime_args, while an old single argument line goes through legacy_extra_game_args,
 * which drops the pairs the launch supplies itself.
 */
#include "forge_install/launch_info.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/fs/regular_file.h"
#include "platform/text/utf8.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

// The values the launch fills itself: a loader's pair naming one is a repeat.
constexpr std::array<std::string_view, 11> launch_values{
    "${auth_player_name}",  "${version_name}", "${game_directory}",    "${assets_root}",
    "${assets_index_name}", "${auth_uuid}",    "${auth_access_token}", "${user_type}",
    "${version_type}",      "${game_assets}",  "${auth_session}"};

// The Unicode White_Space property.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Splits on runs of white space, with no quoting: a value cannot contain a space. Empty words are
// never produced, so an empty or blank line gives an empty list.
std::vector<std::string> tokens(std::string_view line) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t start = at;
    // Moves `at` past the character, so the bytes from `start` to `at` are exactly that character
    // and are copied unchanged.
    const std::uint32_t c = text::next_code_point(line, at);
    if (is_white_space(c)) {
      if (!current.empty()) out.push_back(std::move(current));
      // Needed after the move, which leaves the string in an unspecified state.
      current.clear();
    } else {
      current.append(line.substr(start, at - start));
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// A value is either one string or a list; a list adds one argument per element, in order, and an
// empty list adds none.
void append_filled(std::vector<std::string>& out, const StringOrList& value,
                   const loaders::Placeholders& values) {
  if (const auto* single = std::get_if<std::string>(&value)) {
    out.push_back(loaders::substitute_placeholders(*single, values));
    return;
  }
  for (const std::string& text : std::get<std::vector<std::string>>(value))
    out.push_back(loaders::substitute_placeholders(text, values));
}

std::expected<RuntimeVersionJson, ForgeInstallError> read_version_json(const stdfs::path& file) {
  auto bytes = fs::read_document_file(file);
  if (!bytes) return std::unexpected(ForgeInstallError::disk(bytes.error()));
  // Checked before parsing, and reported as a disk error like a failed read, whereas JSON that
  // does not parse is a parse error.
  if (!text::is_valid_utf8(*bytes))
    return std::unexpected(ForgeInstallError::disk(std::make_error_code(std::errc::illegal_byte_sequence)));
  auto parsed = parse_runtime_version_json(*bytes);
  if (!parsed)
    return std::unexpected(ForgeInstallError::parse("version-json invalide: " + parsed.error().text()));
  return std::move(*parsed);
}

// The launch information of a version JSON whose libraries lie at `paths`
// (one per listed library, in order; none for a name that is no coordinate).
loaders::LoaderLaunchInfo version_json_launch_info(RuntimeVersionJson document,
                                                   std::vector<std::optional<stdfs::path>> paths,
                                                   const stdfs::path& libraries_dir) {
  loaders::LoaderLaunchInfo info;
  for (std::optional<stdfs::path>& path : paths)
    if (path) info.extra_classpath.push_back(std::move(*path));

  // Just these two names are given values here; the ":" joins classpath entries as on Unix
  // systems.
  const loaders::Placeholders values{{"library_directory", text::path_text(libraries_dir)},
                                     {"classpath_separator", ":"}};
  const ModernArguments& arguments = document.arguments;
  info.extra_jvm_args = resolve_runtime_args(arguments.jvm, values);
  // The argument lists win as soon as either is filled: a document with JVM arguments and no game
  // arguments gets no extra game arguments, even if it also has the old single line. That line
  // counts only when both lists are empty.
  if (!arguments.game.empty() || !arguments.jvm.empty())
    info.extra_game_args = resolve_runtime_args(arguments.game, values);
  else if (document.minecraft_arguments)
    info.extra_game_args = legacy_extra_game_args(*document.minecraft_arguments);
  info.main_class = std::move(document.main_class);
  return info;
}

}  // namespace

std::vector<std::string> resolve_runtime_args(const std::vector<ArgumentEntry>& entries,
                                              const loaders::Placeholders& values) {
  std::vector<std::string> out;
  for (const ArgumentEntry& entry : entries) {
    if (const auto* plain = std::get_if<std::string>(&entry)) {
      out.push_back(loaders::substitute_placeholders(*plain, values));
      continue;
    }
    const auto& conditional = std::get<ConditionalArgument>(entry);
    // Rules that refuse drop the whole entry, with all of its values.
    if (versions::rules_allow(conditional.rules)) append_filled(out, conditional.value, values);
  }
  return out;
}

// Keeps the "--key value" pairs that the launch does not fill itself. "--username
// ${auth_player_name} --tweakClass a.B" gives "--tweakClass", "a.B": the first pair is dropped for
// its value, and the second stays.
std::vector<std::string> legacy_extra_game_args(std::string_view line) {
  const std::vector<std::string> words = tokens(line);
  std::vector<std::string> out;
  for (std::size_t at = 0; at < words.size();) {
    // A word that is no key, or a key at the very end with no value after it, is passed over
    // alone. The second test also keeps the read of words[at + 1] in range.
    if (!words[at].starts_with("--") || at + 1 == words.size()) {
      ++at;
      continue;
    }
    const std::string& key = words[at];
    const std::string& value = words[at + 1];
    at += 2;
    // The value decides, not the key, so a loader's own literal value is kept even under a key the
    // launch uses too.
    if (std::find(launch_values.begin(), launch_values.end(), value) != launch_values.end()) continue;
    out.push_back(key);
    // This placeholder is not among launch_values, so the pair survives and gets an empty JSON
    // object as its value.
    out.push_back(value == "${user_properties}" ? "{}" : value);
  }
  return out;
}

std::optional<std::string> windows_natives_classifier(const std::map<std::string, std::string>& natives) {
  return natives_classifier(natives, "windows");
}

std::optional<std::string> natives_classifier(const std::map<std::string, std::string>& natives,
                                              std::string_view os_name) {
  const auto found = natives.find(std::string(os_name));
  // No entry for the system means the library has no natives there, which is not an error.
  if (found == natives.end()) return std::nullopt;
  std::string classifier = found->second;
  const std::string arch = "${arch}";
  // The search resumes two characters on, past the "64" just written. "natives-windows-${arch}"
  // becomes "natives-windows-64", and a classifier without the placeholder is returned as it
  // stands.
  for (std::size_t at = classifier.find(arch); at != std::string::npos; at = classifier.find(arch, at + 2))
    classifier.replace(at, arch.size(), "64");
  return classifier;
}

std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> read_loader_version_json(
    const LibraryContext& context, const stdfs::path& version_json) {
  auto document = read_version_json(version_json);
  if (!document) return std::unexpected(document.error());

  // Built in the document's order, which becomes the order of the classpath.
  std::vector<WantedLibrary> wanted;
  for (const ForgeLibrary& library : document->libraries)
    wanted.push_back({library.name, source_of(library)});
  auto paths = ensure_libraries(context, wanted);
  if (!paths) return std::unexpected(paths.error());
  return version_json_launch_info(std::move(*document), std::move(*paths), context.libraries_dir);
}

std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> installed_version_json_info(
    const stdfs::path& libraries_dir, const stdfs::path& version_json) {
  auto document = read_version_json(version_json);
  if (!document) return std::unexpected(document.error());
  std::vector<std::optional<stdfs::path>> paths;
  // A name that is no coordinate still adds an empty slot, and version_json_launch_info leaves it
  // out of the classpath.
  for (const ForgeLibrary& library : document->libraries)
    paths.push_back(library_file(libraries_dir, library.name));
  return version_json_launch_info(std::move(*document), std::move(paths), libraries_dir);
}

std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> legacy_launch_info(
    const LegacyInstallProfile& profile, const stdfs::path& libraries_dir) {
  const std::string& universal = profile.install.path;
  auto universal_jar = library_file(libraries_dir, universal);
  // The universal jar is required, so a bad coordinate fails the whole call; a listed library with
  // one is merely skipped below.
  if (!universal_jar)
    return std::unexpected(ForgeInstallError::parse("coordonnée maven invalide: " + universal));

  loaders::LoaderLaunchInfo info;
  info.main_class = "net.minecraft.launchwrapper.Launch";
  // Goes in before the libraries, so its classes are found first when a library holds the same
  // ones.
  info.extra_classpath.push_back(std::move(*universal_jar));
  for (const LegacyLibrary& library : profile.version_info.libraries) {
    // Libraries that carry natives are kept off the classpath, as are those not meant for the
    // client.
    if (!library.for_client() || library.natives) continue;
    if (auto path = library_file(libraries_dir, library.name))
      info.extra_classpath.push_back(std::move(*path));
  }
  info.extra_game_args = legacy_extra_game_args(profile.version_info.minecraft_arguments);
  return info;
}

}  // namespace velmora::forge_install
