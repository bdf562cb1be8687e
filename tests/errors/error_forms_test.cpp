/*
 * Checks the exact user-facing text of errors built by several modules: the shared forms
 * themselves, then the version, Fabric, auth and update errors. Each table row pairs a text
 * already produced by the code with the literal expected, and one loop compares them. The texts
 * are compared whole, so a changed prefix, accent or space fails its row.
 */
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "auth/auth_error.h"
#include "errors/forms.h"
#include "loaders/fabric_error.h"
#include "shell/updater/update_error.h"
#include "versions/error.h"

namespace velmora {
namespace {

using loaders::FabricInstallError;
using shell::updater::UpdateError;
using versions::VersionError;

// The three forms, spelled out once here so that a slip in either the forms or
// a module's choice of form shows.
TEST(ErrorForms, EveryModuleKindTakesItsForm) {
  // The texts are computed while the table is built, so the loop compares plain strings. An empty
  // cause keeps the space after the colon. Errors about a jar or the asset index put their own
  // phrase between the parsing prefix and the cause, and an update's manifest kind takes the
  // parsing form too.
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"forms network", errors::network("c"), "erreur réseau: c"},
      {"forms disk", errors::disk("c"), "erreur disque: c"},
      {"forms parsing", errors::parsing("c"), "erreur de parsing: c"},
      {"forms empty cause", errors::parsing(""), "erreur de parsing: "},
      {"version network", VersionError::network(std::string("c")).text(), "erreur réseau: c"},
      {"version disk", VersionError::disk(std::string("c")).text(), "erreur disque: c"},
      {"version os disk", VersionError::disk(std::make_error_code(std::errc::permission_denied)).text(),
       "erreur disque: Permission denied (os error 13)"},
      {"version parsing", VersionError::parsing("c").text(), "erreur de parsing: c"},
      {"version not found", VersionError::not_found("1.0").text(),
       "version 1.0 introuvable dans le manifest Mojang"},
      {"natives jar", VersionError::bad_natives_jar("c").text(),
       "erreur de parsing: jar de natives invalide: c"},
      {"jar entry", VersionError::unreadable_jar_entry("c").text(),
       "erreur de parsing: entrée de jar illisible: c"},
      {"extraction", VersionError::extraction_failed("c").text(),
       "erreur de parsing: échec de l'extraction: c"},
      {"asset index", VersionError::bad_asset_index("c").text(),
       "erreur de parsing: index des assets invalide: c"},
      {"fabric network", FabricInstallError::network("c").text(), "erreur réseau: c"},
      {"fabric disk", FabricInstallError::disk("c").text(), "erreur disque: c"},
      {"auth network", auth::AuthError::network("c").text(), "erreur réseau: c"},
      {"update network", UpdateError{UpdateError::Kind::network, "c"}.text(), "erreur réseau: c"},
      {"update manifest", UpdateError{UpdateError::Kind::manifest, "c"}.text(), "erreur de parsing: c"},
      {"update disk", UpdateError{UpdateError::Kind::disk, "c"}.text(), "erreur disque: c"},
  };
  // EXPECT rather than ASSERT, so one wrong row doesn't hide the others; the row's name tells
  // which failed.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

}  // namespace
}  // namespace velmora
