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
#include "platform/fs/atomic_file.h"
#include "platform/fs/fd.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_lock.h"
#include "platform/fs/whole_io.h"

namespace velmora::crypto {
namespace {

// Serialises first-time creation within the process; the no-replace commit
// below settles the race with other processes.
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

// Writes a fresh key to a private temporary file and puts it in place under
// `path` only if no file is there: a key another writer published first wins
// and ours is dropped.
void publish_new_key(const std::filesystem::path& path) {
  std::string key;
  try {
    key = random_bytes(32);
  } catch (...) {
    return;
  }
  auto file = fs::AtomicFile::create(path, {0600, fs::Sync::durable});
  const bool written = file && file->write(key);
  OPENSSL_cleanse(key.data(), key.size());
  if (written) (void)file->commit_new();
}

enum class KeyState { good, missing, damaged, unreadable };

struct KeyRead {
  KeyState state;
  std::optional<SealKey> key;
};

// Reads the key, telling a damaged file (not a regular file, not exactly 32
// bytes) from one that cannot be read now (no access, a failing disk).
KeyRead read_key_file(const std::filesystem::path& path) {
  if (path.empty()) return {KeyState::missing, std::nullopt};
  // O_NONBLOCK: a pipe standing there must not hold the reader.
  fs::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) {
    if (errno == ENOENT) return {KeyState::missing, std::nullopt};
    return {errno == ENXIO ? KeyState::damaged : KeyState::unreadable, std::nullopt};
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return {KeyState::unreadable, std::nullopt};
  if (!S_ISREG(info.st_mode)) return {KeyState::damaged, std::nullopt};
  auto content = fs::read_all(file.get());
  if (!content) return {KeyState::unreadable, std::nullopt};
  KeyRead out{KeyState::damaged, std::nullopt};
  if (content->size() == std::tuple_size_v<decltype(SealKey::bytes)>) {
    out = {KeyState::good, SealKey{}};
    std::memcpy(out.key->bytes.data(), content->data(), out.key->bytes.size());
  }
  OPENSSL_cleanse(content->data(), content->size());
  return out;
}

}  // namespace

SealKey::~SealKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

std::optional<SealKey> read_key(const std::filesystem::path& path) { return read_key_file(path).key; }

std::optional<SealKey> read_or_create_key(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::lock_guard guard(creation_lock());
  if (KeyRead found = read_key_file(path); found.key || found.state == KeyState::unreadable) return found.key;
  if (!make_private_folders(path.parent_path())) return std::nullopt;
  // Another launcher (a portable copy shares this key) may be mending the same
  // file: judge it again under the folder's lock, so that a key just made by
  // the other is never taken for the damaged one and moved aside.
  // Without the lock (the folder cannot be opened) the no-replace commit still settles a first creation.
  const auto folder_lock = fs::lock_folder(path.parent_path(), fs::LockWait::until_free);
  KeyRead found = read_key_file(path);
  switch (found.state) {
    case KeyState::good:
    case KeyState::unreadable:
      return found.key;  // an unreadable key is kept: it may be readable again later
    case KeyState::damaged:
      // Tokens sealed with it cannot be opened anyway; keep it for the record
      // and make a new key, or every later token would be lost.
      if (!fs::set_aside_invalid(path)) return std::nullopt;
      break;
    case KeyState::missing:
      break;
  }
  publish_new_key(path);
  return read_key(path);
}

}  // namespace velmora::crypto
