/*
 * Builds the install's errors and turns them into the French text the launch shows. The factories
 * end up in of_kind, which sets the kind and the detail, and then fill the extra fields their kind
 * needs. text() switches on the kind and reads those same fields back, so a new field has to be
 * set in a factory and read in the matching case. Some factories build on another: a killed step
 * is a failed step without an exit code, and an incomplete install is a bad output without a
 * coordinate.
 */
#include "forge_install/error.h"

#include "errors/forms.h"
#include "platform/fs/files.h"

namespace velmora::forge_install {

namespace {

// Brings its own leading space, so the texts add none. It is wrapped in std::string where it is
// appended, since + between a string and a string_view does not compile before C++26.
constexpr std::string_view see_logs = " — voir les logs dans forge_cache/";

ForgeInstallError of_kind(ForgeInstallError::Kind kind, std::string detail) {
  ForgeInstallError error;
  error.kind = kind;
  error.detail = std::move(detail);
  return error;
}

}  // namespace

std::string ForgeInstallError::text() const {
  switch (kind) {
    case Kind::network:
      return errors::network(detail);
    case Kind::disk:
      return errors::disk(detail);
    case Kind::parse:
      return errors::parsing(detail);
    case Kind::step_failed:
      // An exit code wins over a signal, and having neither gives "inconnu". A step killed by
      // signal 9 reads "(code de sortie signal 9)".
      return "l'étape d'installation \"" + detail + "\" a échoué (code de sortie " +
             (exit_code ? std::to_string(*exit_code)
              : signal  ? "signal " + std::to_string(*signal)
                        : std::string("inconnu")) +
             ")" + std::string(see_logs);
    case Kind::no_installer:
      return "aucun installeur " + loader + " " + loader_version + " trouvé pour Minecraft " + game_version;
    case Kind::bad_output:
      // An empty detail marks the error made by incomplete(), so it is tested before the two texts
      // that quote a step.
      if (detail.empty())
        return "installation du modloader incomplète: " + file + " manque" + std::string(see_logs);
      // Has to come before the last text, which dereferences found_sha1.
      if (!found_sha1)
        return "l'étape d'installation \"" + detail + "\" n'a pas écrit " + file + std::string(see_logs);
      return "l'étape d'installation \"" + detail + "\" a écrit " + file +
             " avec une empreinte SHA-1 inattendue (attendue " + sha1 + ", reçue " + *found_sha1 + ")" +
             std::string(see_logs);
  }
  // The listed kinds all return above; this gives any other value of the enum a text.
  return detail;
}

ForgeInstallError ForgeInstallError::network(std::string cause) {
  return of_kind(Kind::network, std::move(cause));
}

ForgeInstallError ForgeInstallError::disk(std::string cause) { return of_kind(Kind::disk, std::move(cause)); }

ForgeInstallError ForgeInstallError::disk(const std::error_code& error) {
  return disk(fs::disk_error_text(error));
}

ForgeInstallError ForgeInstallError::parse(std::string detail) {
  return of_kind(Kind::parse, std::move(detail));
}

ForgeInstallError ForgeInstallError::missing_entry(std::string_view name) {
  return parse("entrée \"" + std::string(name) + "\" manquante dans l'archive");
}

ForgeInstallError ForgeInstallError::step_failed(std::string coordinate, std::optional<int> exit_code) {
  ForgeInstallError error = of_kind(Kind::step_failed, std::move(coordinate));
  error.exit_code = exit_code;
  return error;
}

ForgeInstallError ForgeInstallError::step_killed(std::string coordinate, int signal) {
  // No exit code is passed on, because text() would prefer it and hide the signal.
  ForgeInstallError error = step_failed(std::move(coordinate), std::nullopt);
  error.signal = signal;
  return error;
}

ForgeInstallError ForgeInstallError::no_installer(std::string loader, std::string loader_version,
                                                  std::string game_version) {
  ForgeInstallError error = of_kind(Kind::no_installer, {});
  error.loader = std::move(loader);
  error.loader_version = std::move(loader_version);
  error.game_version = std::move(game_version);
  return error;
}

ForgeInstallError ForgeInstallError::bad_output(std::string coordinate, std::string file, std::string sha1,
                                                std::optional<std::string> found) {
  ForgeInstallError error = of_kind(Kind::bad_output, std::move(coordinate));
  error.file = std::move(file);
  error.sha1 = std::move(sha1);
  error.found_sha1 = std::move(found);
  return error;
}

ForgeInstallError ForgeInstallError::incomplete(std::string file) {
  // The empty coordinate selects the "incomplète" text, which uses neither digest.
  return bad_output({}, std::move(file), {}, {});
}

}  // namespace velmora::forge_install
