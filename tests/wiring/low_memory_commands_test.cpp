// A "modpacks.json" near a store's bound (some 230 MB) on a machine short of
// memory (an address-space cap on the process): no start dies, every command
// of the run is answered, through a channel that makes the page's script as
// the window does, and a save that memory cannot hold answers the memory
// text and leaves the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "bridge/command.h"
#include "modpacks/store/store.h"
#include "shell/page_script.h"
#include "support/bounded_child.h"
#include "support/modpack_state.h"
#include "support/temp_dir.h"
#include "wiring/register_all.h"

namespace velmora {
namespace {

namespace stdfs = std::filesystem;

constexpr int modpack_count = 23;
constexpr int items_a_modpack = 5000;

// Written one modpack at a time: this process never holds the store.
void write_large_store(const stdfs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << R"({"modpacks": [)";
  const std::string description(1800, 'd');
  for (int pack = 0; pack < modpack_count; ++pack) {
    const std::string id = "pack-" + std::to_string(pack);
    modpacks::InstalledModpack modpack =
        test::custom_modpack(id, "fabric", std::nullopt, file.parent_path() / "nowhere" / id);
    for (int i = 0; i < items_a_modpack; ++i)
      modpack.items.push_back({"item-" + std::to_string(pack) + "-" + std::to_string(i), "Sodium",
                               description, std::nullopt, "mod", "sodium-" + std::to_string(i) + ".jar",
                               "0.5.8", "modrinth", "required", std::nullopt});
    if (pack > 0) out << ", ";
    out << json::compact(modpacks::modpack_value(modpack));
  }
  out << "]}";
}

// What the page would be told: the answer, once its script is made as the
// window makes it; "no answer" when the call was left without one.
std::string page_answer(bridge::Bridge& bridge, std::string_view name, std::string_view args) {
  std::optional<std::string> told;
  bridge.dispatch(name, args, nullptr, [&](bridge::Outcome outcome) {
    if (!outcome) {
      (void)shell::settle_script(1, false, json::Value(outcome.error()));
      told = "error " + outcome.error();
      return;
    }
    const std::size_t size = outcome->size();
    (void)json::written_then_released(
        *outcome, [](const json::Value& value) { return shell::settle_script(1, true, value); });
    told = "value of " + std::to_string(size);
  });
  return told.value_or("no answer");
}

struct FileState {
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const FileState& other) const {
    return inode == other.inode && size == other.size && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

FileState file_state(const stdfs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  return {info.st_ino, info.st_size, info.st_mtim};
}

TEST(LowMemory, EveryCommandIsAnsweredAndASaveOutOfMemoryKeepsTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves its shadow memory as address space";
#endif
  test::TempDir dir;
  const app::Environment env{dir / "config", dir / "data", services::Services::defaults(),
                             crypto::Sealer(dir / "keys" / "seal.key")};
  stdfs::create_directories(env.config_dir);
  const stdfs::path file = env.config_dir / "modpacks.json";
  write_large_store(file);
  ASSERT_GT(stdfs::file_size(file), 220u << 20);
  ASSERT_LT(stdfs::file_size(file), fs::max_store_bytes);
  const FileState before = file_state(file);

  const std::string memory_text = "error erreur disque: mémoire insuffisante";
  const struct {
    std::string name;
    unsigned long address_space_mb;  // beyond what the test held
    bool reads_store;
    std::function<bool(const std::string&)> list_answer, save_answer;
  } cases[] = {
      // The start cannot hold the store: it reads as one that cannot be read,
      // the list is empty and the item to remove is nowhere (null).
      {"too little memory to read the store", 400, false,
       [](const std::string& told) { return told == "value of 0"; },
       [](const std::string& told) { return told == "value of 0"; }},
      // The start reads it (in some 930 MB); a list answers it or the
      // failure, and a save (which holds the changed list and its text beside
      // it) cannot be made.
      {"memory to read the store, not to save it", 1024, true,
       [](const std::string& told) {
         return told == "value of " + std::to_string(modpack_count) ||
                told.starts_with("error erreur interne");
       },
       [&](const std::string& told) { return told == memory_text; }},
  };
  for (const auto& c : cases) {
    const stdfs::path report = dir / "report";
    const int code = test::run_bounded(
        [&] {
          std::ofstream out(report, std::ios::trunc);
          app::LoadedState loaded = app::load_app_state(env);
          out << (loaded.modpacks.unreadable ? "unreadable" : "read") << "\n"
              << loaded.modpacks.modpacks.size() << "\n"
              << std::flush;
          auto state = app::make_app_state(std::move(loaded));
          bridge::Bridge bridge(*state, wiring::all_commands());
          out << page_answer(bridge, "list_installed_modpacks", "{}") << "\n" << std::flush;
          out << page_answer(bridge, "remove_item_from_modpack",
                             R"({"modpackId": "pack-3", "itemId": "item-3-7"})")
              << "\n"
              << std::flush;
          out << page_answer(bridge, "list_installed_modpacks", "{}") << "\n" << std::flush;
          return 0;
        },
        300, c.address_space_mb);
    EXPECT_EQ(code, 0) << c.name << (code < 0 ? ": ended by a signal" : "");
    std::ifstream in(report);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() != 5) {
      ADD_FAILURE() << c.name << ": the run ended after " << lines.size() << " of 5 steps";
      continue;
    }
    EXPECT_EQ(lines[0], c.reads_store ? "read" : "unreadable") << c.name;
    EXPECT_EQ(lines[1], c.reads_store ? std::to_string(modpack_count) : "0") << c.name;
    EXPECT_TRUE(c.list_answer(lines[2])) << c.name << ": the list answered " << lines[2];
    EXPECT_TRUE(c.save_answer(lines[3])) << c.name << ": the save answered " << lines[3];
    EXPECT_TRUE(c.list_answer(lines[4])) << c.name << ": the list again answered " << lines[4];
    EXPECT_TRUE(file_state(file) == before) << c.name << ": the store file was replaced";
    EXPECT_EQ(std::distance(stdfs::directory_iterator(env.config_dir), {}), 1) << c.name;
  }
}

}  // namespace
}  // namespace velmora
