#include "app/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/profiles_store.h"
#include "app/settings_store.h"
#include "app/state_fixture.h"
#include "modpacks/store/store.h"
#include "platform/fs/files.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/store_file.h"
#include "platform/services/services.h"
#include "support/bounded_child.h"
#include "support/damaged_store_starts.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// Counts the times a file of one folder was replaced or written, from the
// kernel's queued events: no waiting involved.
class WriteCounter {
 public:
  explicit WriteCounter(const std::filesystem::path& folder)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~WriteCounter() { ::close(fd_); }
  int count(const std::string& name) {
    int total = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t size = ::read(fd_, buffer, sizeof buffer);
      if (size <= 0) break;
      for (char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && name == event->name && (event->mask & (IN_MOVED_TO | IN_CLOSE_WRITE))) {
          // A write through a temporary sibling is one rename; a direct write one close.
          ++total;
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    return total;
  }

 private:
  int fd_;
};

std::string modpack_json(const std::string& id, const std::string& source_member, const std::string& items) {
  return R"({"id": ")" + id + R"(", "modrinth_project_id": "", "title": "t", "version_number": "v",
      "game_version": "1.20.1", "loader": "fabric", "mods_dir": "/d/)" +
         id + "\"" + source_member + R"(, "items": [)" + items + "]}";
}

std::string item_json(const std::string& id, const std::string& source_member) {
  return R"({"id": ")" + id + R"(", "title": "x", "project_type": "mod", "filename": "x.jar")" +
         source_member + "}";
}

TEST(Startup, FirstStartCreatesTheConfigFolderAndWritesNothing) {
  TempDir dir;
  auto loaded = app::load_app_state(test::temp_environment(dir));
  EXPECT_TRUE(loaded.profiles.profiles.empty());
  EXPECT_FALSE(loaded.profiles.active_id);
  EXPECT_EQ(loaded.settings.ram_mb, 4096u);
  EXPECT_TRUE(loaded.modpacks.modpacks.empty());
  EXPECT_EQ(loaded.modpacks.path, (dir / "config" / "modpacks.json").string());
  EXPECT_EQ(loaded.profiles.path, (dir / "config" / "profiles.json").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "config"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "config"));
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST(Startup, UnknownItemSourcesFollowTheirModpackInOneRewrite) {
  TempDir dir;
  const std::string text =
      R"({"modpacks": [)" +
      modpack_json("cf", R"(, "source": "curseforge")",
                   item_json("a", "") + "," + item_json("b", R"(, "source": "modrinth")")) +
      "," + modpack_json("CF", R"(, "source": "CurseForge")", item_json("c", R"(, "source": "unknown")")) +
      "," + modpack_json("custom", R"(, "source": "custom")", item_json("d", "")) + "," +
      modpack_json("none", "", item_json("e", "")) + "]}";
  write_text(dir / "config" / "modpacks.json", text);
  WriteCounter writes(dir / "config");
  auto loaded = app::load_app_state(test::temp_environment(dir));
  EXPECT_EQ(writes.count("modpacks.json"), 1);

  const auto& list = loaded.modpacks.modpacks;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].items[0].source, "curseforge");
  EXPECT_EQ(list[0].items[1].source, "modrinth");  // known sources stay
  EXPECT_EQ(list[1].items[0].source, "modrinth");  // "CurseForge" is not "curseforge"
  EXPECT_EQ(list[2].items[0].source, "modrinth");
  EXPECT_EQ(list[3].items[0].source, "modrinth");
  EXPECT_EQ(read_text(dir / "config" / "modpacks.json"), modpacks::modpacks_file_text(list));
}

