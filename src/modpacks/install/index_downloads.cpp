#include "modpacks/install/index_downloads.h"

#include <future>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <variant>

#include "platform/crypto/digest.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/http/transfer_pool.h"

namespace velmora::modpacks {
namespace {

// One entry that is fetched: its place in the index and its transfer, or the
// failure found while preparing it.
struct Planned {
  std::size_t position = 0;  // 1-based
  std::filesystem::path target;
  std::variant<std::future<http::DownloadResult>, ModpackError> outcome;
};

ModpackError download_error(const http::DownloadError& error) {
  return error.side == http::DownloadError::Side::disk ? ModpackError::disk(error.cause)
                                                       : ModpackError::network(error.cause);
}

bool occupied(const std::filesystem::path& target) {
  std::error_code error;
  return std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found;
}

// A file checked only against its SHA-512 is read back once it is in place;
// one that does not match is removed.
std::expected<void, ModpackError> check_sha512(const std::filesystem::path& target, const MrpackFile& file) {
  auto bytes = fs::read_file(target);
  if (!bytes) return std::unexpected(ModpackError::disk(bytes.error()));
  const std::string received = crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, *bytes));
  if (received == *file.sha512()) return {};
  std::error_code ignored;
  std::filesystem::remove(target, ignored);
  return std::unexpected(ModpackError::network("empreinte SHA-512 inattendue pour " + file.downloads.front() +
                                               " (attendue " + *file.sha512() + ", reçue " + received + ")"));
}

}  // namespace

std::expected<void, ModpackError> download_index_files(const std::vector<MrpackFile>& files,
                                                       const std::filesystem::path& folder,
                                                       const Window& window) {
  http::TransferPool pool;
  std::vector<Planned> planned;
  std::set<std::filesystem::path> taken;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const MrpackFile& file = files[i];
    if (file.client_unsupported() || file.downloads.empty()) continue;
    std::optional<std::filesystem::path> target = fs::join_inside(folder, file.path);
    if (!target || occupied(*target) || !taken.insert(*target).second) continue;
    std::error_code error;
    std::filesystem::create_directories(target->parent_path(), error);
    if (error) {
      // Nothing after it can matter: the earlier entries still report first.
      planned.push_back(Planned{i + 1, *target, ModpackError::disk(error)});
      break;
    }
    const auto as_digest = [](const std::string& hex) {
      return crypto::Digest{crypto::Algorithm::sha1, hex};
    };
    auto download =
        pool.download(http::FileDownload{file.downloads.front(), *target, file.sha1().transform(as_digest)});
    planned.push_back(Planned{i + 1, *target, std::move(download)});
  }

  const std::string total = std::to_string(files.size());
  for (Planned& entry : planned) {
    // A folder that could not be made fails before its entry is announced.
    if (auto* failure = std::get_if<ModpackError>(&entry.outcome)) {
      pool.cancel_all();
      return std::unexpected(*failure);
    }
    emit_progress(window, "Fichier " + std::to_string(entry.position) + "/" + total + "...");
    const http::DownloadResult done = std::get<0>(entry.outcome).get();
    if (!done) {
      pool.cancel_all();
      return std::unexpected(download_error(done.error()));
    }
    const MrpackFile& file = files[entry.position - 1];
    if (!file.sha1() && file.sha512()) {
      if (auto checked = check_sha512(entry.target, file); !checked) {
        pool.cancel_all();
        return checked;
      }
    }
  }
  return {};
}

}  // namespace velmora::modpacks
