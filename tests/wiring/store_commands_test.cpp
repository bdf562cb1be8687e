// The store commands, called through the bridge as the page calls them.
#include "wiring/store_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "app/profiles_store.h"
#include "app/state_fixture.h"
#include "modpacks/store/store.h"
#include "platform/fs/files.h"
#include "support/deep_chain.h"
#include "support/process_memory.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// Drives the store commands for profiles, settings and modpacks by name and JSON text through a
// real bridge, over files in a temporary folder. A test calls commands, then compares the answers
// with the JSON files and folders left on disk. Launching again on the same folder loads a new
// state from those files, which serves both to check what was written and to bring in a store the
// test wrote by hand. The modpack tests build on a ready store with files on disk, and mostly
// check what a removal must leave alone: links, folders outside the modpacks folder and records
// with another id.
struct Launcher {
  TempDir dir;
  std::unique_ptr<app::AppState> state;
  std::unique_ptr<bridge::Bridge> bridge;

  Launcher() { start(); }
  // Also the restart of a test: the folder stays while state and bridge are made anew, so whatever
  // was not written to disk is lost. The bridge is built over *state, so it goes before that state
  // is replaced.
  void start() {
    bridge.reset();
    state = test::load_temp_state(dir);
    bridge::Registry registry;
    wiring::register_store_commands(registry);
    bridge = std::make_unique<bridge::Bridge>(*state, std::move(registry));
  }
  // The answer of a synchronous command, given before dispatch returns.
  bridge::Outcome call(std::string_view name, std::string_view args = "{}") {
    // The callback writes into this local, so the helper suits only commands that answer before
    // dispatch returns. A missing answer is recorded as a failure and becomes an error outcome, so
    // the caller never reads an empty optional.
    std::optional<bridge::Outcome> answer;
    bridge->dispatch(name, args, nullptr, [&](bridge::Outcome outcome) { answer = std::move(outcome); });
    if (!answer) ADD_FAILURE() << name << " did not answer at once";
    return answer.value_or(std::unexpected(std::string("no answer")));
  }
  // For commands that must succeed. A refusal is recorded as a failure and the text "rejected"
  // stands in for the value, so the test runs on and its own comparison fails too.
  json::Value ok(std::string_view name, std::string_view args = "{}") {
    auto outcome = call(name, args);
    if (!outcome) ADD_FAILURE() << name << ": " << outcome.error();
    return outcome.value_or(json::Value("rejected"));
  }
  std::filesystem::path config(std::string_view name) const { return dir / "config" / name; }
  std::filesystem::path modpack_folder(std::string_view id) const { return dir / "data" / "modpacks" / id; }
};

TEST(StoreCommands, ListsOfAnEmptyStoreAndNoActiveProfile) {
  Launcher launcher;
  EXPECT_EQ(launcher.ok("list_profiles"), json::Value::array());
  EXPECT_EQ(launcher.ok("list_installed_modpacks"), json::Value::array());
  EXPECT_EQ(launcher.ok("get_active_profile"), json::Value(nullptr));
  // Comparing the compact text pins the key order and the absence of further keys, besides the
  // default values.
  EXPECT_EQ(json::compact(launcher.ok("get_settings")), R"({"ram_mb":4096,"game_dir":")" +
                                                            (launcher.dir / "data" / "game").string() +
                                                            R"(","github_token":""})");
}

TEST(StoreCommands, OfflineProfilesAndTheActiveOne) {
  Launcher launcher;
  const json::Value first = launcher.ok("create_offline_profile", R"({"username": "abc"})");
  // The uuid can be written out because the name decides it. The id is read from the answers
  // instead.
  EXPECT_EQ(first["uuid"], "63544e28-d8f1-3058-bcb0-01bd998d9069");
  EXPECT_EQ(first["kind"], "Offline");
  EXPECT_EQ(first["access_token"], nullptr);
  const json::Value second = launcher.ok("create_offline_profile", R"({"username": ""})");
  EXPECT_EQ(second["username"], "");
  EXPECT_EQ(launcher.ok("get_active_profile"), first);  // the first stays active
  EXPECT_EQ(launcher.ok("list_profiles"), json::Value::array({first, second}));

  // The second profile is made active before it is deleted, so that the deletion has to choose
  // another: the one left takes over.
  EXPECT_EQ(launcher.ok("set_active_profile", R"({"id": ")" + second["id"].get<std::string>() + "\"}"),
            nullptr);
  EXPECT_EQ(launcher.ok("get_active_profile"), second);
  EXPECT_EQ(launcher.ok("delete_profile", R"({"id": ")" + second["id"].get<std::string>() + "\"}"), nullptr);
  EXPECT_EQ(launcher.ok("get_active_profile"), first);

  launcher.start();  // what was written is what comes back
  EXPECT_EQ(launcher.ok("list_profiles"), json::Value::array({first}));
}

