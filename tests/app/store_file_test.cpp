// What every store save does with the file it is about to replace.
#include "platform/fs/store_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <expected>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/profiles_store.h"
#include "app/settings_store.h"
#include "app/state_fixture.h"
#include "modpacks/store/store.h"
#include "support/bounded_child.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::TempDir;

struct StoreSave {
  std::string file;
  std::function<std::expected<void, fs::SaveError>(const app::Environment&)> save;
  std::string valid;  // a text that reads as this store
};

const StoreSave store_saves[] = {
    {"settings.json",
     [](const app::Environment& env) {
       return app::save_settings_file(env, app::AppSettings{1, "/g", "ghp_x"});
     },
     R"({"ram_mb": 2048, "game_dir": "/old"})"},
    {"profiles.json",
     [](const app::Environment& env) {
       return app::save_profiles(
           app::PersistedState{{}, std::nullopt, (env.config_dir / "profiles.json").string()}, env.sealer);
     },
     R"({"profiles": [], "active_id": null})"},
    {"modpacks.json",
     [](const app::Environment& env) {
       return modpacks::save_modpacks(
           modpacks::PersistedModpacks{{}, (env.config_dir / "modpacks.json").string()});
     },
     R"({"modpacks": []})"},
};

// The entries of `folder` but `name`.
std::vector<std::filesystem::path> others_in(const std::filesystem::path& folder, const std::string& name) {
  std::vector<std::filesystem::path> others;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != name) others.push_back(entry.path());
  return others;
}

// A file that cannot be read cannot be kept beside itself either; replacing it
// would lose it, so the save leaves it and fails (the command answers the
// failure). A link loop stands for any unreadable file: root, who may run the
// tests, reads every plain file whatever its mode.
TEST(StoreSave, AFileThatCannotBeReadIsNotReplaced) {
  for (const StoreSave& store : store_saves) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    std::filesystem::create_directories(env.config_dir);
    const auto path = env.config_dir / store.file;
    std::filesystem::create_symlink(store.file, path);
    EXPECT_FALSE(store.save(env)) << store.file;
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(path))) << store.file;
  }
}

// What stands at a store's place and is no file to copy (a FIFO, whose
// opening waited for a writer and held the save; a link to /dev/zero, read
// without end; a folder; a file past a store's bound, a sparse one here) is
// moved aside whole, and the save writes the store.
TEST(StoreSave, WhatIsNoStoreFileIsMovedAsideAndReplaced) {
  const std::uintmax_t past_bound = fs::max_store_bytes + 1;
  const struct {
    std::string name;
    std::function<void(const std::filesystem::path&, const StoreSave&)> make;
    std::function<bool(const std::filesystem::path&, const StoreSave&)> kept;  // the entry moved aside
  } kinds[] = {
      {"a FIFO", [](const auto& at, const StoreSave&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       [](const auto& at, const StoreSave&) {
         return std::filesystem::is_fifo(std::filesystem::symlink_status(at));
       }},
      {"a link to /dev/zero",
       [](const auto& at, const StoreSave&) { std::filesystem::create_symlink("/dev/zero", at); },
       [](const auto& at, const StoreSave&) { return std::filesystem::read_symlink(at) == "/dev/zero"; }},
      {"a folder", [](const auto& at, const StoreSave&) { test::write_text(at / "inside", "x"); },
       [](const auto& at, const StoreSave&) { return std::filesystem::exists(at / "inside"); }},
      {"a file past a store's bound",
       [&](const auto& at, const StoreSave& store) {
         test::write_text(at, store.valid);
         std::filesystem::resize_file(at, past_bound);
       },
       [&](const auto& at, const StoreSave&) { return std::filesystem::file_size(at) == past_bound; }},
  };
  for (const StoreSave& store : store_saves) {
    for (const auto& kind : kinds) {
      const std::string what = store.file + " as " + kind.name;
      TempDir dir;
      const app::Environment env = test::temp_environment(dir);
      std::filesystem::create_directories(env.config_dir);
      const auto path = env.config_dir / store.file;
      kind.make(path, store);
      const int code = test::run_bounded([&] { return store.save(env) ? 0 : 1; });
      if (code != 0) {
        ADD_FAILURE() << what << (code < 0 ? ": the save was ended by a signal" : ": the save was refused");
        continue;
      }
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << what;
      const auto aside = others_in(env.config_dir, store.file);
      ASSERT_EQ(aside.size(), 1u) << what;
      EXPECT_TRUE(aside[0].filename().string().starts_with(store.file + ".invalid-")) << aside[0];
      EXPECT_TRUE(kind.kept(aside[0], store)) << what;
    }
  }
}

// A bad store file on a full disk: its copy cannot be made whole, so the save
// is refused with the disk text, no partial copy stays (each failed save left
// one more) and the file is as it was.
TEST(StoreSave, ABadFileWhoseCopyCannotBeMadeWholeIsNotReplaced) {
  for (const StoreSave& store : store_saves) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    test::FullDisk disk(env.config_dir);
    if (!disk.refusal().empty()) GTEST_SKIP() << disk.refusal();
    const auto path = env.config_dir / store.file;
    const std::string bad = store.valid + " and then damage";
    test::write_text(path, bad);
    disk.fill();
    for (int attempt = 1; attempt <= 2; ++attempt) {
      auto saved = store.save(env);
      ASSERT_FALSE(saved) << store.file;
      EXPECT_EQ(saved.error().text(), "erreur disque: No space left on device (os error 28)") << store.file;
    }
    EXPECT_EQ(test::read_text(path), bad) << store.file;
    for (const auto& other : others_in(env.config_dir, store.file))
      EXPECT_EQ(other.filename(), ".filler") << store.file;
  }
}