TEST(Startup, StoreFilesAreLeftUntouchedWhenNothingMigrates) {
  const std::string cases[] = {
      R"({"modpacks": [)" +
          modpack_json("m", R"(, "source": "curseforge")", item_json("a", R"(, "source": "modrinth")")) +
          "]}  ",
      "{ not json",
      R"({"packs": []})",
  };
  for (const std::string& text : cases) {
    TempDir dir;
    write_text(dir / "config" / "modpacks.json", text);
    write_text(dir / "config" / "profiles.json", R"({"profiles": [], "active_id": "x"} )");
    write_text(dir / "config" / "settings.json", "{\"ram_mb\": 1}");
    WriteCounter writes(dir / "config");
    auto loaded = app::load_app_state(test::temp_environment(dir));
    EXPECT_EQ(writes.count("modpacks.json"), 0) << text;
    EXPECT_EQ(read_text(dir / "config" / "modpacks.json"), text);
    EXPECT_EQ(read_text(dir / "config" / "profiles.json"), R"({"profiles": [], "active_id": "x"} )");
    EXPECT_EQ(loaded.profiles.active_id, "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config"), {}), 3);
  }
}

TEST(Startup, MakeAppStateHandsOverTheLoadedStores) {
  TempDir dir;
  write_text(dir / "config" / "settings.json", R"({"ram_mb": 1234, "game_dir": "/g"})");
  auto state = test::load_temp_state(dir);
  EXPECT_EQ(state->settings.copy().ram_mb, 1234u);
  EXPECT_EQ(state->env.config_dir, dir / "config");
  EXPECT_EQ(state->modpacks.path(), (dir / "config" / "modpacks.json").string());
}

// A temporary file as an interrupted write leaves it, last changed at `when`.
void plant(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
  write_text(path, "partial");
  const timespec time{std::chrono::system_clock::to_time_t(when), 0};
  const timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// What an interrupted save or download left more than a day ago goes at
// start, from the configuration folder, the game folder the settings name
// and the modpack folders.
TEST(Startup, RemovesStaleTemporariesOfTheConfigurationGameAndModpackFolders) {
  TempDir dir;
  const auto now = std::chrono::system_clock::now();
  const std::filesystem::path game = dir / "games" / "main";
  write_text(dir / "config" / "settings.json", R"({"ram_mb": 4096, "game_dir": ")" + game.string() + R"("})");
  const std::filesystem::path old_save = fs::temporary_sibling(dir / "config" / "profiles.json");
  const std::filesystem::path new_save = fs::temporary_sibling(dir / "config" / "modpacks.json");
  const std::filesystem::path old_download =
      fs::temporary_sibling(game / "assets" / "objects" / "ab" / "ab12");
  const std::filesystem::path new_download = fs::temporary_sibling(game / "libraries" / "a.jar");
  plant(old_save, now - std::chrono::hours(30));
  plant(new_save, now - std::chrono::hours(2));
  plant(old_download, now - std::chrono::hours(30));
  plant(new_download, now - std::chrono::hours(2));
  const std::filesystem::path old_archive = fs::temporary_sibling(dir / "data" / "modpacks" / "p-1.mrpack");
  const std::filesystem::path old_mod =
      fs::temporary_sibling(dir / "data" / "modpacks" / "p-1" / "mods" / "a.jar");
  plant(old_archive, now - std::chrono::hours(30));
  plant(old_mod, now - std::chrono::hours(30));
  auto loaded = app::load_app_state(test::temp_environment(dir), now);
  EXPECT_EQ(loaded.settings.game_dir, game.string());
  EXPECT_FALSE(std::filesystem::exists(old_archive));
  EXPECT_FALSE(std::filesystem::exists(old_mod));
  EXPECT_FALSE(std::filesystem::exists(old_save));
  EXPECT_FALSE(std::filesystem::exists(old_download));
  EXPECT_TRUE(std::filesystem::exists(new_save));
  EXPECT_TRUE(std::filesystem::exists(new_download));
  EXPECT_TRUE(std::filesystem::exists(dir / "config" / "settings.json"));
}

// Whether a folder was opened (listed), from the kernel's queued events.
class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenWatch() { ::close(fd_); }
  bool watching() const { return fd_ >= 0 && watch_ >= 0; }
  bool opened() {
    alignas(inotify_event) char buffer[8192];
    return ::read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_;
  int watch_ = -1;
};

// Only the parts of the game folder that the launcher writes are walked: a
// game folder that holds the player's worlds (or is a whole home folder) is
// not read through at each start.
TEST(Startup, StaleTemporariesAreLookedForOnlyWhereTheLauncherWritesInTheGameFolder) {
  TempDir dir;
  const auto now = std::chrono::system_clock::now();
  const std::filesystem::path game = dir / "game";
  write_text(dir / "config" / "settings.json", R"({"ram_mb": 4096, "game_dir": ")" + game.string() + R"("})");
  const auto old = now - std::chrono::hours(30);
  const std::vector<std::filesystem::path> ours{
      fs::temporary_sibling(game / "versions" / "1.20.1" / "1.20.1.jar"),
      fs::temporary_sibling(game / "libraries" / "net" / "fabricmc" / "x" / "1" / "x-1.jar"),
      fs::temporary_sibling(game / "assets" / "indexes" / "5.json"),
      fs::temporary_sibling(game / "resources" / "newsound" / "step" / "grass1.ogg"),
      fs::temporary_sibling(game / "forge_cache" / "forge-1.20.1-47.2.0" / "installer.jar")};
  const std::filesystem::path deep = game / "saves" / "World" / "region" / "a" / "b" / "c";
  const std::vector<std::filesystem::path> theirs{fs::temporary_sibling(deep / "r.0.0.mca"),
                                                  fs::temporary_sibling(game / "options.txt"),
                                                  game / "resources" / "music" / "calm1.ogg"};
  const std::filesystem::path young =
      fs::temporary_sibling(game / "resources" / "sound" / "step" / "wood1.ogg");
  for (const auto& path : ours) plant(path, old);
  for (const auto& path : theirs) plant(path, old);
  plant(young, now - std::chrono::hours(2));
  OpenWatch saves(game / "saves");
  OpenWatch inner(deep);
  ASSERT_TRUE(saves.watching() && inner.watching());

  (void)app::load_app_state(test::temp_environment(dir), now);
  for (const auto& path : ours) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const auto& path : theirs) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(young));
  EXPECT_FALSE(saves.opened());
  EXPECT_FALSE(inner.opened());
}

