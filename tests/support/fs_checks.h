// Checks on the files a test wrote: their names, their permission bits, the
// umask set for one test, and what may stand where a file is read.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora::test {

// The names in `folder`, sorted.
inline std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Sets the process umask for one test and puts it back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// What may stand where a file is read and is none: a FIFO (opening it for
// reading waits for a writer) and a link to /dev/zero (it reads without end).
struct NonFile {
  std::string label;
  std::function<void(const std::filesystem::path&)> make;
};
inline std::vector<NonFile> non_files() {
  return {{"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at; }},
          {"a link to /dev/zero",
           [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); }}};
}

}  // namespace velmora::test
