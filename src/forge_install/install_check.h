// Whether a finished install is still whole, before its record is trusted.
//
// The record ("state.json") says that an install once finished; the files it
// left may have gone since (deleted by hand, by a cleaner, by a failed copy),
// and the loader then stops at its own check of a corrupted installation. A
// finished install counts only while every file that its launch needs is
// present:
//   modern  the loader version JSON's libraries, the files the client steps
//           of the install profile declare as their outputs (the "-slim" and
//           "-extra" jars, ...) and the patched client jar (the data value
//           "PATCHED"), which the loader looks for in "libraries" at start
//   legacy  the universal jar and the client libraries
// Otherwise the install runs again. A file a step only names in its
// arguments counts for nothing: it may be one that no step writes.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "forge_install/modern_profile.h"

namespace velmora::forge_install {

// The files the client-side processors of `profile` leave for the launch:
// each output they declare that lies in `libraries_dir` ("[g:a:v]", written
// so or through a data value's "client" form), then the patched client jar.
// Each file once, in the order first named (a step's outputs in the order of
// their names).
std::vector<std::filesystem::path> step_output_files(const ModernInstallProfile& profile,
                                                     const std::filesystem::path& libraries_dir);

// The first of `files` that is not present, each looked at once.
std::optional<std::filesystem::path> first_missing(std::span<const std::filesystem::path> files);
// Whether every one of `files` is present.
bool all_present(std::span<const std::filesystem::path> files);

}  // namespace velmora::forge_install