// Each store file, and "services.json", made into a FIFO (whose opening
// waited for a writer: the start hung) or a link to /dev/zero (read without
// end): the start answers at once, in little memory, with that store's
// defaults, as for a damaged file.
TEST(Startup, AStoreFileThatIsNoFileNeverStopsAStart) {
  enum Exit { not_defaults = 250 };
  const struct {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
  } kinds[] = {
      {"a FIFO", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const auto& at) { std::filesystem::create_symlink("/dev/zero", at); }},
  };
  for (const std::string file : {"settings.json", "profiles.json", "modpacks.json", "services.json"}) {
    for (const auto& kind : kinds) {
      TempDir dir;
      const app::Environment env = test::temp_environment(dir);
      std::filesystem::create_directories(env.config_dir);
      kind.make(env.config_dir / file);
      const int code = test::run_bounded([&] {
        const long before = static_cast<long>(test::status_kb("VmRSS:"));
        services::Services services = services::load_services(env.config_dir);
        const app::LoadedState loaded = app::load_app_state(
            app::Environment{env.config_dir, env.data_dir, std::move(services), env.sealer});
        if (loaded.env.services.game_meta != services::Services::defaults().game_meta ||
            loaded.settings.ram_mb != 4096 || !loaded.profiles.profiles.empty() ||
            !loaded.modpacks.modpacks.empty())
          return int{not_defaults};
        const long grown_mb = (static_cast<long>(test::status_kb("VmHWM:")) - before) / 1024;
        return static_cast<int>(std::clamp(grown_mb, 0L, 249L));
      });
      const std::string what = file + " as " + kind.name;
      EXPECT_GE(code, 0) << what << ": the start was ended by signal " << -code;
      EXPECT_NE(code, not_defaults) << what << ": the stores are not the defaults";
#if !defined(__SANITIZE_ADDRESS__)
      EXPECT_LT(code, 32) << what << ": MB of peak resident memory added";
#endif
    }
  }
}

