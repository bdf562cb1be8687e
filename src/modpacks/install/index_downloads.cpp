#include "modpacks/install/index_downloads.h"

#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "downloads/download_jobs.h"
#include "platform/crypto/digest.h"
#include "platform/fs/safe_path.h"
#include "platform/http/transfer_pool.h"

namespace velmora::modpacks {
namespace {

bool occupied(const std::filesystem::path& target) {
  std::error_code error;
  return std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found;
}

// The strongest digest the index gives.
std::optional<crypto::Digest> digest_of(const MrpackFile& file) {
  if (auto sha512 = file.sha512()) return crypto::Digest{crypto::Algorithm::sha512, *sha512};
  if (auto sha1 = file.sha1()) return crypto::Digest{crypto::Algorithm::sha1, *sha1};
  return std::nullopt;
}

// The jobs of the entries that are fetched, in index order, and the failure
// that stopped the list early (a folder that could not be made): it is
// reported once every earlier entry has ended well.
struct Plan {
  std::vector<downloads::Job> jobs;
  std::optional<ModpackError> stop;
};

// The folders one batch of jobs holds open at most: an index may spread its
// files over more folders than a process may hold descriptors.
constexpr std::size_t folders_per_batch = 256;

// The jobs from entry `next` on (one at least), until they hold
// `folders_per_batch` folders open; `next` ends past the last entry planned.
Plan plan(const std::vector<MrpackFile>& files, std::size_t& next, ModpackFolder& folder,
          const progress::Window& window, std::uint64_t max_size) {
  Plan out;
  std::set<std::filesystem::path> taken;
  const std::string total = std::to_string(files.size());
  const std::size_t first = next;
  for (; next < files.size() && (next == first || folder.held_folders() < folders_per_batch); ++next) {
    const std::size_t i = next;
    const MrpackFile& file = files[i];
    if (file.client_unsupported() || file.downloads.empty()) continue;
    if (!fs::is_safe_relative(file.path) || is_unfinished_mark_path(file.path)) continue;
    auto target = folder.file(file.path);
    if (!target) {
      out.stop = ModpackError::disk(target.error());
      break;
    }
    if (occupied(*target) || !taken.insert(*target).second) continue;
    downloads::Job job;
    job.url = file.downloads.front();
    job.destination = std::move(*target);
    job.digest = digest_of(file);
    job.size = file.file_size;
    job.max_size = max_size;
    job.on_turn = [window, text = "Fichier " + std::to_string(i + 1) + "/" + total + "..."] {
      progress::emit(window, text);
    };
    out.jobs.push_back(std::move(job));
  }
  return out;
}

}  // namespace

std::expected<void, ModpackError> download_index_files(const std::vector<MrpackFile>& files,
                                                       ModpackFolder& folder, const progress::Window& window,
                                                       std::uint64_t max_size) {
  http::TransferPool pool;
  for (std::size_t next = 0; next < files.size();) {
    Plan planned = plan(files, next, folder, window, max_size);
    auto fetched = downloads::fetch_all(pool, std::move(planned.jobs));
    // Every job of the batch has ended: the paths it was given are spent.
    folder.release_folders();
    if (!fetched) return std::unexpected(fetched.error().error.as<ModpackError>());
    if (planned.stop) return std::unexpected(*planned.stop);
  }
  return {};
}

}  // namespace velmora::modpacks
