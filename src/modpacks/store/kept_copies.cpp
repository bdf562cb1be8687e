/*
 * Gathers the folder paths named by the damaged store copies in the config folder.
 * read_kept_copies picks the copies by name and passes each text through recorded_mods_dirs. The
 * result is all or nothing: one copy that cannot be read drops the paths found so far and leaves
 * only the `unreadable` flag.
 */
#include "modpacks/store/kept_copies.h"

#include <system_error>

#include "modpacks/store/store.h"
#include "platform/fs/beneath.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_entries.h"
#include "platform/fs/store_file.h"
#include "platform/json/json.h"

namespace velmora::modpacks {
namespace {

// The record's "mods_dir" members that are texts (a repeated key counts each time).
void add_mods_dirs(const json::Node& record, std::vector<std::string>& found) {
  if (record.kind != json::Kind::object) return;
  for (const json::Member& member : record.members())
    if (member.key == "mods_dir" && member.value.kind == json::Kind::string)
      found.emplace_back(member.value.string());
}

}  // namespace

std::optional<std::vector<std::string>> recorded_mods_dirs(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return std::nullopt;
  std::vector<std::string> found;
  // A document such as "[]" is readable and names no folder, which differs from the none given for
  // broken text.
  if (document->kind != json::Kind::object) return found;
  for (const json::Member& member : document->members()) {
    if (member.key != "modpacks" || member.value.kind != json::Kind::array) continue;
    for (const json::Node& record : member.value.items()) add_mods_dirs(record, found);
  }
  return found;
}

KeptCopies read_kept_copies(const std::filesystem::path& config_dir) {
  KeptCopies kept;
  auto folder = fs::open_folder(config_dir);
  if (!folder) {
    // Without a config folder there are certainly no copies, so only other errors count as
    // unknown.
    kept.unreadable = folder.error() != std::errc::no_such_file_or_directory;
    return kept;
  }
  auto names = fs::names_in(*folder);
  if (!names) return KeptCopies{true, {}};
  for (const std::string& name : *names) {
    if (!fs::is_invalid_copy_name(name, modpacks_file_name)) continue;
    // One that memory cannot hold is unknown too (store_file.h).
    auto read = fs::read_store(config_dir / name, recorded_mods_dirs);
    // A partial list would pass for a complete one.
    if (!read.record) return KeptCopies{true, {}};
    kept.mods_dirs.insert(kept.mods_dirs.end(), read.record->begin(), read.record->end());
  }
  return kept;
}

}  // namespace velmora::modpacks