// A store file past a store's bound (a sparse one here) is refused unread,
// as a damaged one is, in little memory.
TEST(Startup, AStoreFilePastAStoresBoundIsNotRead) {
  TempDir dir;
  const app::Environment env = test::temp_environment(dir);
  const std::filesystem::path settings = env.config_dir / "settings.json";
  write_text(settings, R"({"ram_mb": 1234, "game_dir": "/g"})");
  std::filesystem::resize_file(settings, fs::max_store_bytes + 1);
  const int code = test::run_bounded([&] {
    const long before = static_cast<long>(test::status_kb("VmRSS:"));
    if (app::load_app_state(env).settings.ram_mb != 4096u) return 250;
    return static_cast<int>(
        std::clamp((static_cast<long>(test::status_kb("VmHWM:")) - before) / 1024, 0L, 249L));
  });
  EXPECT_GE(code, 0) << "the start was ended by signal " << -code;
  EXPECT_NE(code, 250) << "the settings were read";
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(code, 32) << "MB of peak resident memory added";
#endif
}

// `prefix`, then `size` bytes of one letter, then `suffix`: one long text in a
// valid store, written in pieces so that this process never holds it.
void write_long_store(const std::filesystem::path& file, const std::string& prefix, std::size_t size,
                      const std::string& suffix) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << prefix;
  const std::string piece(std::size_t{1} << 20, 'n');
  for (std::size_t written = 0; written < size; written += piece.size())
    out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - written)));
  out << suffix;
}

// A valid store file that memory cannot hold (the address space left is
// smaller than its text) reads as one that cannot be read: the start goes on
// with that store's defaults and writes nothing, and while "modpacks.json", or
// a copy of it kept aside, is not known no marked folder goes.
TEST(Startup, AStoreTooLargeForTheMemoryLeftReadsAsOneThatCannotBeRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves its shadow memory as address space";
#endif
  constexpr std::size_t long_size = std::size_t{64} << 20;
  enum Exit { not_defaults = 250, folder_gone = 251 };
  const struct {
    std::string file, prefix, suffix;
    std::function<bool(const app::LoadedState&)> defaults;
    bool folders_stay;  // no marked folder is removed: the file may name any
  } stores[] = {
      {"settings.json", R"({"ram_mb": 1234, "game_dir": ")", R"("})",
       [](const app::LoadedState& loaded) { return loaded.settings.ram_mb == 4096u; }, false},
      {"profiles.json", R"({"profiles": [{"id": "p", "username": ")",
       R"(", "uuid": "u", "kind": "Offline"}], "active_id": "p"})",
       [](const app::LoadedState& loaded) { return loaded.profiles.profiles.empty(); }, false},
      {"modpacks.json",
       R"({"modpacks": [{"id": "mine", "modrinth_project_id": "", "version_number": "v",
          "game_version": "1.20.1", "loader": "fabric", "mods_dir": "/d/mine", "title": ")",
       R"("}]})",
       [](const app::LoadedState& loaded) {
         return loaded.modpacks.modpacks.empty() && loaded.modpacks.unreadable;
       },
       true},
      // A damaged store kept aside by an earlier save: the folders it names stay.
      {"modpacks.json.invalid-20240101T000000Z",
       R"({"modpacks": [{"id": "mine", "mods_dir": "/d/mine", "title": ")", R"("}]})",
       [](const app::LoadedState& loaded) {
         return loaded.modpacks.modpacks.empty() && !loaded.modpacks.unreadable;
       },
       true},
  };
  const auto later = std::chrono::system_clock::now() + std::chrono::hours(25);
  for (const auto& store : stores) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    const std::filesystem::path file = env.config_dir / store.file;
    write_long_store(file, store.prefix, long_size, store.suffix);
    const std::filesystem::path cut_short = env.data_dir / "modpacks" / "cut-short";
    write_text(cut_short / ".velmora-unfinished", "installation Velmora Launcher inachevée\n");
    const int code = test::run_bounded(
        [&] {
          const app::LoadedState loaded = app::load_app_state(env, later);
          if (!store.defaults(loaded)) return int{not_defaults};
          const bool kept = std::filesystem::exists(cut_short);
          return kept == store.folders_stay ? 0 : int{folder_gone};
        },
        60, long_size >> 20);
    EXPECT_EQ(code, 0) << store.file << (code < 0 ? ": the start was ended by a signal" : "");
    EXPECT_EQ(std::filesystem::file_size(file), store.prefix.size() + long_size + store.suffix.size())
        << store.file;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.config_dir), {}), 1) << store.file;
  }
}

