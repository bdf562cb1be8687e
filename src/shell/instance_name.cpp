/*
 * Picks the single-instance name by comparing the folder pair in use with the per-user pair,
 * hashing the configuration path when they differ.
 */
#include "shell/instance_name.h"

#include <system_error>

#include "platform/crypto/digest.h"
#include "shell/config.h"

namespace velmora::shell {

std::string instance_name(const paths::Folders& running, const std::optional<paths::Folders>& per_user) {
  const std::string identifier(config::identifier);
  if (per_user && running == *per_user) return identifier;
  std::error_code error;
  // weakly_canonical accepts a path whose tail does not exist yet, so a first start gets a name
  // before its folder is created.
  std::filesystem::path folder = std::filesystem::weakly_canonical(running.config, error);
  if (error) folder = running.config.lexically_normal();
  return identifier + ".portable_" + crypto::sha256_hex(folder.string()).substr(0, 16);
}

std::string process_instance_name() {
  auto per_user = paths::locate_folders(std::nullopt, paths::process_environment());
  return instance_name(paths::Folders{paths::config_dir(), paths::data_dir()},
                       per_user ? std::optional(*per_user) : std::nullopt);
}

}  // namespace velmora::shell
