// Native libraries: which natives jar a library names for the target system,
// the extraction of one jar into the version's natives folder, and the marker
// that tells a later install the natives are in place.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "versions/manifest.h"
#include "versions/rules.h"
#include "versions/version_document.h"

namespace velmora::versions {

// ".extracted": "ok" and a line end, then the file name of each shared
// library the extraction placed at the folder's top, each with its line end
// ("ok\nlibglfw.so\nliblwjgl.so\n"), so that a later install sees one gone
// without opening a jar. An earlier build wrote the two bytes "ok" alone.
inline constexpr std::string_view natives_marker = ".extracted";

// The marker's text naming `libraries`, in their order.
std::string natives_marker_text(const std::set<std::string>& libraries);

// The classifier of the library's natives jar for the target: the `natives`
// value under exactly the target's os name, with each "${arch}" replaced by
// the target's pointer width ("64", or "32" on x86). None when absent.
std::optional<std::string> natives_classifier(const LibraryEntry& library,
                                              const Target& target = host_target());

// Whether a natives jar's file entry is extracted: not one under "META-INF/"
// nor one starting with any text of `exclude`.
bool is_extracted_native(std::string_view name, const std::vector<std::string>& exclude);

// Whether the entry is a shared library: its name ends in ".so", ".dll",
// ".dylib" or ".jnilib".
bool is_shared_library(std::string_view name);

// Where a natives jar's entry goes below the natives folder: none when
// is_extracted_native() refuses it or its name would leave the folder; a
// shared library's file name alone, wherever it lies in the jar (LWJGL 3's
// jars keep them under "<os>/<arch>/<package>/", a path LWJGL 3.3 also tries
// below each folder of the library path before the file name itself, while
// LWJGL 2 and JInput look only directly in those folders: at the top, every
// loader finds it); any other entry's whole name, its folders kept.
std::optional<std::string> native_destination(std::string_view name, const std::vector<std::string>& exclude);

// Writes every file of the jar at `jar` where native_destination() puts it in
// `natives_dir`, in archive order, so that of two libraries of one name the
// later wins (zip/extract.h: folder entries are passed over; each file is
// streamed to a temporary sibling and renamed, so a damaged entry leaves no
// partial file). Gives the file names of the shared libraries it placed at
// the folder's top.
//   the archive cannot be opened   parsing "jar de natives invalide: {zip text}"
//   an entry cannot be opened      parsing "entrée de jar illisible: {zip text}"
//   a folder or file write fails, or the entry's data is damaged   disk
std::expected<std::set<std::string>, VersionError> extract_natives(const std::filesystem::path& jar,
                                                                   const std::filesystem::path& natives_dir,
                                                                   const std::vector<std::string>& exclude);

// True when the marker names the libraries placed at the top as this build
// writes it (an earlier build's "ok", a marker past 64 KiB or one naming
// anything but a plain file name is not done: the natives are extracted
// again, once), the folder lists at least one other entry, each library the
// marker names lies at its top as a file, and every shared library in its
// sub-folders (where an earlier build left those of LWJGL 3) also lies at
// its top as a file of that name, where every loader finds it. Only the
// marker is read; the rest is the folder's listing. Never fails: a folder
// that cannot be read is not done.
bool natives_already_extracted(const std::filesystem::path& natives_dir);

}  // namespace velmora::versions
