#include "forge_install/error.h"

#include "errors/forms.h"
#include "platform/fs/files.h"

namespace velmora::forge_install {

std::string ForgeInstallError::text() const {
  switch (kind) {
    case Kind::network:
      return errors::network(detail);
    case Kind::disk:
      return errors::disk(detail);
    case Kind::parse:
      return errors::parsing(detail);
    case Kind::step_failed:
      return "l'étape d'installation \"" + detail + "\" a échoué (code de sortie " +
             (exit_code ? std::to_string(*exit_code)
              : signal  ? "signal " + std::to_string(*signal)
                        : std::string("inconnu")) +
             ") — voir les logs dans forge_cache/";
    case Kind::no_installer:
      return "aucun installeur " + loader + " " + loader_version + " trouvé pour Minecraft " + game_version;
  }
  return detail;
}

ForgeInstallError ForgeInstallError::network(std::string cause) {
  return {Kind::network, std::move(cause), {}, {}, {}, {}, {}};
}

ForgeInstallError ForgeInstallError::disk(std::string cause) {
  return {Kind::disk, std::move(cause), {}, {}, {}, {}, {}};
}

ForgeInstallError ForgeInstallError::disk(const std::error_code& error) {
  return disk(fs::disk_error_text(error));
}

ForgeInstallError ForgeInstallError::parse(std::string detail) {
  return {Kind::parse, std::move(detail), {}, {}, {}, {}, {}};
}

ForgeInstallError ForgeInstallError::missing_entry(std::string_view name) {
  return parse("entrée \"" + std::string(name) + "\" manquante dans l'archive");
}

ForgeInstallError ForgeInstallError::step_failed(std::string coordinate, std::optional<int> exit_code) {
  return {Kind::step_failed, std::move(coordinate), exit_code, {}, {}, {}, {}};
}

ForgeInstallError ForgeInstallError::step_killed(std::string coordinate, int signal) {
  ForgeInstallError error = step_failed(std::move(coordinate), std::nullopt);
  error.signal = signal;
  return error;
}

ForgeInstallError ForgeInstallError::no_installer(std::string loader, std::string loader_version,
                                                  std::string game_version) {
  return {Kind::no_installer,      {}, {}, std::move(loader), std::move(loader_version),
          std::move(game_version), {}};
}

}  // namespace velmora::forge_install