// A store that the start could not read for lack of memory only reads back
// well once memory is free again: the first save that replaces it keeps it
// beside itself first, with every byte, since the records it holds were never
// in the store; the save after that keeps nothing more.
TEST(Startup, AStoreTheStartCouldNotHoldIsKeptBesideItByTheFirstSave) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves its shadow memory as address space";
#endif
  constexpr std::size_t long_size = std::size_t{64} << 20;
  enum Exit { read = 250, refused = 251, no_limit = 252 };
  const struct {
    std::string file, prefix, suffix;
    std::function<bool(app::AppState&)> save;
  } stores[] = {
      {"profiles.json", R"({"profiles": [{"id": "p", "username": ")",
       R"(", "uuid": "u", "kind": "Offline"}], "active_id": "p"})",
       [](app::AppState& state) {
         const app::Profile steve{"s", "steve", "u-s", app::AuthKind::Offline, std::nullopt};
         auto profiles = state.profiles.lock();
         return app::add_profile(*profiles, steve, state.env.sealer) &&
                app::add_profile(*profiles, steve, state.env.sealer);
       }},
      {"modpacks.json",
       R"({"modpacks": [{"id": "mine", "modrinth_project_id": "", "version_number": "v",
          "game_version": "1.20.1", "loader": "fabric", "mods_dir": "/d/mine", "title": ")",
       R"("}]})",
       [](app::AppState& state) {
         modpacks::InstalledModpack added;
         added.id = "added";
         return state.modpacks.add(added) && state.modpacks.add(added);
       }},
  };
  for (const auto& store : stores) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    const std::filesystem::path file = env.config_dir / store.file;
    write_long_store(file, store.prefix, long_size, store.suffix);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);
      rlimit usual{};
      if (::getrlimit(RLIMIT_AS, &usual) != 0) std::_Exit(no_limit);
      const rlim_t start_limit = (test::status_kb("VmSize:") * 1024) + long_size;
      const rlimit at_start{start_limit, usual.rlim_max};
      if (::setrlimit(RLIMIT_AS, &at_start) != 0) std::_Exit(no_limit);
      app::LoadedState loaded = app::load_app_state(env);
      if (::setrlimit(RLIMIT_AS, &usual) != 0) std::_Exit(no_limit);
      if (!loaded.profiles.profiles.empty() || !loaded.modpacks.modpacks.empty()) std::_Exit(read);
      auto state = app::make_app_state(std::move(loaded));
      std::_Exit(store.save(*state) ? 0 : int{refused});
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << store.file << ": ended by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), no_limit) << store.file;
    ASSERT_NE(WEXITSTATUS(status), read) << store.file << ": the start read the store whole";
    ASSERT_EQ(WEXITSTATUS(status), 0) << store.file << ": a save was refused";
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(env.config_dir))
      if (entry.path().filename().string().starts_with(store.file + ".invalid-"))
        kept.push_back(entry.path());
    EXPECT_EQ(kept.size(), 1u) << store.file;
    for (const auto& copy : kept)
      EXPECT_EQ(std::filesystem::file_size(copy), store.prefix.size() + long_size + store.suffix.size())
          << store.file;
    EXPECT_LT(std::filesystem::file_size(file), 4096u) << store.file;
  }
}

