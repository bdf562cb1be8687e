// The one error of the Forge and NeoForge install. Every step passes the
// errors of the steps it calls on unchanged; the launch shows `text()`.
//
//   network       "erreur réseau: {cause}"
//   disk          "erreur disque: {cause}"
//   parse         "erreur de parsing: {detail}"
//   step_failed   "l'étape d'installation "{coordinate}" a échoué (code de sortie {code}) — voir les logs
//   dans forge_cache/"
//                 ({code} is "signal N" for a process killed by signal N, "inconnu" for
//                 one that ended without either, e.g. killed past its time limit)
//   no_installer  "aucun installeur {loader} {loader_version} trouvé pour Minecraft {game_version}"
//   bad_output    a step ended well, but a file it declares is not right (its log stays):
//                 "l'étape d'installation "{coordinate}" n'a pas écrit {file} — voir les logs
//                 dans forge_cache/", or "l'étape d'installation "{coordinate}" a écrit {file}
//                 avec une empreinte SHA-1 inattendue (attendue {sha1}, reçue {found}) — voir
//                 les logs dans forge_cache/"; and, once every step has run, for a file the
//                 launch needs: "installation du modloader incomplète: {file} manque — voir les
//                 logs dans forge_cache/"
//
// Parse details of the archives (installer_archive.h):
//   "entrée "{name}" manquante dans l'archive"
//   "archive illisible: entrée "{name}" trop volumineuse (plus de N octets)"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::forge_install {

struct ForgeInstallError {
  enum class Kind { network, disk, parse, step_failed, no_installer, bad_output };
  Kind kind = Kind::parse;
  // network, disk: the cause; parse: the detail; step_failed, bad_output: the jar coordinate
  // (bad_output: empty once every step has run)
  std::string detail;
  std::optional<int> exit_code;                      // step_failed
  std::string loader, loader_version, game_version;  // no_installer
  std::optional<int> signal;                         // step_failed by a signal
  std::string file, sha1;                            // bad_output: the file and its declared SHA-1
  std::optional<std::string> found_sha1;             // bad_output: the SHA-1 of the file there, if any

  std::string text() const;

  static ForgeInstallError network(std::string cause);
  static ForgeInstallError disk(std::string cause);
  // The system's message for `error`, as every disk text of the launcher gives it.
  static ForgeInstallError disk(const std::error_code& error);
  static ForgeInstallError parse(std::string detail);
  // The parse error of an installer entry that is absent or cannot be opened.
  static ForgeInstallError missing_entry(std::string_view name);
  static ForgeInstallError step_failed(std::string coordinate, std::optional<int> exit_code);
  static ForgeInstallError step_killed(std::string coordinate, int signal);
  static ForgeInstallError no_installer(std::string loader, std::string loader_version,
                                        std::string game_version);
  // The step `coordinate` wrote `file` with the SHA-1 `found`, or did not write it (none).
  static ForgeInstallError bad_output(std::string coordinate, std::string file, std::string sha1,
                                      std::optional<std::string> found);
  // Every step has run, and `file`, which the launch needs, is not there.
  static ForgeInstallError incomplete(std::string file);
};

}  // namespace velmora::forge_install