// A save whose text would pass the store's bound is refused before anything
// is touched: written, it would read at the next start as a damaged store,
// and the save after that would start an empty one. The old file stays as it
// was, even one that does not read (no copy is made for a save that does not
// happen); a text of the bound exactly is written and reads back.
TEST(StoreSave, ATextPastTheBoundIsRefusedAndTheOldFileKept) {
  constexpr std::size_t bound = 4096;
  TempDir dir;
  const auto path = dir / "modpacks.json";
  for (const bool old_reads_back : {true, false}) {
    test::write_text(path, R"({"modpacks": []})");
    auto refused = fs::replace_store_file(
        path, [&] { return std::string(bound + 1, ' '); }, [&](std::string_view) { return old_reads_back; },
        bound);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "erreur disque: File too large (os error 27)");
    EXPECT_EQ(test::read_text(path), R"({"modpacks": []})");
    EXPECT_TRUE(others_in(dir.path(), "modpacks.json").empty());
  }
  const std::string whole(bound, 'x');
  ASSERT_TRUE(fs::replace_store_file(
      path, [&] { return whole; }, [](std::string_view) { return true; }, bound));
  EXPECT_EQ(fs::read_store_file(path, bound), whole);
  test::write_text(path, whole + " ");
  EXPECT_EQ(fs::read_store_file(path, bound).error(), std::errc::file_too_large);
}

// A save that runs out of memory (its text, or the read-back of the file it
// replaces, cannot be made) answers the memory text and writes nothing: the
// old file stays as it was, and no copy of it is left.
TEST(StoreSave, ASaveOutOfMemoryAnswersTheMemoryTextAndWritesNothing) {
  const auto out_of_memory = []() -> std::string { throw std::bad_alloc(); };
  const auto text = [] { return std::string(R"({"modpacks": []})"); };
  const auto reads_back = [](std::string_view) { return true; };
  const auto read_back_out_of_memory = [](std::string_view) -> bool { throw std::bad_alloc(); };
  const struct {
    std::string name;
    std::function<std::string()> make_text;
    std::function<bool(std::string_view)> reads_back;
  } cases[] = {
      {"the text", out_of_memory, reads_back},
      {"the read-back", text, read_back_out_of_memory},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "modpacks.json";
    test::write_text(path, R"({"modpacks": [{"the player's": "records"}]})");
    auto saved = fs::replace_store_file(path, c.make_text, c.reads_back);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error().text(), "erreur disque: mémoire insuffisante") << c.name;
    EXPECT_EQ(test::read_text(path), R"({"modpacks": [{"the player's": "records"}]})") << c.name;
    EXPECT_TRUE(others_in(dir.path(), "modpacks.json").empty()) << c.name;
  }
}

}  // namespace
}  // namespace velmora