TEST(StoreCommands, ActiveIdNamingNoProfileAnswersNull) {
  Launcher launcher;
  // Written behind the running state, which does not see it until the restart below loads it.
  write_text(
      launcher.config("profiles.json"),
      R"({"profiles": [{"id": "a", "username": "n", "uuid": "u", "kind": "Offline"}], "active_id": "gone"})");
  launcher.start();
  EXPECT_EQ(launcher.ok("get_active_profile"), nullptr);
  // Deleting nobody still rewrites the file; the dangling active id stays.
  std::filesystem::remove(launcher.config("profiles.json"));
  // The file was removed just above, so finding it again below proves that this call wrote it.
  EXPECT_EQ(launcher.ok("delete_profile", R"({"id": "nobody"})"), nullptr);
  EXPECT_EQ(launcher.state->profiles.copy().active_id, "gone");
  EXPECT_NE(read_text(launcher.config("profiles.json")).find("\"active_id\": \"gone\""), std::string::npos);
}

TEST(StoreCommands, SaveSettingsStoresTheValuesUnchecked) {
  Launcher launcher;
  // Zero memory and an empty game folder are both accepted and answered as given.
  const json::Value saved =
      launcher.ok("save_settings", R"({"ramMb": 0, "gameDir": "", "githubToken": "ghp_1"})");
  EXPECT_EQ(json::compact(saved), R"({"ram_mb":0,"game_dir":"","github_token":"ghp_1"})");
  EXPECT_EQ(launcher.ok("get_settings"), saved);
  // The token must not stand in the file as plain text, yet the restart below must get it back.
  EXPECT_EQ(read_text(launcher.config("settings.json")).find("ghp_1"), std::string::npos);
  launcher.start();
  EXPECT_EQ(launcher.ok("get_settings"), saved);
}

// One modpack with three items whose files exist, plus a file outside it.
struct ModpackFixture : Launcher {
  // The base class has already started on an empty store. The records are therefore written
  // straight to "modpacks.json", and a second start loads them.
  ModpackFixture() {
    const auto folder = modpack_folder("m1");
    write_text(folder / "mods" / "a.jar", "a");
    write_text(folder / "mods" / "from-archive.jar", "b");
    write_text(folder / "mods" / "s.zip", "s");
    write_text(folder / "shaderpacks" / "s.zip", "s");
    write_text(dir / "outside.txt", "keep");
    modpacks::InstalledModpack modpack;
    modpack.id = "m1";
    modpack.title = "Pack";
    // mods_dir holds the modpack's whole folder, not the "mods" folder in it: the files above lie
    // under "mods" and "shaderpacks" below this path.
    modpack.mods_dir = folder.string();
    modpack.items = {item("i1", "mod", "a.jar"), item("i2", "resourcepack", "mods/from-archive.jar"),
                     item("i3", "Shader", "s.zip"), item("i4", "mod", "../../../../outside.txt"),
                     item("i5", "mod", "already-gone.jar")};
    // The record "m1" comes first, which launcher_items() relies on. "m2" is a record alone: no
    // folder is made for it here.
    EXPECT_TRUE(modpacks::save_modpacks(
        modpacks::PersistedModpacks{{modpack, second("m2")}, config("modpacks.json").string()}));
    start();
  }
  static modpacks::ModpackContentItem item(std::string id, std::string type, std::string filename) {
    modpacks::ModpackContentItem out;
    out.id = std::move(id);
    out.title = "x";
    out.project_type = std::move(type);
    out.filename = std::move(filename);
    out.source = "modrinth";
    return out;
  }
  // A bare record with no title and no items. The folder is named from modpack.id because the
  // parameter has been moved from by then.
  modpacks::InstalledModpack second(std::string id) const {
    modpacks::InstalledModpack modpack;
    modpack.id = std::move(id);
    modpack.mods_dir = modpack_folder(modpack.id).string();
    return modpack;
  }
  bridge::Outcome remove(std::string_view item_id) {
    return call("remove_item_from_modpack",
                R"({"modpackId": "m1", "itemId": ")" + std::string(item_id) + "\"}");
  }
  // Ids as the file holds them, so a test can tell a stored removal from one that was only
  // answered.
  std::vector<std::string> item_ids() {
    std::vector<std::string> ids;
    for (const auto& i : launcher_items()) ids.push_back(i.id);
    return ids;
  }
  // Parses "modpacks.json" anew at each call and takes the first record. The file must exist and
  // hold at least one record.
  std::vector<modpacks::ModpackContentItem> launcher_items() {
    return modpacks::parse_modpacks(read_text(config("modpacks.json")))->at(0).items;
  }
};

