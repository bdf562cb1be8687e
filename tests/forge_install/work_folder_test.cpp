/*
 * Pins down what the install's working folder, addresses, state file and error texts look like
 * from outside. Folder names and installer addresses are built from loader, game and loader
 * version, and unsuitable folder parts come back as a parse error. The state file is written and
 * read back in temporary folders, and whatever cannot be read as a full record counts as no state.
 * Reading a state and finding it complete are separate steps, so both are tested.
 */
#include "forge_install/work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/bounded_child.h"
#include "support/fs_checks.h"
#include "support/temp_dir.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;

TEST(ForgeInstallError, Texts) {
  // A disk error can be made from a text or from an error code, and the code supplies its own
  // message and number, here 13 for a refused permission. The exit code of a failed step has three
  // forms: a number, which may be negative, "inconnu" when there is none, and "signal 9" for a
  // step that was killed.
  const std::pair<ForgeInstallError, const char*> cases[] = {
      {ForgeInstallError::network("error sending request for url (http://x/)"),
       "erreur réseau: error sending request for url (http://x/)"},
      {ForgeInstallError::disk("No space left on device (os error 28)"),
       "erreur disque: No space left on device (os error 28)"},
      {ForgeInstallError::disk(std::make_error_code(std::errc::permission_denied)),
       "erreur disque: Permission denied (os error 13)"},
      {ForgeInstallError::parse("install_profile.json invalide: x"),
       "erreur de parsing: install_profile.json invalide: x"},
      {ForgeInstallError::step_failed("net.minecraftforge:installertools:1.3.0", 1),
       "l'étape d'installation \"net.minecraftforge:installertools:1.3.0\" a échoué (code de sortie 1) — "
       "voir les logs "
       "dans forge_cache/"},
      {ForgeInstallError::step_failed("a:b:c", -3),
       "l'étape d'installation \"a:b:c\" a échoué (code de sortie -3) — voir les logs dans forge_cache/"},
      {ForgeInstallError::step_failed("a:b:c", std::nullopt),
       "l'étape d'installation \"a:b:c\" a échoué (code de sortie inconnu) — voir les logs dans "
       "forge_cache/"},
      {ForgeInstallError::step_killed("a:b:c", 9),
       "l'étape d'installation \"a:b:c\" a échoué (code de sortie signal 9) — voir les logs dans "
       "forge_cache/"},
      {ForgeInstallError::no_installer("neoforge", "21.0.167", "1.21"),
       "aucun installeur neoforge 21.0.167 trouvé pour Minecraft 1.21"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

// Two installs may share a folder only if loader, game and loader version all agree; otherwise one
// could take the other's files or finished state for its own.
TEST(WorkFolder, OneFolderPerLoaderGameAndLoaderVersion) {
  auto dir = forge_work_dir("/g", "forge", "1.20.1", "47.1.0");
  ASSERT_TRUE(dir) << dir.error().text();
  EXPECT_EQ(*dir, stdfs::path("/g/forge_cache/forge-1.20.1-47.1.0"));
  EXPECT_EQ(*forge_work_dir("/g", "neoforge", "1.21", "21.0.167"),
            stdfs::path("/g/forge_cache/neoforge-1.21-21.0.167"));
  // The loader version is the same on both sides, so only the game version keeps these folders
  // apart.
  EXPECT_NE(*forge_work_dir("/g", "neoforge", "1.21", "21.1.5"),
            *forge_work_dir("/g", "neoforge", "1.21.1", "21.1.5"));

  // Each of the three parts is judged alone, before the name is made. That is why ".." is refused
  // as a version although "forge-1.20.1-.." would be a single folder name. Backslashes and drive
  // prefixes are refused on every system, and so is an empty part.
  const std::tuple<const char*, const char*, const char*> refused[] = {
      {"forge", "1.20.1", "../../x"}, {"forge", "1.20.1", "47/1"}, {"forge", "1.20.1", "47\\1"},
      {"forge", "1.20.1", ".."},      {"forge", "1.20.1", ""},     {"forge", "/abs", "1"},
      {"../f", "1.20.1", "1"},        {"forge", "C:x", "1"},
  };
  for (const auto& [loader, game, version] : refused) {
    auto refusal = forge_work_dir("/g", loader, game, version);
    ASSERT_FALSE(refusal) << loader << " " << game << " " << version;
    // The kind is what code can act on. The text is compared only up to "nom refusé", which leaves
    // the rest of the message free.
    EXPECT_EQ(refusal.error().kind, ForgeInstallError::Kind::parse);
    EXPECT_TRUE(refusal.error().text().starts_with("erreur de parsing: nom refusé"))
        << refusal.error().text();
  }
}

TEST(WorkFolder, InstallerAddressesAndDefaultRepositories) {
  services::Services services = services::Services::defaults();
  // Made-up bases without a closing slash show that the addresses follow the settings and that the
  // slash is added while building them.
  services.forge_maven = "https://forge.example";
  services.neoforge_maven = "https://neo.example";
  services.game_libraries = "https://libs.example";
  // Forge addresses join game and loader version, so a loader version that already ends in the
  // game version repeats it: 1.7.10-10.13.4.1614-1.7.10. NeoForge addresses ignore the game, and
  // 1.21 and 1.21.1 give the same one. The loader name is matched by exact case, so "Neoforge"
  // takes the Forge form. Reserved characters are escaped in both folder and file name; a raw "?"
  // would start a query and cut the path short.
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"forge", "1.20.1", "47.1.0",
       "https://forge.example/net/minecraftforge/forge/1.20.1-47.1.0/forge-1.20.1-47.1.0-installer.jar"},
      {"forge", "1.7.10", "10.13.4.1614-1.7.10",
       "https://forge.example/net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/"
       "forge-1.7.10-10.13.4.1614-1.7.10-installer.jar"},
      {"neoforge", "1.21", "21.0.167",
       "https://neo.example/releases/net/neoforged/neoforge/21.0.167/neoforge-21.0.167-installer.jar"},
      {"neoforge", "1.21.1", "21.0.167",
       "https://neo.example/releases/net/neoforged/neoforge/21.0.167/neoforge-21.0.167-installer.jar"},
      {"Neoforge", "1.21", "21.0.167",
       "https://forge.example/net/minecraftforge/forge/1.21-21.0.167/forge-1.21-21.0.167-installer.jar"},
      {"forge", "1.20.1", "47 1?#",
       "https://forge.example/net/minecraftforge/forge/1.20.1-47%201%3F%23/"
       "forge-1.20.1-47%201%3F%23-installer.jar"},
  };
  for (const auto& [loader, game, version, url] : cases)
    EXPECT_EQ(installer_url(services, loader, game, version), url);
  // Repositories end in a slash, so a relative library path can be appended directly. The NeoForge
  // one also carries the "releases/" part that its installer address uses.
  EXPECT_EQ(default_repository(services, "forge"), "https://forge.example/");
  EXPECT_EQ(default_repository(services, "neoforge"), "https://neo.example/releases/");
  EXPECT_EQ(legacy_repository(services), "https://libs.example/");
}

TEST(InstallState, WrittenInItsStoredForm) {
  test::TempDir dir;
  const InstallState state{"1.20.1", "forge", "1.20.1-forge-47.2.0", "completed"};
  ASSERT_TRUE(write_install_state(dir.path(), state));
  // The whole text is compared: field order, two-space indent and no line break at the end.
  // Another layout would still read back, so only this check notices a change of form.
  EXPECT_EQ(test::read_text(dir / "state.json"),
            "{\n  \"minecraft\": \"1.20.1\",\n  \"loader\": \"forge\",\n  \"loader_version\": "
            "\"1.20.1-forge-47.2.0\",\n"
            "  \"state\": \"completed\"\n}");
  auto back = read_install_state(dir.path());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->loader_version, "1.20.1-forge-47.2.0");
  EXPECT_TRUE(back->completed());
  // Written over an older file; no temporary file stays beside it.
  ASSERT_TRUE(write_install_state(dir.path(), InstallState{"", "forge", "", "completed"}));
  // Empty fields survive the round trip, and the empty value proves that the second write replaced
  // the first.
  EXPECT_EQ(read_install_state(dir.path())->minecraft, "");
  // Counts the folder's entries; one means that state.json is alone after two writes.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 1);
  // A folder that does not exist cannot take it.
  auto failed = write_install_state(dir / "absent", state);
  // The writer does not create the folder itself, so it has to exist beforehand. The failure is
  // reported as a disk error.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ForgeInstallError::Kind::disk);
}