// A heavy player's store, about 400 bytes an item: far past a document's
// 16 MB, it is saved, read back whole by the next start, and saved again.
TEST(Startup, AStoreOfSixtyThousandItemsIsReadBackWholeAndSavedAgain) {
  TempDir dir;
  std::vector<modpacks::InstalledModpack> list;
  for (int pack = 0; pack < 100; ++pack) {
    modpacks::InstalledModpack modpack;
    modpack.id = "pack-" + std::to_string(pack);
    modpack.title = "Pack " + std::to_string(pack);
    modpack.version_number = "1.0";
    modpack.game_version = "1.20.1";
    modpack.loader = "fabric";
    modpack.loader_version = "0.15.11";
    modpack.mods_dir = (dir / "data" / "modpacks" / modpack.id).string();
    for (int i = 0; i < 600; ++i) {
      const std::string n = std::to_string(pack * 600 + i);
      modpack.items.push_back({"item-" + n, "Sodium " + n, "Un mod d'optimisation du rendu, numéro " + n,
                               "https://cdn.modrinth.com/data/AANobbMI/icon-" + n + ".png", "mod",
                               "mods/sodium-fabric-0.5.3+mc1.20.1-" + n + ".jar", "mc1.20.1-0.5.3",
                               "modrinth", "required", "optional"});
    }
    list.push_back(std::move(modpack));
  }
  const std::filesystem::path file = dir / "config" / "modpacks.json";
  std::filesystem::create_directories(dir / "config");
  ASSERT_TRUE(modpacks::save_modpacks({list, file.string()}));
  ASSERT_GT(std::filesystem::file_size(file), fs::max_document_bytes);

  auto state = test::load_temp_state(dir);
  EXPECT_FALSE(state->modpacks.unreadable_file());
  ASSERT_EQ(state->modpacks.list(), list);
  modpacks::InstalledModpack added = list.front();
  added.id = "added";
  ASSERT_TRUE(state->modpacks.add(added));
  list.push_back(added);
  EXPECT_EQ(test::load_temp_state(dir)->modpacks.list(), list);
}

// The settings and the profiles are held to the same bound: a game folder or
// a user name that the page sent past 16 MB is read back.
TEST(Startup, SettingsAndProfilesPastADocumentsSizeAreReadBack) {
  const std::string long_text(fs::max_document_bytes + 1, 'n');
  TempDir dir;
  const app::Environment env = test::temp_environment(dir);
  std::filesystem::create_directories(env.config_dir);
  ASSERT_TRUE(app::save_settings_file(env, app::AppSettings{2048, "/" + long_text, ""}));
  const app::Profile profile{"id-1", long_text, "uuid-1", app::AuthKind::Offline, std::nullopt};
  ASSERT_TRUE(
      app::save_profiles({{profile}, "id-1", (env.config_dir / "profiles.json").string()}, env.sealer));

  const app::LoadedState loaded = app::load_app_state(env);
  EXPECT_EQ(loaded.settings.ram_mb, 2048u);
  EXPECT_EQ(loaded.settings.game_dir.size(), long_text.size() + 1);
  ASSERT_EQ(loaded.profiles.profiles.size(), 1u);
  EXPECT_EQ(loaded.profiles.profiles[0].username.size(), long_text.size());
  EXPECT_EQ(loaded.profiles.active_id, "id-1");
}

// A store of one record, "mine", whose folder is `folder`.
std::string store_naming(const std::filesystem::path& folder) {
  return R"({"modpacks": [{"id": "mine", "modrinth_project_id": "", "title": "t", "version_number": "v",
        "game_version": "1.20.1", "loader": "fabric", "mods_dir": ")" +
         folder.string() + "\"}]}";
}

// Below `modpacks`: the player's folder "mine", with a world and a mark that
// an earlier build left there, and "cut-short", marked alone.
void plant_marked_folders(const std::filesystem::path& modpacks) {
  write_text(modpacks / "mine" / "saves" / "world" / "level.dat", "the player's own");
  write_text(modpacks / "mine" / ".velmora-unfinished", "from a release");
  write_text(modpacks / "cut-short" / ".velmora-unfinished", "installation Velmora Launcher inachevée\n");
}

// The store's text with an item list of the wrong type in its last record.
std::string with_items_of_the_wrong_type(const std::string& valid) {
  return valid.substr(0, valid.size() - 3) + ", \"items\": null}]}";
}