TEST(StoreCommands, RemoveItemDeletesItsFileByThePlacementRule) {
  struct Case {
    std::string item_id;
    // Compared as a path with each of the four files below, so it must be spelled the same way.
    std::filesystem::path gone;  // relative to the modpack folder; empty: nothing deleted
  };
  // "i1" has a bare name and is found under "mods" by its type. "i2" is a resource pack, but its
  // name already has a folder, so it is taken from the modpack folder as it stands.
  const Case cases[] = {
      {"i1", "mods/a.jar"},
      {"i2", "mods/from-archive.jar"},
      {"i3", "mods/s.zip"},  // "Shader" is not "shader": looked for under "mods"
      {"i5", ""},            // already deleted by hand
  };
  for (const Case& c : cases) {
    // A new store for each case, since a removal changes both the files and the record.
    ModpackFixture fixture;
    const auto folder = fixture.modpack_folder("m1");
    auto answer = fixture.remove(c.item_id);
    ASSERT_TRUE(answer) << answer.error();
    for (const auto& i : (*answer)["items"]) EXPECT_NE(i["id"], c.item_id);
    // Five items less the removed one, also for "i5", whose missing file does not keep the record
    // from going.
    EXPECT_EQ((*answer)["items"].size(), 4u);
    auto ids = fixture.item_ids();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), c.item_id), ids.end()) << c.item_id;
    for (const char* file : {"mods/a.jar", "mods/from-archive.jar", "mods/s.zip", "shaderpacks/s.zip"}) {
      // A file must exist exactly when it is not the one named in `gone`. For "i1", "mods/a.jar"
      // must be missing and the other three present; for "i5" the empty path equals none, so all
      // four must remain.
      EXPECT_EQ(std::filesystem::exists(folder / file), c.gone != file) << c.item_id << " " << file;
    }
  }
}

TEST(StoreCommands, RemoveItemClimbingOutOfTheFolderDeletesNothing) {
  ModpackFixture fixture;
  auto answer = fixture.remove("i4");
  ASSERT_TRUE(answer);
  // The item leaves the record, five down to four, in the answer and in the file, although no file
  // was deleted for it.
  EXPECT_EQ((*answer)["items"].size(), 4u);
  EXPECT_EQ(fixture.item_ids().size(), 4u);
  EXPECT_EQ(read_text(fixture.dir / "outside.txt"), "keep");
}

