#include "platform/fs/files.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/fs/atomic_file.h"

namespace velmora::fs {

std::string disk_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

namespace {

// Eight random hex digits, so that two processes with a recycled pid still differ.
std::string random_suffix() {
  std::uint32_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) value = 0;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Keeps the temporary name within the file system's name limit.
constexpr std::size_t longest_kept_name = 200;

}  // namespace

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  static std::atomic<std::uint64_t> counter{0};
  std::string name = path.filename().string();
  if (name.size() > longest_kept_name) name.resize(longest_kept_name);
  name = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
         random_suffix();
  return path.parent_path() / name;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// Consumes `count` characters that pass `allowed` (at least one when
// `count` is 0, as many as there are) from the front of `text`.
bool take(std::string_view& text, bool (*allowed)(char), std::size_t count = 0) {
  std::size_t length = 0;
  while (length < text.size() && allowed(text[length]) && (count == 0 || length < count)) ++length;
  text.remove_prefix(length);
  return count == 0 ? length > 0 : length == count;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "PID-COUNT-RANDOM", then the end or libzip's ".XXXXXX".
bool is_temporary_suffix(std::string_view rest) {
  if (!take(rest, is_digit) || !take(rest, '-') || !take(rest, is_digit) || !take(rest, '-')) return false;
  if (!take(rest, is_hex_digit, 8)) return false;
  return rest.empty() || (rest.size() == 7 && rest.front() == '.');
}

}  // namespace

bool is_temporary_sibling_name(std::string_view name) {
  if (!name.starts_with('.')) return false;
  // The target's own name may hold ".tmp-" too: any place where the whole
  // suffix follows counts.
  for (std::size_t at = name.find(".tmp-", 1); at != std::string_view::npos; at = name.find(".tmp-", at + 1))
    if (is_temporary_suffix(name.substr(at + 5))) return true;
  return false;
}

std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path,
                                                       std::string_view bytes, Access access) {
  // The mode is given at creation: an owner-only file is never wider, not even for an instant.
  const mode_t mode = access == Access::owner_only ? 0600 : 0666;
  auto file = AtomicFile::create(path, {mode, Sync::durable});
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace velmora::fs
