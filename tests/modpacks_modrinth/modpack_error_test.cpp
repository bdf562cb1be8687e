/*
 * Fixes the French texts that ModpackError produces for its kinds of failure, including how
 * numbers, names and system messages are placed in them. Errors are built through the static
 * factory functions and compared through text(), so changing a wording means changing it here too.
 */
#include "modpacks/errors/modpack_error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora::modpacks {
namespace {

TEST(ModpackError, TextsFillTheirPlaceholdersInOrder) {
  // The two numbers for a refused request differ, so swapping the mod id (306) and the status code
  // (403) would show in the text.
  const std::vector<std::pair<ModpackError, std::string>> cases{
      {ModpackError::network("builder error"), "erreur réseau: builder error"},
      {ModpackError::disk("No space left on device (os error 28)"),
       "erreur disque: No space left on device (os error 28)"},
      {ModpackError::no_version(), "aucune version disponible pour ce modpack"},
      {ModpackError::invalid_archive("manifest.json manquant"),
       "fichier .mrpack invalide: manifest.json manquant"},
      {ModpackError::curseforge_refused(306, 403),
       "l'API CurseForge a refusé la requête pour le mod 306 (code 403) : clé API invalide ou expirée"},
      {ModpackError::curseforge_error(400),
       "l'API CurseForge a renvoyé une erreur (code 400) : clé invalide, expirée, ou requête incorrecte"},
      {ModpackError::unsupported_content_type("shader"),
       "type de contenu \"shader\" non supporté par CurseForge"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

// Only the opening words and the name of the setting are fixed; the rest of the sentence can be
// reworded without breaking this test.
TEST(ModpackError, MissingKeyNamesTheSetting) {
  const std::string text = ModpackError::missing_api_key().text();
  EXPECT_EQ(text.rfind("clé API CurseForge manquante : ", 0), 0u);
  EXPECT_NE(text.find("CURSEFORGE_API_KEY"), std::string::npos);
}

// The overload taking an error code appends the number itself: permission_denied is 13 on Linux,
// giving the same "(os error N)" form that the string overload above receives ready-made.
TEST(ModpackError, DiskFromASystemErrorCarriesItsMessage) {
  EXPECT_EQ(ModpackError::disk(std::make_error_code(std::errc::permission_denied)).text(),
            "erreur disque: Permission denied (os error 13)");
}

}  // namespace
}  // namespace velmora::modpacks