TEST(StoreCommands, RemoveItemWithUnknownIdsAnswersNullAndWritesNothing) {
  ModpackFixture fixture;
  // With the file gone, any write by the calls below would make it again.
  std::filesystem::remove(fixture.config("modpacks.json"));
  // Three ways to miss: a modpack id in the wrong case, a modpack without that item, and an item
  // id in the wrong case. Comparing the outcome with nullptr demands a success holding null, so a
  // refusal would fail here.
  EXPECT_EQ(fixture.call("remove_item_from_modpack", R"({"modpackId": "M1", "itemId": "i1"})"), nullptr);
  EXPECT_EQ(fixture.call("remove_item_from_modpack", R"({"modpackId": "m2", "itemId": "i1"})"), nullptr);
  EXPECT_EQ(fixture.remove("I1"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(fixture.config("modpacks.json")));
  EXPECT_TRUE(std::filesystem::exists(fixture.modpack_folder("m1") / "mods" / "a.jar"));
}

TEST(StoreCommands, DeleteModpackRemovesRecordAndOwnFolder) {
  ModpackFixture fixture;
  // A link inside the folder goes with it; what it points to stays.
  write_text(fixture.dir / "shared" / "keep.jar", "k");
  // A removal that followed this link would empty "shared", which lies outside the modpack.
  std::filesystem::create_directory_symlink(fixture.dir / "shared",
                                            fixture.modpack_folder("m1") / "mods" / "shared");
  EXPECT_EQ(fixture.ok("delete_modpack", R"({"id": "m1"})"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(fixture.modpack_folder("m1")));
  EXPECT_EQ(read_text(fixture.dir / "shared" / "keep.jar"), "k");
  const auto left = modpacks::parse_modpacks(read_text(fixture.config("modpacks.json")));
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->at(0).id, "m2");
  EXPECT_EQ(fixture.ok("list_installed_modpacks").size(), 1u);
}

TEST(StoreCommands, DeleteModpackWithUnknownIdTouchesNothing) {
  ModpackFixture fixture;
  std::filesystem::remove(fixture.config("modpacks.json"));
  // Ids are matched by case, so "M1" is unknown. The answer is null all the same, as for a real
  // deletion.
  EXPECT_EQ(fixture.ok("delete_modpack", R"({"id": "M1"})"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(fixture.config("modpacks.json")));
  EXPECT_TRUE(std::filesystem::exists(fixture.modpack_folder("m1")));
}

// A stale temporary named beside `name` in the folder open at `folder`.
std::string plant_stale_temporary(int folder, const std::string& name) {
  // The name comes from the same function that names real temporaries, so the sweep at start
  // recognises it.
  const std::string temporary = fs::temporary_sibling(name).filename().string();
  // Opened relative to the folder's descriptor, because a full path to the bottom of the chain
  // would be longer than the system accepts.
  const int file = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  // Three days back, 259,200 seconds, set as both access and modification time, so that the file
  // does not pass for one still being written.
  const timespec old{::time(nullptr) - 3 * 24 * 3600, 0};
  const timespec times[2] = {old, old};
  if (file >= 0) ::futimens(file, times);
  ::close(file);
  return temporary;
}

// A modpack folder 8,000 folders deep (as an archive may lay out its files)
// under the usual limit of 1,024 descriptors: the next start sweeps it to the
// bottom and delete_modpack removes it, in little memory.
TEST(StoreCommands, AFolderDeeperThanAnyPathIsSweptAtStartAndDeleted) {
  // The child reports through its exit status, which carries eight bits. Values 0 to 249 are
  // megabytes of memory growth and these four are failures, so the two cannot be confused.
  enum Exit { kept_temporary = 250, refused = 251, folder_left = 252, no_chain = 253 };
  ModpackFixture fixture;
  // The work runs in a child so that the lowered descriptor limit and the memory figures concern
  // it alone. It leaves by _Exit, which runs no destructors: the temporary folder stays for the
  // parent's fixture to remove.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit usual{1024, 1024};
    if (::setrlimit(RLIMIT_NOFILE, &usual) != 0) std::_Exit(no_chain);
    const int bottom = test::make_chain(fixture.modpack_folder("m1") / "overrides", 8000);
    if (bottom < 0) std::_Exit(no_chain);
    const std::string temporary = plant_stale_temporary(bottom, "f.txt");
    // Resident memory now, taken after the chain is built, so that building it is not counted as
    // growth.
    const long before = static_cast<long>(test::status_kb("VmRSS:"));
    fixture.start();
    // Asked through the descriptor for the same reason of path length. A non-zero result means the
    // name is no longer there.
    const bool swept = ::faccessat(bottom, temporary.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0;
    ::close(bottom);
    if (!swept) std::_Exit(kept_temporary);
    auto answer = fixture.call("delete_modpack", R"({"id": "m1"})");
    if (!answer || *answer != nullptr) std::_Exit(refused);
    if (std::filesystem::exists(fixture.modpack_folder("m1"))) std::_Exit(folder_left);
    // VmHWM is the peak resident size, so memory taken and given back during the sweep or the
    // deletion counts too. Both figures are in kB: a peak 40,960 kB above the start gives 40,
    // which is over the parent's limit of 32.
    const long grown_mb = (static_cast<long>(test::status_kb("VmHWM:")) - before) / 1024;
    // Growth beyond 249 MB is reported as 249, which still fails the limit without turning into
    // one of the failure codes.
    std::_Exit(static_cast<int>(std::clamp(grown_mb, 0L, 249L)));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), kept_temporary) << "the stale temporary at the bottom was left";
  EXPECT_NE(WEXITSTATUS(status), refused) << "delete_modpack failed";
  EXPECT_NE(WEXITSTATUS(status), folder_left) << "the deep folder was left";
  // Checked before the memory limit: a failure code is also a number above 32 and would read as
  // megabytes.
  ASSERT_NE(WEXITSTATUS(status), no_chain) << "the deep folder could not be made";
  // Under the address sanitizer freed memory waits in its quarantine, so the
  // growth is checked in the plain build only.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(WEXITSTATUS(status), 32) << "MB of peak resident memory added";
#endif
}

TEST(StoreCommands, DeleteModpackKeepsFoldersItDoesNotOwn) {
  struct Case {
    std::string name;
    // Lays out the folders of its case under the temporary folder and returns the path to record.
    std::function<std::filesystem::path(const TempDir&)> make;  // the record's mods_dir
  };
  const Case cases[] = {
      {"outside the data folder",
       [](const TempDir& d) {
         write_text(d / "home" / "world" / "level.dat", "x");
         return d / "home";
       }},
      {"a link inside the modpacks folder",
       [](const TempDir& d) {
         write_text(d / "home" / "level.dat", "x");
         std::filesystem::create_directories(d / "data" / "modpacks");
         std::filesystem::create_directory_symlink(d / "home", d / "data" / "modpacks" / "evil");
         return d / "data" / "modpacks" / "evil";
       }},
      {"climbing out with ..",
       [](const TempDir& d) {
         write_text(d / "home" / "level.dat", "x");
         std::filesystem::create_directories(d / "data" / "modpacks");
         // The two steps up lead from "modpacks" to "data" and then to the temporary folder, so
         // the path ends at "home" although it begins with the modpacks folder.
         return d / "data" / "modpacks" / ".." / ".." / "home";
       }},
      // Read by the letter the path names modpacks/world, a folder of ours;
      // the system, following the link first, reaches home/world.
      {"a link undone by ..",
       [](const TempDir& d) {
         write_text(d / "home" / "world" / "level.dat", "x");
         std::filesystem::create_directories(d / "home" / "inner");
         // The decoy: a check on the text alone would approve this folder, while the removal would
         // strike "home/world".
         std::filesystem::create_directories(d / "data" / "modpacks" / "world");
         std::filesystem::create_directory_symlink(d / "home" / "inner", d / "data" / "modpacks" / "hop");
         return d / "data" / "modpacks" / "hop" / ".." / "world";
       }},
  };
  for (const Case& c : cases) {
    Launcher launcher;
    modpacks::InstalledModpack modpack;
    modpack.id = "x";
    modpack.mods_dir = c.make(launcher.dir).string();
    EXPECT_TRUE(modpacks::save_modpacks(
        modpacks::PersistedModpacks{{modpack}, launcher.config("modpacks.json").string()}));
    launcher.start();
    EXPECT_EQ(launcher.ok("delete_modpack", R"({"id": "x"})"), nullptr);
    // The record goes in every case; only the folder is spared.
    EXPECT_EQ(launcher.ok("list_installed_modpacks"), json::Value::array()) << c.name;
    // Each case writes one of these two files, so finding either shows that its folder was kept.
    EXPECT_TRUE(std::filesystem::exists(launcher.dir / "home" / "level.dat") ||
                std::filesystem::exists(launcher.dir / "home" / "world" / "level.dat"))
        << c.name;
  }
}

TEST(StoreCommands, DeleteModpackWithANulInItsFolderDeletesNothing) {
  ModpackFixture fixture;
  // Only the id of this record is kept, its folder is replaced below. The length 4 counts the NUL,
  // the slash and "m1"; without it the string would end before the NUL.
  modpacks::InstalledModpack modpack = fixture.second("x");
  // Cut at the NUL, the text names the modpacks folder itself.
  modpack.mods_dir = (fixture.dir / "data" / "modpacks").string() + std::string("\0/m1", 4);
  EXPECT_TRUE(modpacks::save_modpacks(modpacks::PersistedModpacks{{modpack, fixture.second("m2")},
                                                                  fixture.config("modpacks.json").string()}));
  // The fixture gives "m2" no folder. This one and the folder of "m1" would both vanish if the
  // modpacks folder itself were deleted.
  std::filesystem::create_directories(fixture.modpack_folder("m2"));
  fixture.start();
  EXPECT_EQ(fixture.ok("delete_modpack", R"({"id": "x"})"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(fixture.modpack_folder("m1") / "mods" / "a.jar"));
  EXPECT_TRUE(std::filesystem::exists(fixture.modpack_folder("m2")));
  const auto left = modpacks::parse_modpacks(read_text(fixture.config("modpacks.json")));
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->at(0).id, "m2");
}

TEST(StoreCommands, RemoveItemDeletesOnlyARegularFileInAnOwnFolder) {
  struct Case {
    std::string name;
    // Called only once "home" exists, since one case makes a link to it.
    std::function<std::filesystem::path(const ModpackFixture&)> mods_dir;  // empty: the fixture's own
    std::string filename;
  };
  const Case cases[] = {
      {"a record naming another folder", [](const ModpackFixture& f) { return f.dir / "home"; },
       "mods/a.jar"},
      {"a link standing for the modpack folder",
       [](const ModpackFixture& f) {
         std::filesystem::create_directory_symlink(f.dir / "home", f.modpack_folder("evil"));
         return f.modpack_folder("evil");
       },
       "mods/a.jar"},
      {"a link inside the modpack folder", nullptr, "linked/a.jar"},
      {"an empty name (the empty type folder)", nullptr, ""},
      {"a folder", nullptr, "empty/"},
      {"a name holding a NUL", nullptr, std::string("mods/a.jar\0", 11)},
  };
  for (const Case& c : cases) {
    ModpackFixture fixture;
    // Two files because the cases reach "home" by two ways: "mods/a.jar" when the record's folder
    // is "home" or a link to it, "a.jar" through the link "linked".
    write_text(fixture.dir / "home" / "mods" / "a.jar", "home");
    write_text(fixture.dir / "home" / "a.jar", "home");
    std::filesystem::create_directory_symlink(fixture.dir / "home", fixture.modpack_folder("m1") / "linked");
    // These folders are left empty on purpose: std::filesystem::remove deletes an empty folder as
    // readily as a file, so only a check for a regular file keeps them.
    std::filesystem::create_directories(fixture.modpack_folder("m1") / "empty");
    std::filesystem::create_directories(fixture.modpack_folder("m1") / "datapacks");
    // Where the name cut at its NUL points: an empty folder.
    std::filesystem::remove(fixture.modpack_folder("m1") / "mods" / "a.jar");
    std::filesystem::create_directories(fixture.modpack_folder("m1") / "mods" / "a.jar");
    modpacks::InstalledModpack modpack;
    modpack.id = "m1";
    modpack.mods_dir = (c.mods_dir ? c.mods_dir(fixture) : fixture.modpack_folder("m1")).string();
    // The type "datapack" makes "datapacks" the folder that an empty name would point to.
    modpack.items = {ModpackFixture::item("i1", "datapack", c.filename)};
    ASSERT_TRUE(modpacks::save_modpacks(
        modpacks::PersistedModpacks{{modpack}, fixture.config("modpacks.json").string()}));
    fixture.start();
    auto answer = fixture.remove("i1");
    ASSERT_TRUE(answer) << c.name;
    // The item leaves the record in every case, whether or not its file could be deleted.
    EXPECT_EQ((*answer)["items"].size(), 0u) << c.name;
    EXPECT_EQ(read_text(fixture.dir / "home" / "mods" / "a.jar"), "home") << c.name;
    EXPECT_EQ(read_text(fixture.dir / "home" / "a.jar"), "home") << c.name;
    for (const char* folder : {"empty", "datapacks", "mods/a.jar"})
      EXPECT_TRUE(std::filesystem::is_directory(fixture.modpack_folder("m1") / folder))
          << c.name << " " << folder;
  }
}

}  // namespace
}  // namespace velmora
