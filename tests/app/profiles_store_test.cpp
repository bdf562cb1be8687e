/*
 * Checks how the profiles file is read, written and changed, using real files in temporary
 * folders. The tests load a state or build one by hand, change it through the app functions, then
 * compare the state in memory with the file's bytes or with a second load. They cover strict
 * parsing, the exact saved form, sealing of access tokens, the rules for the active profile, and
 * the copy kept of a file that could not be read.
 */
#include "app/profiles_store.h"

#include <gtest/gtest.h>

#include "app/state_fixture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

app::Profile offline(std::string id, std::string name) {
  return app::Profile{std::move(id), std::move(name), "u-" + name, app::AuthKind::Offline, {}};
}

// A store on its own file, as start-up leaves it.
struct ProfilesFile {
  // Declared first because the sealer and the path are built from it; members are initialised in
  // this order and destroyed in reverse, so the folder outlives the others.
  TempDir dir;
  crypto::Sealer sealer{dir / "keys" / "seal.key"};
  std::filesystem::path path = dir / "config" / "profiles.json";
  ProfilesFile() { std::filesystem::create_directories(path.parent_path()); }

  // Reads the file anew on each call, so comparing its result with a state in memory shows what
  // was really saved.
  app::PersistedState load() { return app::load_profiles(dir / "config", sealer); }
  std::string text() { return read_text(path); }
};

// Each text has one defect that refuses the whole file: a kind in the wrong case, a repeated key,
// a missing uuid, a kind with two variants or a non-null payload, a number as an id, a null or
// absent profile list, a leading byte order mark, or a trailing brace.
TEST(ProfilesStore, RefusedFilesGiveAnEmptyStoreAndStayUntouched) {
  const char* cases[] = {
      R"({"profiles": [{"id": "a", "username": "n", "uuid": "u", "kind": "offline"}], "active_id": "a"})",
      R"({"profiles": [{"id": "a", "username": "n", "uuid": "u", "kind": "Offline", "id": "b"}]})",
      R"({"profiles": [{"id": "a", "username": "n", "kind": "Offline"}]})",
      R"({"profiles": [{"id": "a", "username": "n", "uuid": "u", "kind": {"Offline": null, "Microsoft": null}}]})",
      R"({"profiles": [{"id": "a", "username": "n", "uuid": "u", "kind": {"Offline": 1}}]})",
      R"({"profiles": [{"id": 5, "username": "n", "uuid": "u", "kind": "Offline"}]})",
      R"({"profiles": [], "active_id": 3})",
      R"({"profiles": null})",
      R"({"active_id": "a"})",
      "\xEF\xBB\xBF{\"profiles\": []}",
      R"({"profiles": []}})",
  };
  for (const char* text : cases) {
    ProfilesFile file;
    write_text(file.path, text);
    app::PersistedState state = file.load();
    EXPECT_TRUE(state.profiles.empty()) << text;
    EXPECT_FALSE(state.active_id) << text;
    // The path is set even when the content is refused, so the state still knows its file.
    EXPECT_EQ(state.path, file.path.string());
    // Loading must leave the refused text byte for byte as it was.
    EXPECT_EQ(file.text(), text);
  }
}

// Unknown keys are ignored, and kind may be a plain string or an object with a null payload. A
// null token and an absent one both read as none, and an unsealed token is taken as it is.
TEST(ProfilesStore, AcceptedFormsAndTheirValues) {
  ProfilesFile file;
  write_text(file.path, R"({"extra": [1, {"x": null}], "profiles": [
      {"id": "a", "username": "Ana", "uuid": "ua", "kind": {"Microsoft": null}, "access_token": "plain-old", "skin": 1},
      {"id": "b", "username": "Bo", "uuid": "ub", "kind": "Offline", "access_token": null},
      {"id": "c", "username": "Cy", "uuid": "uc", "kind": "Offline"}], "active_id": null})");
  app::PersistedState state = file.load();
  ASSERT_EQ(state.profiles.size(), 3u);
  EXPECT_EQ(state.profiles[0], (app::Profile{"a", "Ana", "ua", app::AuthKind::Microsoft, "plain-old"}));
  EXPECT_EQ(state.profiles[1], (app::Profile{"b", "Bo", "ub", app::AuthKind::Offline, {}}));
  EXPECT_EQ(state.profiles[2].access_token, std::nullopt);
  EXPECT_FALSE(state.active_id);
}

