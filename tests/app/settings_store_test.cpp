/*
 * Checks how the launcher's settings travel between settings.json and memory. Tests that touch the
 * disk build an environment inside a temporary folder, plant a file there, then compare what a
 * load returns or what a save leaves. A file is taken whole or refused whole, and a refused one
 * yields the defaults. The token is the exception: it is sealed on the way to disk, opened on the
 * way back, and becomes empty when either step fails, while the other values stay.
 */
#include "app/settings_store.h"

#include <gtest/gtest.h>

#include "app/state_fixture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

TEST(SettingsStore, RefusedFilesGiveTheDefaultsAndStayUntouched) {
  // One fault is enough to refuse a file: 4294967296 is one past the largest 32-bit unsigned
  // value, and a repeated key counts even when both values agree. The first text's amount equals
  // the default of 4096, so only its "/g" and "t" would reveal that it had been read.
  const char* cases[] = {
      R"({"ram_mb": 4096.0, "game_dir": "/g", "github_token": "t"})",
      R"({"ram_mb": -1, "game_dir": "/g", "github_token": "t"})",
      R"({"ram_mb": 4294967296, "game_dir": "/g", "github_token": "t"})",
      R"({"ram_mb": 1024, "game_dir": "/g", "github_token": null})",
      R"({"ram_mb": 1024, "ram_mb": 1024, "game_dir": "/g"})",
      "\xEF\xBB\xBF{\"ram_mb\": 1024, \"game_dir\": \"/g\"}",
      R"({"ram_mb": 1024, "game_dir": "/g"} x)",
      R"({"ram_mb": 1024})",
      R"({"ram_mb": "1024", "game_dir": "/g"})",
      "",
  };
  for (const char* text : cases) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    write_text(env.config_dir / "settings.json", text);
    EXPECT_EQ(app::load_settings(env), app::default_settings(env.data_dir)) << text;
    // A load must not repair or replace a refused file, since the user's text is still in it.
    EXPECT_EQ(read_text(env.config_dir / "settings.json"), text);
  }
}

