// Whether a finished install is still whole, before its record is trusted.
//
// The record ("state.json") says that an install once finished; the files it
// left may have gone since (deleted by hand, by a cleaner, by a failed copy),
// and the loader then stops at its own check of a corrupted installation. A
// finished install counts only while every file that its launch information
// hands over is present:
//   modern  the loader version JSON's libraries, and the files the client
//           steps of the install profile write (the patched client jar, its
//           "-srg" and "-extra" jars, ...)
//   legacy  the universal jar and the client libraries
// Otherwise the install runs again.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "forge_install/modern_profile.h"

namespace velmora::forge_install {

// The files the client-side processors of `profile` write: every library
// artifact ("[g:a:v]", written so or through a data value's "client" form)
// that one names in its arguments or outputs and that the profile does not
// list as a library (those are inputs, made present before the steps run).
// Each file once, in the order first named; an artifact without a place below
// `libraries_dir` is left out.
std::vector<std::filesystem::path> step_output_files(const ModernInstallProfile& profile,
                                                     const std::filesystem::path& libraries_dir);

// Whether every one of `files` is present, each looked at once.
bool all_present(std::span<const std::filesystem::path> files);

}  // namespace velmora::forge_install
