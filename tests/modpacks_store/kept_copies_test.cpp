// The copies of a damaged "modpacks.json" that saves kept beside it, read
// for the folders their records name.
#include "modpacks/store/kept_copies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modpacks/store/store.h"
#include "platform/fs/store_file.h"
#include "support/temp_dir.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using Texts = std::vector<std::string>;

// Every record's "mods_dir" text counts, whatever else of the record or of
// the file is wrong; what is no record does not. A text that is no JSON
// document names nothing for sure: none.
TEST(KeptCopies, EveryRecordsFolderIsPickedOutOfADamagedStore) {
  const struct {
    std::string text;
    std::optional<Texts> mods_dirs;
  } cases[] = {
      {R"({"modpacks": [{"id": 1, "mods_dir": "/d/a", "items": null}]})", Texts{"/d/a"}},
      {R"({"modpacks": [7, "/d/x", {"mods_dir": 3}, {"mods_dir": "/d/b", "mods_dir": "/d/c"}, {"mods_dir": "/d/d"}]})",
       Texts{"/d/b", "/d/c", "/d/d"}},
      {R"({"modpacks": {"mods_dir": "/d/x"}, "other": [{"mods_dir": "/d/x"}], "modpacks": [{"mods_dir": "/d/a"}]})",
       Texts{"/d/a"}},
      {R"({"modpacks": [{"items": [{"mods_dir": "/d/x"}]}]})", Texts{}},
      {R"([{"mods_dir": "/d/x"}])", Texts{}},
      {R"({"modpacks": [{"mods_dir": "/d/a"}, {"mods_dir": "/d/b")", std::nullopt},
      {R"({"modpacks": [{"mods_dir": "/d/a"}]} and more)", std::nullopt},
      {"{\"modpacks\": [{\"mods_dir\": \"/d/\xff\"}]}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& form : cases) EXPECT_EQ(recorded_mods_dirs(form.text), form.mods_dirs) << form.text;
}

class KeptCopiesFolder : public testing::Test {
 protected:
  // A save over what `make` puts in place of the store file, as a start
  // that found it damaged saves: what stood there is kept beside it.
  void saved_over(const std::function<void(const stdfs::path&)>& make) {
    stdfs::remove(store_);
    make(store_);
    ASSERT_TRUE(save_modpacks(PersistedModpacks{{}, store_.string()}));
  }
  void saved_over_text(const std::string& text) {
    saved_over([&](const stdfs::path& at) { test::write_text(at, text); });
  }

  test::TempDir dir_;
  const stdfs::path config_ = dir_ / "config";
  const stdfs::path store_ = config_ / "modpacks.json";
};

// Copies of every save, of the store file alone; the store itself is not one.
TEST_F(KeptCopiesFolder, TheFoldersOfEveryKeptCopyOfTheStoreAreRead) {
  EXPECT_FALSE(read_kept_copies(config_).unreadable);  // no configuration folder yet
  saved_over_text(R"({"modpacks": [{"mods_dir": "/d/a"}]})");
  saved_over_text(R"({"modpacks": [{"mods_dir": "/d/b", "title": null}]})");
  test::write_text(config_ / "settings.json.invalid-20240101T000000Z",
                   R"({"modpacks": [{"mods_dir": "/d/x"}]})");
  InstalledModpack stored;
  stored.mods_dir = "/d/x";
  ASSERT_TRUE(save_modpacks(PersistedModpacks{{stored}, store_.string()}));

  KeptCopies kept = read_kept_copies(config_);
  EXPECT_FALSE(kept.unreadable);
  std::sort(kept.mods_dirs.begin(), kept.mods_dirs.end());
  EXPECT_EQ(kept.mods_dirs, (Texts{"/d/a", "/d/b"}));
}

// A copy that cannot be read may name any folder, whatever the others name.
TEST_F(KeptCopiesFolder, ACopyThatCannotBeReadMayNameAnyFolder) {
  const struct {
    std::string name;
    std::function<void(const stdfs::path&)> make;
  } forms[] = {
      {"no JSON",
       [](const stdfs::path& at) { test::write_text(at, R"({"modpacks": [{"mods_dir": "/d/a")"); }},
      {"a FIFO", [](const stdfs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a folder", [](const stdfs::path& at) { stdfs::create_directories(at); }},
      {"past a store's bound",
       [](const stdfs::path& at) {
         test::write_text(at, R"({"modpacks": []})");
         stdfs::resize_file(at, fs::max_store_bytes + 1);
       }},
  };
  for (const auto& form : forms) {
    stdfs::remove_all(config_);
    saved_over_text(R"({"modpacks": [{"mods_dir": "/d/b"}]})");
    saved_over(form.make);
    const KeptCopies kept = read_kept_copies(config_);
    EXPECT_TRUE(kept.unreadable) << form.name;
    EXPECT_TRUE(kept.mods_dirs.empty()) << form.name;
  }
}

}  // namespace
}  // namespace velmora::modpacks