// Pins the layout: two-space indent, fixed key order, missing values written as null, and no
// newline at the end.
TEST(ProfilesStore, GoldenBytesOfTheSavedFile) {
  ProfilesFile file;
  app::PersistedState state = file.load();
  ASSERT_TRUE(app::save_profiles(state, file.sealer));
  EXPECT_EQ(file.text(), "{\n  \"profiles\": [],\n  \"active_id\": null\n}");

  // Adding to a store with no active profile also makes the new one active, and the accented name
  // is written as it is, not escaped.
  ASSERT_TRUE(
      app::add_profile(state, app::Profile{"id-1", "Zoé", "u-1", app::AuthKind::Offline, {}}, file.sealer));
  EXPECT_EQ(file.text(),
            "{\n"
            "  \"profiles\": [\n"
            "    {\n"
            "      \"id\": \"id-1\",\n"
            "      \"username\": \"Zoé\",\n"
            "      \"uuid\": \"u-1\",\n"
            "      \"kind\": \"Offline\",\n"
            "      \"access_token\": null\n"
            "    }\n"
            "  ],\n"
            "  \"active_id\": \"id-1\"\n"
            "}");
  // The mask keeps only the permission bits; what remains must be read and write for the owner
  // alone (0600), as the file can hold tokens.
  const auto mode = std::filesystem::status(file.path).permissions();
  EXPECT_EQ(mode & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(ProfilesStore, PlainTokenFromAnOlderFileIsSealedAtTheNextSave) {
  ProfilesFile file;
  write_text(file.path, R"({"profiles": [{"id": "a", "username": "n", "uuid": "u", "kind": "Microsoft",
      "access_token": "mc-token-123"}], "active_id": "a"})");
  app::PersistedState state = file.load();
  // An assert, since the checks below mean something only if the plain token was read in the first
  // place.
  ASSERT_EQ(state.profiles.at(0).access_token, "mc-token-123");
  ASSERT_TRUE(app::save_profiles(state, file.sealer));
  EXPECT_EQ(file.text().find("mc-token-123"), std::string::npos);
  EXPECT_NE(file.text().find("\"access_token\": \"sealed:v1:"), std::string::npos);
  // Loading again must unseal the token to its first value, so sealing changes the file but not
  // the profile.
  EXPECT_EQ(file.load().profiles, state.profiles);
}

// A token that this sealer cannot open costs only the token: the profile, its kind and the active
// id are kept.
TEST(ProfilesStore, TokenSealedElsewhereReadsAsNoneAndKeepsTheRest) {
  ProfilesFile file;
  const crypto::Sealer other(file.dir / "other" / "seal.key");
  app::PersistedState foreign{
      {app::Profile{"a", "n", "u", app::AuthKind::Microsoft, "secret"}, offline("b", "m")}, "b", ""};
  // The text is written directly, sealed with the other key, so that loading meets a token from a
  // different sealer.
  write_text(file.path, app::profiles_file_text(foreign, other));
  app::PersistedState state = file.load();
  ASSERT_EQ(state.profiles.size(), 2u);
  EXPECT_EQ(state.profiles[0].access_token, std::nullopt);
  EXPECT_EQ(state.profiles[0].kind, app::AuthKind::Microsoft);
  EXPECT_EQ(state.active_id, "b");
}

TEST(ProfilesStore, TokenThatCannotBeSealedIsWrittenAsNull) {
  TempDir dir;
  // A regular file stands where the key's folder would be, so no key can be made beneath it.
  write_text(dir / "file", "");
  const crypto::Sealer no_key(dir / "file" / "seal.key");
  app::PersistedState state{{app::Profile{"a", "n", "u", app::AuthKind::Microsoft, "secret"}}, "a", ""};
  const std::string text = app::profiles_file_text(state, no_key);
  // Without a key the token is dropped from the output and never written in plain form.
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_NE(text.find("\"access_token\": null"), std::string::npos);
}

// A new profile becomes active only when there is no active id: "a" stays active after "b" is
// added, but once the id is reset, "c" takes its place.
TEST(ProfilesStore, AddKeepsAnActiveProfileAndFillsAMissingOne) {
  ProfilesFile file;
  app::PersistedState state = file.load();
  ASSERT_TRUE(app::add_profile(state, offline("a", "same"), file.sealer));
  EXPECT_EQ(state.active_id, "a");
  ASSERT_TRUE(app::add_profile(state, offline("b", "same"), file.sealer));  // same name: both kept
  EXPECT_EQ(state.active_id, "a");
  ASSERT_EQ(state.profiles.size(), 2u);

  state.active_id.reset();  // as a file with "active_id": null gives it
  ASSERT_TRUE(app::add_profile(state, offline("c", "x"), file.sealer));
  EXPECT_EQ(state.active_id, "c");
  // Checked in the file too, so the new active id was saved and not only set in memory.
  EXPECT_EQ(file.load().active_id, "c");
}

