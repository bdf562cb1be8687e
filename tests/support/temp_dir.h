// A fresh folder under the system's temporary folder, removed at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::test {

// Every TempDir of a test process lies in one folder of that process, made
// with the first and removed when the process exits. The processes it starts
// find that folder in their environment and make theirs in it too, leaving
// its removal to it: a thread-safe death test runs its test again in a child
// that ends with _Exit, before any destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The variable of the environment that hands that folder down.
inline constexpr const char* test_folder_variable = "VELMORA_TEST_FOLDER";

// Removes the process's folder now, for a process that ends without running
// static destructors; a process that did not make it leaves it.
void remove_test_folders();

// Whole-file helpers for tests.
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, std::string_view text);  // creates parents

// A file of the real service documents in tests/fixtures.
std::filesystem::path fixture(std::string_view relative);

}  // namespace velmora::test