// A state file made into a FIFO (reading it waited for a writer for good) or
// a link to /dev/zero (read until memory ran out) reads as no state, at once:
// the install runs again.
TEST(InstallState, AStateFileThatIsNoFileReadsAsNoneAtOnce) {
  for (const test::NonFile& kind : test::non_files()) {
    test::TempDir dir;
    kind.make(dir / "state.json");
    // The read runs under run_bounded(), so a read that does not end cannot hold up the whole test
    // run. The lambda turns the result into a code, 0 for no state and 1 for a state, and a
    // negative code is reported as an end by a signal.
    const int code = test::run_bounded([&] { return read_install_state(dir.path()) ? 1 : 0; });
    EXPECT_EQ(code, 0) << kind.label << (code < 0 ? ": ended by a signal" : ": read as a state");
  }
}

TEST(InstallState, ReadOnlyWhenComplete) {
  // Extra fields are ignored, but all else is strict: a missing `state`, a number where a string
  // belongs or text after the closing brace makes the file count as no state.
  const std::pair<const char*, bool> cases[] = {
      {R"({"minecraft": "1", "loader": "forge", "loader_version": "v", "state": "completed", "extra": [1]})",
       true},
      {R"({"minecraft": "1", "loader": "forge", "loader_version": "v"})", false},
      {R"({"minecraft": 1, "loader": "forge", "loader_version": "v", "state": "completed"})", false},
      {R"({"minecraft": "1", "loader": "forge", "loader_version": "v", "state": "completed"} trailing)",
       false},
      {"not json", false},
  };
  for (const auto& [text, readable] : cases) {
    test::TempDir dir;
    test::write_text(dir / "state.json", text);
    EXPECT_EQ(read_install_state(dir.path()).has_value(), readable) << text;
  }
  // A folder without a state file gives the same answer as an unreadable one, so callers have one
  // case to handle.
  test::TempDir empty;
  EXPECT_FALSE(read_install_state(empty.path()));
  const std::pair<const char*, bool> states[] = {
      {"completed", true}, {"Completed", false}, {"completed ", false}, {"", false}};
  // Only the exact word counts; another case or a trailing space means not complete. The extra
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  for (const auto& [word, done] : states)
    EXPECT_EQ((InstallState{"", "", "", word}.completed()), done) << word;
}

}  // namespace
}  // namespace velmora::forge_install