// While "modpacks.json" stands there but cannot be read, no record is known:
// a start a day later touches no marked folder, neither the player's (its
// record in the damaged file, a mark left there by an earlier build) nor one
// that looks cut short. Once the file reads, the start sweeps again.
TEST(Startup, NoMarkedFolderGoesWhileModpacksJsonCannotBeRead) {
  const struct {
    std::string name;
    std::function<void(const std::filesystem::path& file, const std::string& valid)> make;
  } damaged[] = {
      {"cut short",
       [](const auto& file, const std::string& valid) { write_text(file, valid.substr(0, 60)); }},
      {"a record of the wrong type",
       [](const auto& file, const std::string& valid) {
         write_text(file, with_items_of_the_wrong_type(valid));
       }},
      {"past a store's bound",
       [](const auto& file, const std::string& valid) {
         write_text(file, valid);
         std::filesystem::resize_file(file, fs::max_store_bytes + 1);
       }},
      {"a FIFO", [](const auto& file, const std::string&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a folder", [](const auto& file, const std::string&) { std::filesystem::create_directories(file); }},
  };
  const auto later = std::chrono::system_clock::now() + std::chrono::hours(25);
  for (const auto& form : damaged) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    const std::filesystem::path modpacks = env.data_dir / "modpacks";
    plant_marked_folders(modpacks);
    const std::string valid = store_naming(modpacks / "mine");
    std::filesystem::create_directories(env.config_dir);
    form.make(env.config_dir / "modpacks.json", valid);

    const app::LoadedState loaded = app::load_app_state(env, later);
    EXPECT_TRUE(loaded.modpacks.unreadable) << form.name;
    EXPECT_EQ(read_text(modpacks / "mine" / "saves" / "world" / "level.dat"), "the player's own")
        << form.name;
    EXPECT_TRUE(std::filesystem::exists(modpacks / "mine" / ".velmora-unfinished")) << form.name;
    EXPECT_TRUE(std::filesystem::exists(modpacks / "cut-short" / ".velmora-unfinished")) << form.name;

    std::filesystem::remove_all(env.config_dir / "modpacks.json");
    write_text(env.config_dir / "modpacks.json", valid);
    EXPECT_FALSE(app::load_app_state(env, later).modpacks.unreadable) << form.name;
    EXPECT_FALSE(std::filesystem::exists(modpacks / "mine" / ".velmora-unfinished")) << form.name;
    EXPECT_TRUE(std::filesystem::exists(modpacks / "mine" / "saves" / "world" / "level.dat")) << form.name;
    EXPECT_FALSE(std::filesystem::exists(modpacks / "cut-short")) << form.name;
  }
}

// A save after a start that read "modpacks.json" as damaged keeps the file
// beside itself and writes a store without the records it held. A day later
// the folder that a record of that copy names stays, world and mark alike,
// however wrong the rest of the copy is; a marked folder that nobody names
// goes, unless the copy cannot be read at all: it may then name any folder.
TEST(Startup, AFolderThatAKeptCopyOfADamagedStoreNamesOutlivesTheSaveAfterIt) {
  const struct {
    std::string name;
    test::StoreDamage damage;
    bool unnamed_goes;
  } damaged[] = {
      {"cut short", test::cut_in_half, false},
      {"a record of the wrong type", with_items_of_the_wrong_type, true},
      {"a record beside what is no record",
       [](const std::string& valid) {
         std::string text = valid;
         return text.replace(text.find("[{"), 2, "[7, \"mine\", {");
       },
       true},
  };
  for (const auto& form : damaged) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    const std::filesystem::path modpacks = env.data_dir / "modpacks";
    plant_marked_folders(modpacks);
    write_text(env.config_dir / "modpacks.json", store_naming(modpacks / "mine"));
    std::vector<std::string> expected = test::files_below(modpacks);
    if (form.unnamed_goes) std::erase(expected, "cut-short/.velmora-unfinished");

    EXPECT_EQ(test::files_after_damaged_store_saved_over(env, form.damage), expected) << form.name;
  }
}

}  // namespace
}  // namespace velmora
