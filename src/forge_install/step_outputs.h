// The files an install step declares it writes, with their SHA-1: its
// "outputs" map, {file: digest}, each side written as the step's arguments
// are ("{KEY}" data references, "[g:a:v]" artifact references).
//
// A step that exits 0 has done its work only when every declared file is
// there with its SHA-1 (hex, either case); a file of other bytes is removed,
// so that no later run or launch takes it for the step's work. A step whose
// declared files are all there and right already need not run again.
//
// Declared files lie in the "libraries" folder (an artifact reference, or a
// data value naming a path there); an output named otherwise is refused with
// the parse error "sortie de processor invalide: {name} ({jar})".
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forge_install/data_map.h"
#include "forge_install/error.h"
#include "forge_install/modern_profile.h"

namespace velmora::forge_install {

// One declared file of a step.
struct StepOutput {
  std::string relative;  // below the libraries folder
  std::filesystem::path file;
  std::string sha1;  // as declared
};

// Where an output name, its data references already filled, lies in
// `libraries_dir`: "[g:a:v]" is that library's file; an absolute path is
// itself when it lies inside the folder. None for anything else.
std::optional<StepOutput> output_in_libraries(std::string_view name,
                                              const std::filesystem::path& libraries_dir);

// The declared files of `processor`, names and digests filled from `data` (a
// digest written in single quotes loses them), in the map's order.
std::expected<std::vector<StepOutput>, ForgeInstallError> declared_outputs(
    const ProcessorEntry& processor, const DataMap& data, const std::filesystem::path& libraries_dir);

// Every one of `outputs` there with its SHA-1 (read in pieces); an empty
// list does not match, so a step that declares nothing always runs.
bool outputs_match(std::span<const StepOutput> outputs);

// After the step `jar` ran: each output there with its SHA-1, or the step
// fails (bad_output, the first wrong or missing file). Every file found with
// other bytes is removed first.
std::expected<void, ForgeInstallError> check_outputs(std::string_view jar,
                                                     std::span<const StepOutput> outputs,
                                                     const std::filesystem::path& libraries_dir);

}  // namespace velmora::forge_install
