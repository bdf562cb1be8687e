#include "versions/natives.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/zip/extract.h"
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

bool is_extracted_native(std::string_view name, const std::vector<std::string>& exclude) {
  if (name.starts_with("META-INF/")) return false;
  for (const std::string& prefix : exclude)
    if (name.starts_with(prefix)) return false;
  return true;
}

std::expected<void, VersionError> extract_natives(const fsys::path& jar, const fsys::path& natives_dir,
                                                  const std::vector<std::string>& exclude) {
  auto archive = zip::Archive::open_file(jar);
  if (!archive) return std::unexpected(VersionError::bad_natives_jar(archive.error().text()));
  auto extracted = zip::extract_files(
      *archive, natives_dir, [&](std::string_view name) { return is_extracted_native(name, exclude); });
  if (extracted) return {};
  const zip::ExtractError& error = extracted.error();
  switch (error.kind) {
    case zip::ExtractError::Kind::not_opened:
      return std::unexpected(VersionError::unreadable_jar_entry(error.cause));
    case zip::ExtractError::Kind::damaged:
      return std::unexpected(VersionError::disk(error.cause));
    case zip::ExtractError::Kind::disk:
      return std::unexpected(VersionError::disk(error.system));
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