TEST(ProfilesStore, RemoveMovesTheActiveProfileOnlyWhenItWasRemoved) {
  // One removal from the profiles a, b and c: the active id before, the id to remove, the ids left
  // in order, and the active id afterwards.
  struct Case {
    std::optional<std::string> active_before;
    std::string removed;
    std::vector<std::string> left;
    std::optional<std::string> active_after;
  };
  const Case cases[] = {
      {"b", "b", {"a", "c"}, "a"},          // the first remaining profile takes over
      {"b", "a", {"b", "c"}, "b"},          // another one: unchanged
      {"ghost", "a", {"b", "c"}, "ghost"},  // naming nobody: unchanged
      {std::nullopt, "c", {"a", "b"}, std::nullopt},
      {"a", "zzz", {"a", "b", "c"}, "a"},
  };
  for (const Case& c : cases) {
    ProfilesFile file;
    // Built by hand with the path set and no file on disk yet, so the load at the end succeeds
    // only if the removal saved.
    app::PersistedState state{
        {offline("a", "1"), offline("b", "2"), offline("c", "3")}, c.active_before, file.path.string()};
    // Removing an id that matches nobody, such as "zzz", is also a success.
    ASSERT_TRUE(app::remove_profile(state, c.removed, file.sealer));
    std::vector<std::string> ids;
    for (const app::Profile& p : state.profiles) ids.push_back(p.id);
    EXPECT_EQ(ids, c.left) << c.removed;
    EXPECT_EQ(state.active_id, c.active_after) << c.removed;
    // Written even when nothing was removed.
    EXPECT_EQ(file.load().profiles, state.profiles);
  }
}

// Both profiles share the id "a", so one removal empties the list and no remaining profile can
// become active.
TEST(ProfilesStore, RemovingTheLastProfileLeavesNoActiveOne) {
  ProfilesFile file;
  app::PersistedState state{{offline("a", "1"), offline("a", "1bis")}, "a", file.path.string()};
  ASSERT_TRUE(app::remove_profile(state, "a", file.sealer));  // every profile with the id goes
  EXPECT_TRUE(state.profiles.empty());
  EXPECT_FALSE(state.active_id);
}

TEST(ProfilesStore, SetActiveWithAnUnknownIdWritesNothing) {
  ProfilesFile file;
  app::PersistedState state{{offline("a", "1"), offline("b", "2")}, "a", file.path.string()};
  // Ids are compared with their case, so "B" does not match "b"; the call still succeeds and the
  // active id stays.
  ASSERT_TRUE(app::set_active(state, "B", file.sealer));
  EXPECT_EQ(state.active_id, "a");
  // The file has not existed so far, so its absence proves that nothing was saved.
  EXPECT_FALSE(std::filesystem::exists(file.path));
  ASSERT_TRUE(app::set_active(state, "b", file.sealer));
  EXPECT_EQ(state.active_id, "b");
  EXPECT_EQ(file.load().active_id, "b");
}

// The refused file loads as an empty store, so the next save would replace its content for good; a
// copy must be kept first.
TEST(ProfilesStore, InvalidFileIsKeptBesideItBeforeTheFirstChange) {
  ProfilesFile file;
  const std::string bad = R"({"profiles": [{"id": "a", "username": "n", "uuid": "u", "kind": "offline"}]})";
  write_text(file.path, bad);
  app::PersistedState state = file.load();
  ASSERT_TRUE(app::add_profile(state, offline("b", "x"), file.sealer));
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.path.parent_path())) {
    // Only the start of the copy's name is fixed, so the folder is searched by prefix.
    if (entry.path().filename().string().starts_with("profiles.json.invalid-")) {
      ++copies;
      EXPECT_EQ(read_text(entry.path()), bad);
    }
  }
  // One change makes exactly one copy, and the check in the loop shows it holds the original
  // bytes.
  EXPECT_EQ(copies, 1);
  // The new file holds just the added profile; nothing from the refused file is carried over.
  EXPECT_EQ(file.load().profiles.size(), 1u);
}

}  // namespace
}  // namespace velmora
