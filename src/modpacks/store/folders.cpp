#include "modpacks/store/folders.h"

#include <system_error>

#include "modpacks/store/store.h"
#include "platform/fs/beneath.h"

namespace velmora::modpacks {
namespace {

// `folder` below `root`, as written; none when it is `root` itself or elsewhere.
std::optional<std::string> steps_below(const std::filesystem::path& folder,
                                       const std::filesystem::path& root) {
  const std::filesystem::path inside = folder.lexically_relative(root);
  if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
  return inside.generic_string();
}

// The steps as written, or, for a record reaching the same folders by another
// spelling (a data folder behind a link), after resolving the links above the
// folder itself.
std::optional<std::string> written_steps(const std::filesystem::path& mods_dir,
                                         const std::filesystem::path& root) {
  if (mods_dir.native().find('\0') != std::string::npos) return std::nullopt;
  std::filesystem::path folder = mods_dir.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // a final "/"
  if (!folder.is_absolute() || !folder.has_filename()) return std::nullopt;
  if (auto steps = steps_below(folder, root.lexically_normal())) return steps;
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::canonical(folder.parent_path(), error);
  if (error) return std::nullopt;
  const std::filesystem::path real_root = std::filesystem::canonical(root, error);
  if (error) return std::nullopt;
  return steps_below(parent / folder.filename(), real_root);
}

// A step that is a link or no folder, or a name that is not safe, is the
// record's fault; anything else is the disk's.
bool is_refusal(const std::error_code& error) {
  return error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory ||
         error == std::errc::invalid_argument;
}

std::optional<fs::Fd> open_own_folder(const std::filesystem::path& mods_dir,
                                      const std::filesystem::path& data_dir) {
  auto folder = open_own_modpack_folder(mods_dir, data_dir);
  if (!folder) return std::nullopt;
  return std::move(*folder);
}

}  // namespace

std::expected<fs::Fd, OwnFolderFailure> open_own_modpack_folder(const std::filesystem::path& mods_dir,
                                                                const std::filesystem::path& data_dir) {
  const std::filesystem::path root_path = modpacks_dir(data_dir);
  auto steps = written_steps(mods_dir, root_path);
  if (!steps) return std::unexpected(OwnFolderFailure{true, {}});
  auto root = fs::open_folder(root_path);
  if (!root) return std::unexpected(OwnFolderFailure{false, root.error()});
  auto folder = fs::open_folder_beneath(*root, *steps);
  if (!folder) return std::unexpected(OwnFolderFailure{is_refusal(folder.error()), folder.error()});
  return std::move(*folder);
}

std::string foreign_modpack_folder_cause(std::string_view mods_dir, std::string_view modpacks) {
  return "le dossier du modpack \"" + std::string(mods_dir) + "\" n'est pas dans le dossier des modpacks \"" +
         std::string(modpacks) + "\"";
}

std::optional<std::string> own_modpack_steps(const std::filesystem::path& mods_dir,
                                             const std::filesystem::path& data_dir) {
  if (!open_own_folder(mods_dir, data_dir)) return std::nullopt;
  return written_steps(mods_dir, modpacks_dir(data_dir));
}

std::optional<std::filesystem::path> own_modpack_folder(const std::filesystem::path& mods_dir,
                                                        const std::filesystem::path& data_dir) {
  auto steps = own_modpack_steps(mods_dir, data_dir);
  if (!steps) return std::nullopt;
  return modpacks_dir(data_dir) / *steps;
}

bool is_own_modpack_folder(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir) {
  return own_modpack_steps(mods_dir, data_dir).has_value();
}

std::expected<std::filesystem::path, OwnFolderFailure> make_own_modpack_folder(
    const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir) {
  const std::filesystem::path root_path = modpacks_dir(data_dir);
  std::error_code error;
  std::filesystem::create_directories(root_path, error);
  if (error) return std::unexpected(OwnFolderFailure{false, error});
  auto steps = written_steps(mods_dir, root_path);
  if (!steps) return std::unexpected(OwnFolderFailure{true, {}});
  auto root = fs::open_folder(root_path);
  if (!root) return std::unexpected(OwnFolderFailure{false, root.error()});
  auto folder = fs::make_folder_beneath(*root, *steps);
  if (!folder) return std::unexpected(OwnFolderFailure{is_refusal(folder.error()), folder.error()});
  return root_path / *steps;
}

void delete_modpack_folder(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir) {
  const std::filesystem::path root_path = modpacks_dir(data_dir);
  auto steps = written_steps(mods_dir, root_path);
  if (!steps) return;
  auto root = fs::open_folder(root_path);
  if (!root) return;
  // Only a real folder is deleted: a link standing in its place stays too.
  if (!fs::open_folder_beneath(*root, *steps)) return;
  (void)fs::remove_tree_beneath(*root, *steps);
}

void delete_item_file(const std::filesystem::path& mods_dir, const ModpackContentItem& item,
                      const std::filesystem::path& data_dir) {
  auto folder = open_own_folder(mods_dir, data_dir);
  if (!folder) return;
  (void)fs::remove_file_beneath(*folder, item_relative_path(item));
}

}  // namespace velmora::modpacks
