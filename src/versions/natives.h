// Native libraries: which natives jar a library names for the target system,
// the extraction of one jar into the version's natives folder, and the marker
// that tells a later install the natives are in place.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "versions/manifest.h"
#include "versions/rules.h"
#include "versions/version_document.h"

namespace velmora::versions {

// ".extracted", holding "ok"; only its presence counts.
inline constexpr std::string_view natives_marker = ".extracted";

// The classifier of the library's natives jar for the target: the `natives`
// value under exactly the target's os name, with each "${arch}" replaced by
// the target's pointer width ("64", or "32" on x86). None when absent.
std::optional<std::string> natives_classifier(const LibraryEntry& library,
                                              const Target& target = host_target());

// Whether a natives jar's file entry is extracted: not one under "META-INF/"
// nor one starting with any text of `exclude`.
bool is_extracted_native(std::string_view name, const std::vector<std::string>& exclude);

// Writes every file of the jar at `jar` that is_extracted_native() takes into
// `natives_dir`, in archive order, keeping sub-folders (zip/extract.h: folder
// entries and names that would leave the folder are passed over; each file is
// streamed to a temporary sibling and renamed, so a damaged entry leaves no
// partial file).
//   the archive cannot be opened   parsing "jar de natives invalide: {zip text}"
//   an entry cannot be opened      parsing "entrée de jar illisible: {zip text}"
//   a folder or file write fails, or the entry's data is damaged   disk
std::expected<void, VersionError> extract_natives(const std::filesystem::path& jar,
                                                  const std::filesystem::path& natives_dir,
                                                  const std::vector<std::string>& exclude);

// True when the marker exists and the folder lists at least one other entry.
bool natives_already_extracted(const std::filesystem::path& natives_dir);

}  // namespace velmora::versions