TEST(SettingsStore, AcceptedFormsAndTheirValues) {
  struct Case {
    const char* text;
    app::AppSettings expected;
  };
  // Both ends of the range, 0 and 4294967295, are accepted. A missing token reads as empty, and
  // unknown keys, another key order and surrounding whitespace do no harm.
  const Case cases[] = {
      {R"({"ram_mb": 0, "game_dir": "", "github_token": ""})", {0, "", ""}},
      {R"({"ram_mb": 4294967295, "game_dir": "/g"})", {4294967295u, "/g", ""}},
      {"\n {\"theme\": {\"dark\": [1, null]}, \"game_dir\": \"/j\", \"ram_mb\": 70000, \"github_token\": "
       "\"ghp_old\"} \r\n\t",
       {70000, "/j", "ghp_old"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    write_text(env.config_dir / "settings.json", c.text);
    EXPECT_EQ(app::load_settings(env), c.expected) << c.text;
  }
}

TEST(SettingsStore, NoFileGivesDefaultsAndCreatesOnlyTheFolder) {
  TempDir dir;
  const app::Environment env = test::temp_environment(dir);
  const app::AppSettings settings = app::load_settings(env);
  EXPECT_EQ(settings.ram_mb, 4096u);
  EXPECT_EQ(settings.game_dir, (dir / "data" / "game").string());
  EXPECT_EQ(settings.github_token, "");
  EXPECT_TRUE(std::filesystem::is_directory(env.config_dir));
  EXPECT_FALSE(std::filesystem::exists(env.config_dir / "settings.json"));
}

TEST(SettingsStore, SavedFileHasExactlyTheThreeKeysAndNoFinalLineFeed) {
  TempDir dir;
  const app::Environment env = test::temp_environment(dir);
  // The "theme" key is planted to show that a save replaces the file instead of merging into it.
  write_text(env.config_dir / "settings.json", R"({"ram_mb": 1, "game_dir": "/old", "theme": "dark"})");
  ASSERT_TRUE(app::save_settings_file(env, app::AppSettings{2048, "/srv/jeu \"é\"", ""}));
  // Compared byte for byte: quotes are escaped, while é stays as its UTF-8 bytes.
  EXPECT_EQ(read_text(env.config_dir / "settings.json"),
            "{\n  \"ram_mb\": 2048,\n  \"game_dir\": \"/srv/jeu \\\"é\\\"\",\n  \"github_token\": \"\"\n}");
  // The file can hold a token, so only its owner may read or write it (0600).
  const auto mode = std::filesystem::status(env.config_dir / "settings.json").permissions();
  EXPECT_EQ(mode & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SettingsStore, TokenIsSealedOnDiskAndPlainInMemory) {
  TempDir dir;
  const app::Environment env = test::temp_environment(dir);
  write_text(env.config_dir / "settings.json",
             R"({"ram_mb": 1024, "game_dir": "/g", "github_token": "ghp_plain"})");
  app::AppSettings settings = app::load_settings(env);
  ASSERT_EQ(settings.github_token, "ghp_plain");  // an older plain value works at once

  ASSERT_TRUE(app::save_settings_file(env, settings));
  const std::string stored = read_text(env.config_dir / "settings.json");
  EXPECT_EQ(stored.find("ghp_plain"), std::string::npos);
  EXPECT_NE(stored.find("\"github_token\": \"sealed:v1:"), std::string::npos);
  // The same environment opens what it sealed, so a save and a load give back equal settings.
  EXPECT_EQ(app::load_settings(env), settings);
}

TEST(SettingsStore, TokenSealedElsewhereReadsAsEmptyAndKeepsTheRest) {
  TempDir dir;
  const app::Environment env = test::temp_environment(dir);
  // A sealer with its own key file stands for another user, whose sealed token this environment
  // cannot open.
  const crypto::Sealer other(dir / "other-user" / "seal.key");
  const std::string foreign = app::settings_file_text(app::AppSettings{3000, "/autre", "ghp_secret"}, other);
  write_text(env.config_dir / "settings.json", foreign);
  EXPECT_EQ(app::load_settings(env), (app::AppSettings{3000, "/autre", ""}));
}

TEST(SettingsStore, TokenThatCannotBeSealedIsNotStoredInTheClear) {
  TempDir dir;
  // A plain file where the key's folder would be makes it impossible to create or read a key below
  // it.
  write_text(dir / "not-a-folder", "");
  app::Environment env = test::temp_environment(dir);
  const crypto::Sealer no_key(dir / "not-a-folder" / "seal.key");
  const std::string text = app::settings_file_text(app::AppSettings{1024, "/g", "ghp_secret"}, no_key);
  EXPECT_EQ(text.find("ghp_secret"), std::string::npos);
  // The key stays in the text with an empty value: losing the token is preferred to writing it
  // readable.
  EXPECT_NE(text.find("\"github_token\": \"\""), std::string::npos);
}

TEST(SettingsStore, InvalidFileIsKeptBesideItBeforeTheFirstSave) {
  TempDir dir;
  const app::Environment env = test::temp_environment(dir);
  const std::string bad = R"({"ram_mb": 4096.0, "game_dir": "/mine"})";
  write_text(env.config_dir / "settings.json", bad);
  // The load returns defaults, so this save would wipe out "/mine" if the refused file were not
  // copied first.
  ASSERT_TRUE(app::save_settings_file(env, app::load_settings(env)));
  ASSERT_TRUE(
      app::save_settings_file(env, app::AppSettings{1, "/g", ""}));  // the file is valid now: no second copy

  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(env.config_dir)) {
    // Only the prefix is matched because the rest of the name differs from copy to copy.
    if (entry.path().filename().string().starts_with("settings.json.invalid-"))
      copies.push_back(entry.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_text(copies.front()), bad);
}

TEST(SettingsStore, CommandResultCarriesThePlainToken) {
  // Unlike the file's text, this value is not sealed.
  EXPECT_EQ(json::compact(app::settings_value(app::AppSettings{0, "/g", "ghp_x"})),
            R"({"ram_mb":0,"game_dir":"/g","github_token":"ghp_x"})");
}

}  // namespace
}  // namespace velmora
