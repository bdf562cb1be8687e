// Relative names that no folder can hold once placed, as a hostile archive
// or manifest lays them out, each with the start of the refusal detail
// (fs/safe_path.h: too_long_text) that names its cause.
#pragma once

#include <string>
#include <vector>

namespace velmora::test {

struct UnplaceableName {
  const char* label;
  std::string name;
  std::string refusal;  // the start of the detail, after the refusal's own prefix
};

// `shown` is what the refusal shows before the name (the archive's folder
// prefix, "overrides/" for a modpack archive's overrides).
inline std::vector<UnplaceableName> unplaceable_names(const std::string& shown) {
  std::string deep;
  for (int i = 0; i < 8000; ++i) deep += "d/";
  const std::string step(256, 's');
  return {{"8,000 folders deep", deep + "f.txt",
           "chemin trop long une fois placé (4096 octets au moins): \"" + shown + "d/d/"},
          {"a step of 256 bytes", "config/" + step + "/a.toml",
           "nom trop long (255 octets au plus): \"" + step.substr(0, 64) + "…\""}};
}

}  // namespace velmora::test
