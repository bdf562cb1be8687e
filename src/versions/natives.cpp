#include "versions/natives.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/fs/atomic_file.h"
#include "platform/fs/safe_path.h"
#include "platform/zip/reader.h"

namespace velmora::versions {

namespace fsys = std::filesystem;

std::optional<std::string> natives_classifier(const LibraryEntry& library, const Target& target) {
  if (!library.natives) return std::nullopt;
  auto found = library.natives->find(target.os_name);
  if (found == library.natives->end()) return std::nullopt;
  const std::string width = target.arch == "x86" ? "32" : "64";
  std::string classifier = found->second;
  static constexpr std::string_view placeholder = "${arch}";
  for (auto at = classifier.find(placeholder); at != std::string::npos;
       at = classifier.find(placeholder, at + width.size()))
    classifier.replace(at, placeholder.size(), width);
  return classifier;
}

namespace {

bool skipped(const std::string& name, const std::vector<std::string>& exclude) {
  if (name.ends_with('/') || name.ends_with('\\')) return true;
  if (name.starts_with("META-INF/")) return true;
  for (const std::string& prefix : exclude)
    if (name.starts_with(prefix)) return true;
  return false;
}

// Copies one entry into a temporary sibling of `target` and renames it over
// the target, so a damaged entry leaves no partial file.
std::expected<void, VersionError> write_entry(const zip::Archive& archive, std::size_t index,
                                              const fsys::path& target) {
  auto file = fs::AtomicFile::create(target, {0666, fs::Sync::none});
  if (!file) return std::unexpected(VersionError::disk(file.error()));
  std::optional<std::error_code> write_error;
  bool opened = false;
  auto copied = archive.read(
      index,
      [&](std::string_view chunk) {
        auto written = file->write(chunk);
        if (!written) write_error = written.error();
        return written.has_value();
      },
      opened);
  if (!copied && !opened) return std::unexpected(VersionError::unreadable_jar_entry(copied.error().text()));
  if (write_error) return std::unexpected(VersionError::disk(*write_error));
  if (!copied) return std::unexpected(VersionError::disk(copied.error().text()));
  if (auto committed = file->commit(); !committed) return std::unexpected(VersionError::disk(committed.error()));
  return {};
}

}  // namespace

std::expected<void, VersionError> extract_natives(const fsys::path& jar, const fsys::path& natives_dir,
                                                  const std::vector<std::string>& exclude) {
  auto archive = zip::Archive::open_file(jar);
  if (!archive) return std::unexpected(VersionError::bad_natives_jar(archive.error().text()));
  for (std::size_t index = 0; index < archive->size(); ++index) {
    auto entry = archive->entry(index);
    if (!entry) return std::unexpected(VersionError::unreadable_jar_entry(entry.error().text()));
    if (skipped(entry->name, exclude)) continue;
    auto target = fs::join_inside(natives_dir, entry->name);
    if (!target) continue;
    std::error_code error;
    fsys::create_directories(target->parent_path(), error);
    if (error) return std::unexpected(VersionError::disk(error));
    if (auto written = write_entry(*archive, index, *target); !written) return written;
  }
  return {};
}

bool natives_already_extracted(const fsys::path& natives_dir) {
  const fsys::path marker = natives_dir / natives_marker;
  struct stat info {};
  if (::stat(marker.c_str(), &info) != 0) return false;
  std::error_code error;
  fsys::directory_iterator listing(natives_dir, error);
  if (error) return false;
  for (auto it = listing; it != fsys::directory_iterator(); it.increment(error)) {
    if (error) return false;
    if (it->path() != marker) return true;
  }
  return false;
}

}  // namespace velmora::versions
