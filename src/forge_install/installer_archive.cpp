#include "forge_install/installer_archive.h"

#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/http/client.h"
#include "platform/text/utf8.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

ForgeInstallError unreadable(const zip::Error& error) {
  return ForgeInstallError::parse("archive illisible: " + error.text());
}

std::expected<zip::Archive, ForgeInstallError> open_archive(std::string bytes) {
  auto archive = zip::Archive::open_memory(std::move(bytes));
  if (!archive) return std::unexpected(unreadable(archive.error()));
  return std::move(*archive);
}

// A jar read where it lies: one that cannot be opened is the disk error.
std::expected<zip::Archive, ForgeInstallError> open_jar(const stdfs::path& path) {
  auto archive = zip::Archive::open_file(path);
  if (!archive && archive.error().kind == zip::Error::Kind::file)
    return std::unexpected(ForgeInstallError::disk(archive.error().system));
  if (!archive) return std::unexpected(unreadable(archive.error()));
  return std::move(*archive);
}

ForgeInstallError missing_entry(std::string_view name) {
  return ForgeInstallError::parse("entrée \"" + std::string(name) + "\" manquante dans l'archive");
}

// The entry's content (at most `max_bytes`): missing when it cannot even be
// opened, a disk error when its data fails on the way (a checksum at the end,
// say).
std::expected<std::string, ForgeInstallError> read_entry(const zip::Archive& archive, std::string_view name,
                                                         std::uint64_t max_bytes) {
  const auto index = archive.find(name);
  if (!index) return std::unexpected(missing_entry(name));
  bool opened = false;
  auto content = archive.read_bounded(*index, max_bytes, opened);
  if (!content && content.error().kind == zip::Error::Kind::too_large)
    return std::unexpected(unreadable(content.error()));
  if (!content && !opened) return std::unexpected(missing_entry(name));
  if (!content) return std::unexpected(ForgeInstallError::disk(content.error().text()));
  return std::move(*content);
}

// Entries that are files to copy out (jars, patches) are not bounded here.
constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

bool starts_with_any(std::string_view name, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

std::expected<void, ForgeInstallError> extract_entry(const zip::Archive& archive, const zip::EntryInfo& entry,
                                                     const stdfs::path& target) {
  std::error_code error;
  stdfs::create_directories(target.parent_path(), error);
  if (error) return std::unexpected(ForgeInstallError::disk(error));
  auto content = archive.read_all(entry.index);
  if (!content) return std::unexpected(ForgeInstallError::disk(content.error().text()));
  if (auto written = fs::write_file_atomic(target, *content); !written)
    return std::unexpected(ForgeInstallError::disk(written.error()));
  return {};
}

// White space at either end of a UTF-8 text, as Unicode counts it.
bool white_space_at(std::string_view text, std::size_t at, std::size_t& length) {
  static constexpr std::string_view wide[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
                                              "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
                                              "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
                                              "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                              "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  const char c = text[at];
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    length = 1;
    return true;
  }
  for (std::string_view sequence : wide)
    if (text.substr(at).starts_with(sequence)) {
      length = sequence.size();
      return true;
    }
  return false;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && white_space_at(text, 0, length)) text.remove_prefix(length);
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (std::size_t size = 1; size <= 3 && size <= text.size(); ++size)
      if (white_space_at(text, text.size() - size, length) && length == size) {
        text.remove_suffix(size);
        trimmed = true;
        break;
      }
  }
  return text;
}

}  // namespace

Installer Installer::listing(zip::Archive archive) {
  Installer installer;
  for (std::size_t index = 0; index < archive.size(); ++index)
    if (auto entry = archive.entry(index)) installer.names_.insert(entry->name);
  installer.archive_ = std::move(archive);
  return installer;
}

std::expected<Installer, ForgeInstallError> Installer::open_file(const stdfs::path& path) {
  auto archive = open_jar(path);
  if (!archive) return std::unexpected(archive.error());
  return listing(std::move(*archive));
}

std::expected<Installer, ForgeInstallError> Installer::open(std::string bytes) {
  auto archive = open_archive(std::move(bytes));
  if (!archive) return std::unexpected(archive.error());
  return listing(std::move(*archive));
}

Installer Installer::none() { return Installer(); }

std::expected<std::string, ForgeInstallError> Installer::read(std::string_view name) const {
  while (name.starts_with('/')) name.remove_prefix(1);
  if (!archive_) return std::unexpected(missing_entry(name));
  return read_entry(*archive_, name, unbounded);
}

std::expected<std::string, ForgeInstallError> Installer::read_document(std::string_view name) const {
  while (name.starts_with('/')) name.remove_prefix(1);
  if (!archive_) return std::unexpected(missing_entry(name));
  return read_entry(*archive_, name, http::max_document_bytes);
}

std::expected<void, ForgeInstallError> extract_legacy_natives(std::string jar_bytes,
                                                              const stdfs::path& natives_dir,
                                                              const std::vector<std::string>& exclude) {
  auto archive = open_archive(std::move(jar_bytes));
  if (!archive) return std::unexpected(archive.error());
  for (std::size_t index = 0; index < archive->size(); ++index) {
    auto entry = archive->entry(index);
    if (!entry)
      return std::unexpected(ForgeInstallError::parse("entrée de jar illisible: " + entry.error().text()));
    if (entry->is_directory() || entry->name.starts_with("META-INF/") ||
        starts_with_any(entry->name, exclude))
      continue;
    const auto target = fs::join_inside(natives_dir, entry->name);
    if (!target) continue;
    if (auto done = extract_entry(*archive, *entry, *target); !done) return done;
  }
  return {};
}

std::expected<std::string, ForgeInstallError> read_main_class(const stdfs::path& jar) {
  auto archive = open_jar(jar);
  if (!archive) return std::unexpected(archive.error());
  auto manifest = read_entry(*archive, "META-INF/MANIFEST.MF", unbounded);
  if (!manifest && manifest.error().kind == ForgeInstallError::Kind::parse)
    return std::unexpected(ForgeInstallError::parse("MANIFEST.MF manquant dans " + text::path_text(jar)));
  if (!manifest) return std::unexpected(manifest.error());
  if (!text::is_valid_utf8(*manifest))
    return std::unexpected(ForgeInstallError::disk("stream did not contain valid UTF-8"));

  std::string_view text = *manifest;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("Main-Class:")) return std::string(trim_white_space(line.substr(11)));
  }
  return std::unexpected(
      ForgeInstallError::parse("Main-Class manquant dans le manifest de " + text::path_text(jar)));
}

}  // namespace velmora::forge_install
