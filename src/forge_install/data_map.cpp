/*
 * Turns the profile's data items into plain strings that the install steps can use.
 * prepare_data_map walks the items in key order and resolve_value picks a form for each, going to
 * the library code for a coordinate and to extract_entry for a file packed in the installer. Files
 * extracted before a failure stay on disk and are reused by a later run.
 */
#include "forge_install/data_map.h"

#include <algorithm>
#include <system_error>

#include "forge_install/folders.h"
#include "platform/text/utf8.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

bool bracketed(const std::string& value) {
  return !value.empty() && value.front() == '[' && value.back() == ']';
}

// A lone quote is both the first and the last character, so the size test is needed: without it,
// the length size - 2 in resolve_value would wrap around.
bool quoted(const std::string& value) {
  return value.size() >= 2 && value.front() == '\'' && value.back() == '\'';
}

// "data/client.lzma" -> "data_client.lzma": one flat file per entry, so no
// entry name can reach outside the extracted folder.
std::string flat_name(std::string entry) {
  std::replace(entry.begin(), entry.end(), '/', '_');
  std::replace(entry.begin(), entry.end(), '\\', '_');
  return entry;
}

std::expected<std::string, ForgeInstallError> extract_entry(const LibraryContext& context,
                                                            const stdfs::path& extracted_dir,
                                                            const std::string& entry) {
  const std::string name = flat_name(entry);
  // These three names survive the flattening but denote no file: joined to the folder, they would
  // give the folder itself or its parent. A value of just "/" arrives here as an empty entry.
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(ForgeInstallError::parse("nom de fichier invalide: \"" + entry + "\""));
  const stdfs::path target = extracted_dir / name;
  std::error_code error;
  // A file from an earlier run is used without opening the archive, so a missing installer is an
  // error only when something must be extracted.
  if (stdfs::exists(target, error)) return text::path_text(target);
  if (!context.installer) return std::unexpected(ForgeInstallError::missing_entry(entry));
  if (auto extracted = context.installer->extract(entry, target); !extracted)
    return std::unexpected(extracted.error());
  return text::path_text(target);
}

std::expected<std::string, ForgeInstallError> resolve_value(const LibraryContext& context,
                                                            const stdfs::path& extracted_dir,
                                                            const std::string& value,
                                                            const std::vector<ForgeLibrary>& libraries) {
  if (bracketed(value)) return resolve_artifact_ref(context, value, libraries);
  if (value.starts_with('/')) return extract_entry(context, extracted_dir, value.substr(1));
  // For example, the five characters 'abc' give the three characters abc, and two quotes alone
  // give an empty string.
  if (quoted(value)) return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::expected<DataMap, ForgeInstallError> prepare_data_map(const LibraryContext& context,
                                                           const stdfs::path& extracted_dir,
                                                           const std::map<std::string, DataEntry>& data,
                                                           const std::vector<ForgeLibrary>& libraries) {
  if (auto made = make_folders(extracted_dir); !made) return std::unexpected(made.error());
  DataMap map;
  for (const auto& [key, entry] : data) {
    auto value = resolve_value(context, extracted_dir, entry.client, libraries);
    if (!value) return std::unexpected(value.error());
    map[key] = std::move(*value);
  }
  return map;
}

}  // namespace velmora::forge_install
