/*
 * Picks the natives jar a library names for a system, unpacks such a jar into one folder, and
 * later judges from that folder's listing whether the unpacking can be skipped. Each jar entry
 * goes through native_destination(), which filters it and moves shared libraries to the folder's
 * top, while extract_natives() collects their names and returns them without writing the marker.
 * natives_marker_text() turns such names into the marker's text, and natives_already_extracted()
 * reads it back and compares it with the files found. The writer and the reader of the marker
 * share one layout, so they must change together.
 */
#include "versions/natives.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/fs/beneath.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/tree_visit.h"
#include "platform/zip/extract.h"
#include "platform/zip/reader.h"

namespace velmora::versions {

namespace fsys = std::filesystem;

namespace {

// The name's last step, after either separator.
std::string_view file_name(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// The line end is part of the head, so a marker of the two bytes "ok" alone fails the
// starts_with() test below.
constexpr std::string_view marker_head = "ok\n";
// Far more than the names of any version's libraries.
constexpr std::size_t max_marker_bytes = 64 * 1024;

// The libraries the marker names, or none when it is not one this build
// writes: missing, unreadable, too large, an earlier build's "ok", a name
// that is no plain file name or that ends no line.
std::optional<std::set<std::string>> marker_libraries(const fsys::path& natives_dir) {
  auto text = fs::read_document_file(natives_dir / natives_marker, max_marker_bytes);
  if (!text || !text->starts_with(marker_head)) return std::nullopt;
  std::set<std::string> libraries;
  // Takes one line per turn: after the head, "a.so\n" has its line end at 4, and dropping 5
  // characters empties `rest`. A marker holding only the head gives an empty set, which is still a
  // valid marker, unlike nullopt.
  for (std::string_view rest = std::string_view(*text).substr(marker_head.size()); !rest.empty();) {
    const std::size_t end = rest.find('\n');
    // One bad line refuses the whole marker, since a list cut short would otherwise pass for a
    // complete one. Testing npos first also keeps it out of the arithmetic below.
    if (end == std::string_view::npos || !fs::is_safe_component(rest.substr(0, end))) return std::nullopt;
    libraries.emplace(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return libraries;
}

}  // namespace

std::optional<std::string> natives_classifier(const LibraryEntry& library, const Target& target) {
  if (!library.natives) return std::nullopt;
  auto found = library.natives->find(target.os_name);
  if (found == library.natives->end()) return std::nullopt;
  // Anything but exactly "x86" counts as 64-bit, "arm64" and "unknown" included.
  const std::string width = target.arch == "x86" ? "32" : "64";
  std::string classifier = found->second;
  static constexpr std::string_view placeholder = "${arch}";
  // The search resumes after the inserted digits: in "natives-windows-${arch}" the placeholder is
  // at 16, and the next search starts at 18, the end of "natives-windows-64".
  for (auto at = classifier.find(placeholder); at != std::string::npos;
       at = classifier.find(placeholder, at + width.size()))
    classifier.replace(at, placeholder.size(), width);
  return classifier;
}

bool is_extracted_native(std::string_view name, const std::vector<std::string>& exclude) {
  if (name.starts_with("META-INF/")) return false;
  // These are text prefixes, not folders: "a/b" also excludes "a/bc.txt", and an empty string
  // excludes every entry.
  for (const std::string& prefix : exclude)
    if (name.starts_with(prefix)) return false;
  return true;
}

bool is_shared_library(std::string_view name) {
  static constexpr std::string_view suffixes[] = {".so", ".dll", ".dylib", ".jnilib"};
  return std::ranges::any_of(suffixes, [&](std::string_view suffix) { return name.ends_with(suffix); });
}

std::optional<std::string> native_destination(std::string_view name,
                                              const std::vector<std::string>& exclude) {
  // The whole path is judged before it is flattened, so a library whose path leaves the folder is
  // refused even if its file name alone would fit.
  if (!is_extracted_native(name, exclude) || !fs::is_safe_relative(name)) return std::nullopt;
  if (!is_shared_library(name)) return std::string(name);
  const std::string_view file = file_name(name);
  // The same test that marker_libraries() applies to each line, so a name accepted here can be
  // read back from the marker.
  if (!fs::is_safe_component(file)) return std::nullopt;
  return std::string(file);
}

std::string natives_marker_text(const std::set<std::string>& libraries) {
  std::string text(marker_head);
  for (const std::string& library : libraries) text += library + "\n";
  return text;
}

std::expected<std::set<std::string>, VersionError> extract_natives(const fsys::path& jar,
                                                                   const fsys::path& natives_dir,
                                                                   const std::vector<std::string>& exclude) {
  auto archive = zip::Archive::open_file(jar);
  if (!archive) return std::unexpected(VersionError::bad_natives_jar(archive.error().text()));
  std::set<std::string> placed;
  // A name enters `placed` when its destination is chosen, before its file is complete, so the set
  // means something only once the extraction has succeeded. Two libraries of one name leave one
  // element.
  auto extracted = zip::extract_files_placed(*archive, natives_dir, [&](std::string_view name) {
    std::optional<std::string> destination = native_destination(name, exclude);
    // Only what the extraction writes: a name too long for the folder is passed over there.
    if (destination && is_shared_library(name) && fs::fits_below(natives_dir, *destination))
      placed.insert(*destination);
    return destination;
  });
  if (extracted) return placed;
  const zip::ExtractError& error = extracted.error();
  switch (error.kind) {
    case zip::ExtractError::Kind::not_opened:
      return std::unexpected(VersionError::unreadable_jar_entry(error.cause));
    case zip::ExtractError::Kind::damaged:
      return std::unexpected(VersionError::disk(error.cause));
    case zip::ExtractError::Kind::disk:
      return std::unexpected(VersionError::disk(error.system));
  }
  return placed;
}

bool natives_already_extracted(const fsys::path& natives_dir) {
  const std::optional<std::set<std::string>> listed = marker_libraries(natives_dir);
  if (!listed) return false;
  auto root = fs::open_folder(natives_dir);
  if (!root) return false;
  bool other_entry = false;
  std::set<std::string> top_files;         // regular files directly in the folder
  std::set<std::string> nested_libraries;  // shared libraries' names in its sub-folders
  // Number of sub-folders the visit is inside: `enter` raises it, `folder_done` lowers it, and 0
  // means the entry lies at the top.
  std::size_t depth = 0;
  fs::TreeVisit visit;
  visit.enter = [&](const fs::Fd&, const std::string&) {
    if (depth++ == 0) other_entry = true;
    return true;
  };
  visit.folder_done = [&](const fs::Fd&, const std::string&) -> std::expected<void, std::error_code> {
    --depth;
    return {};
  };
  visit.entry = [&](const fs::Fd&, const std::string& name,
                    const struct stat& entry) -> std::expected<void, std::error_code> {
    if (depth > 0) {
      if (is_shared_library(name)) nested_libraries.insert(name);
      return {};
    }
    // An entry of any type counts as content, but only a regular file can stand for a library the
    // marker names.
    if (name != natives_marker) other_entry = true;
    if (S_ISREG(entry.st_mode)) top_files.insert(name);
    return {};
  };
  // What cannot be read is passed over, as the game would pass it over.
  if (!fs::visit_tree(*root, visit, fs::OnError::skip)) return false;
  // includes() needs sorted ranges, which std::set gives. With a.so and b.so listed but only a.so
  // at the top, the answer is false; extra files at the top, the marker among them, change
  // nothing.
  return other_entry && std::ranges::includes(top_files, *listed) &&
         std::ranges::includes(top_files, nested_libraries);
}

}  // namespace velmora::versions
