#include "platform/crypto/key_file.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/fs/files.h"
#include "platform/fs/fd.h"
#include "platform/fs/whole_io.h"

namespace velmora::crypto {
namespace {

// Serialises first-time creation within the process; link() below settles
// the race with other processes.
std::mutex& creation_lock() {
  static std::mutex lock;
  return lock;
}

// Creates each missing folder of `folder` with mode 0700; existing ones are left as they are.
bool make_private_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
  return true;
}

// Writes a fresh key to a private temporary file and links it in under
// `path`. link() never replaces an existing file, so a key another writer
// published first wins and ours is dropped.
void publish_new_key(const std::filesystem::path& path) {
  const std::filesystem::path temp = fs::temporary_sibling(path);
  std::string key;
  try {
    key = random_bytes(32);
  } catch (...) {
    return;
  }
  {
    fs::Fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    const bool written = file && fs::write_all(file.get(), key) && ::fsync(file.get()) == 0 && file.close();
    OPENSSL_cleanse(key.data(), key.size());
    if (written) ::link(temp.c_str(), path.c_str());
  }
  ::unlink(temp.c_str());
}

}  // namespace

SealKey::~SealKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

std::optional<SealKey> read_key(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  fs::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  auto content = fs::read_all(file.get());
  if (!content) return std::nullopt;
  std::optional<SealKey> key;
  if (content->size() == std::tuple_size_v<decltype(SealKey::bytes)>) {
    key.emplace();
    std::memcpy(key->bytes.data(), content->data(), key->bytes.size());
  }
  OPENSSL_cleanse(content->data(), content->size());
  return key;
}

std::optional<SealKey> read_or_create_key(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::lock_guard guard(creation_lock());
  if (auto key = read_key(path)) return key;
  // Only a missing file is replaced; a damaged one is kept, not overwritten.
  if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT) return std::nullopt;
  if (!make_private_folders(path.parent_path())) return std::nullopt;
  publish_new_key(path);
  return read_key(path);
}

}  // namespace velmora::crypto
