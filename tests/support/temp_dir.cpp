#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::test {
namespace {

std::filesystem::path make_folder(const std::filesystem::path& pattern) {
  std::string name = pattern.string();
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return name;
}

// Removes `folder` whole, opening up first the folders a test left unreadable:
// a child that ends with _Exit never gives back what it locked.
void remove_unlocking(const std::filesystem::path& folder) {
  namespace stdfs = std::filesystem;
  std::error_code failed;
  if (stdfs::remove_all(folder, failed); !failed) return;
  std::error_code ignored;
  for (auto entry = stdfs::recursive_directory_iterator(folder, failed);
       !failed && entry != stdfs::recursive_directory_iterator(); entry.increment(failed))
    if (!entry->is_symlink(ignored) && entry->is_directory(ignored))
      stdfs::permissions(entry->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ignored);
  stdfs::remove_all(folder, ignored);
}

class ProcessFolder {
 public:
  ProcessFolder() {
    if (const char* inherited = std::getenv(test_folder_variable);
        inherited != nullptr && *inherited != '\0') {
      path_ = inherited;
      return;
    }
    path_ = make_folder(std::filesystem::temp_directory_path() / "velmora-test-XXXXXX");
    // Reachable as the system's temporary folder is: a test that gives up its rights in a child
    // still reaches the folder it opened up.
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
    owner_ = ::getpid();
    ::setenv(test_folder_variable, path_.c_str(), 1);
  }
  ~ProcessFolder() { remove(); }
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A forked child holds a copy of this object: only the maker removes.
  void remove() const {
    if (owner_ == ::getpid()) remove_unlocking(path_);
  }

 private:
  std::filesystem::path path_;
  pid_t owner_ = 0;
};

ProcessFolder& process_folder() {
  static ProcessFolder folder;
  return folder;
}

}  // namespace

TempDir::TempDir() : path_(make_folder(process_folder().path() / "XXXXXX")) {}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void remove_test_folders() { process_folder().remove(); }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::filesystem::path fixture(std::string_view relative) {
  return std::filesystem::path(VELMORA_FIXTURES_DIR) / relative;
}

}  // namespace velmora::test
