// A fresh folder under the system's temporary folder, removed at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::test {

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

// Whole-file helpers for tests.
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, std::string_view text);  // creates parents

// A file of the real service documents in tests/fixtures.
std::filesystem::path fixture(std::string_view relative);

}  // namespace velmora::test
