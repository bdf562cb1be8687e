/*
 * Checks the modpack list from its JSON text up to the store that commands change, then the
 * folders its records name. Many tests parse one sample document, hand it to a ModpackStore whose
 * path lies in a fresh temporary folder, change it, and compare the answer with what the file now
 * says. Building a store writes nothing, so the file's presence after a call tells whether that
 * call saved; some tests delete it midway to ask again. The closing tests point the folder checks
 * and the deletion at links and paths that lead elsewhere.
 */
#include "modpacks/store/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <set>
#include <thread>

#include "modpacks/store/folders.h"
#include "modpacks/store/modpack_store.h"
#include "support/bounded_child.h"
#include "support/temp_dir.h"

namespace velmora::modpacks {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// Every field set, optional ones both present and null, non-ASCII and escapes.
const char* const full_document = R"({
  "modpacks": [
    {
      "id": "0b8f2c9e-4d1a-4f3e-9a7b-2c5d6e7f8a9b",
      "modrinth_project_id": "owner/pack",
      "title": "Pack \"Été\" \\ 1",
      "icon_url": "https://cdn.example/icon.png",
      "version_number": "1.0.0",
      "game_version": "1.20.1",
      "loader": "fabric",
      "loader_version": "0.15.7",
      "mods_dir": "/data/modpacks/0b8f2c9e-4d1a-4f3e-9a7b-2c5d6e7f8a9b",
      "source": "velmora",
      "items": [
        {
          "id": "item-1",
          "title": "Sodium",
          "description": "Rendu plus rapide",
          "icon_url": null,
          "project_type": "mod",
          "filename": "mods/sodium.jar",
          "version_number": "0.5.8",
          "source": "modrinth",
          "client_side": "required",
          "server_side": "unsupported"
        },
        {
          "id": "item-2",
          "title": "Faithful",
          "description": null,
          "icon_url": "https://cdn.example/f.png",
          "project_type": "resourcepack",
          "filename": "faithful.zip",
          "version_number": null,
          "source": "curseforge",
          "client_side": null,
          "server_side": null
        }
      ],
      "velmora_repo": "owner/pack",
      "velmora_release_tag": "1.20.1-3",
      "velmora_is_publisher": false
    },
    {
      "id": "b",
      "modrinth_project_id": "",
      "title": "Perso",
      "icon_url": null,
      "version_number": "personnalisé",
      "game_version": "inconnue",
      "loader": "inconnu",
      "loader_version": null,
      "mods_dir": "/data/modpacks/b",
      "source": "custom",
      "items": [],
      "velmora_repo": null,
      "velmora_release_tag": null,
      "velmora_is_publisher": null
    }
  ]
})";

// The comparison is with the literal itself, so the sample has to stay in the writer's own form:
// the same key order, two-space indentation, null for a value not set, accents unescaped and no
// newline at the end.
TEST(ModpacksFile, FullRecordsRoundTripByteForByte) {
  auto list = parse_modpacks(full_document);
  ASSERT_TRUE(list) << list.error().text();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].title, "Pack \"Été\" \\ 1");
  // False and null are different answers: the first record says false, the second says nothing and
  // reads as nullopt.
  EXPECT_EQ((*list)[0].velmora_is_publisher, false);
  EXPECT_EQ((*list)[0].items.at(1).source, "curseforge");
  EXPECT_EQ((*list)[1].velmora_is_publisher, std::nullopt);
  EXPECT_EQ(modpacks_file_text(*list), full_document);

  // The same comparison again through the disk, so the save must add or change no byte of the
  // text.
  TempDir dir;
  PersistedModpacks store{*list, (dir / "modpacks.json").string()};
  ASSERT_TRUE(save_modpacks(store));
  EXPECT_EQ(read_text(dir / "modpacks.json"), full_document);
}

// The text written one record at a time is the pretty form of the whole
// document, byte for byte.
TEST(ModpacksFile, TheTextIsThePrettyFormOfTheWholeDocument) {
  InstalledModpack odd = parse_modpacks(full_document)->at(0);
  // Characters that need escaping or could upset the layout: a newline, quotes, brackets, a
  // backslash, a control byte, a multi-byte sequence and a lone 0xFF, which is never valid in
  // UTF-8.
  odd.title = "line\nbreak \"[]\" \\ \x01 \xE2\x80\xA8 \xFF";
  // Looks like the end of an item and its list. Text that is cut or indented by searching for such
  // lines would go wrong here.
  odd.items.at(0).description = "}\n  ]\n}";
  // No record, the plain sample, then three records with the odd one twice: this covers the empty
  // form and the separators between records as well as the last one, which has none.
  const std::vector<std::vector<InstalledModpack>> lists = {
      {}, *parse_modpacks(full_document), {odd, odd, parse_modpacks(full_document)->at(1)}};
  for (const auto& list : lists)
    EXPECT_EQ(modpacks_file_text(list), json::pretty(modpacks_value(list))) << list.size();
}

// A large store's text is made without a second tree of the whole list (and
// without a copy of its records) beside the text: the save holds little more
// than the text itself.
TEST(ModpacksFile, TheTextOfALargeStoreIsMadeWithoutASecondTree) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own bookkeeping holds freed memory";
#endif
  std::vector<InstalledModpack> list = *parse_modpacks(full_document);
  const std::string description(900, 'd');
  for (int pack = 0; pack < 40; ++pack) {
    // The sample's second record has no items, so each of the 40 copies ends up with exactly the
    // 1000 added below. Their descriptions alone come to 40 x 1000 x 900 = 36,000,000 bytes.
    InstalledModpack modpack = list.at(1);
    modpack.id = "pack-" + std::to_string(pack);
    for (int i = 0; i < 1000; ++i)
      modpack.items.push_back({"item-" + std::to_string(i), "Sodium", description, std::nullopt, "mod",
                               "sodium-" + std::to_string(i) + ".jar", "0.5.8", "modrinth", "required",
                               std::nullopt});
    list.push_back(std::move(modpack));
  }
  // The shift by 20 divides by 1,048,576 and rounds down, so the descriptions alone count for 34.
  // The measure is taken before the child runs, outside what it reports.
  const std::size_t text_mb = json::compact(modpacks_value(list)).size() >> 20;
  const int code = test::run_bounded([&] {
    // Resident memory now, set against the peak read after the text is made: memory that was taken
    // and given back in between still counts. Both are in kB, hence the division by 1024.
    const long before = static_cast<long>(test::status_kb("VmRSS:"));
    const std::string text = modpacks_file_text(list);
    const long grown_mb = (static_cast<long>(test::status_kb("VmHWM:")) - before) / 1024;
    // The figure travels as the child's exit code, which holds no more than 255, so larger growth
    // is reported as 250. A negative code is left to mean a signal.
    return static_cast<int>(std::clamp(grown_mb, 0L, 250L));
  });
  ASSERT_GE(code, 0) << "ended by signal " << -code;
  // The whole list as a tree beside its text held twice the text.
  EXPECT_LT(code, static_cast<int>(text_mb * 3 / 2))
      << "MB of peak resident memory added, for a text of " << text_mb << " MB";
}

TEST(ModpacksFile, EmptyStoreIsThreeLines) {
  TempDir dir;
  ASSERT_TRUE(save_modpacks(PersistedModpacks{{}, (dir / "modpacks.json").string()}));
  EXPECT_EQ(read_text(dir / "modpacks.json"), "{\n  \"modpacks\": []\n}");
  const auto mode = std::filesystem::status(dir / "modpacks.json").permissions();
  // Equality, not a test for two bits: the file must give its owner reading and writing and give
  // nobody else anything. The mask drops bits outside the ordinary permissions.
  EXPECT_EQ(mode & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(ModpacksFile, SaveDoesNotCreateTheFolder) {
  TempDir dir;
  // Making the folder is left to the caller. A save into a missing one fails and leaves no trace
  // of it.
  EXPECT_FALSE(save_modpacks(PersistedModpacks{{}, (dir / "missing" / "modpacks.json").string()}));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// A modpack with the required keys only, and `extra` spliced in.
std::string one_modpack(const std::string& extra) {
  // The first literal stops right after the value of mods_dir, so `extra` must be empty or start
  // with a comma; the closing brackets follow it. An `extra` that repeats a key therefore gives a
  // duplicate.
  return R"({"modpacks": [{"id": "m", "modrinth_project_id": "p", "title": "t", "version_number": "v",
      "game_version": "1.20.1", "loader": "forge", "mods_dir": "/d")" +
         extra + "}]}";
}

// Enough for an item to be accepted, so in the refused documents the key added after it is what is
// wrong.
const std::string item_keys = R"("title": "T", "project_type": "mod", "filename": "a.jar")";

TEST(ModpacksFile, RefusedDocuments) {
  // A key that may be left out is still refused when it is present with the wrong type, or with
  // null where null is not allowed, as for source, items and an item's id. A known key given twice
  // is refused, and so are a byte order mark and text after the document.
  const std::string cases[] = {
      "",
      "{}",
      R"({"modpacks": null})",
      R"({"modpacks": [], "modpacks": []})",
      "\xEF\xBB\xBF{\"modpacks\": []}",
      R"({"modpacks": []} ,)",
      R"({"modpacks": [{"id": "m", "modrinth_project_id": "p", "title": "t", "version_number": "v",
          "game_version": "g", "loader": "l"}]})",                           // no mods_dir
      one_modpack(R"(, "items": [{"title": "T", "project_type": "mod"}])"),  // item without filename
      one_modpack(R"(, "source": null)"),
      one_modpack(R"(, "items": [{)" + item_keys + R"(, "source": null}])"),
      one_modpack(R"(, "items": null)"),
      one_modpack(R"(, "velmora_is_publisher": "true")"),
      one_modpack(R"(, "title": "again")"),
      one_modpack(R"(, "items": [{)" + item_keys + R"(, "id": null}])"),
      one_modpack(R"(, "icon_url": 3)"),
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_modpacks(text)) << text;
}

TEST(ModpacksFile, AbsentKeysTakeTheirDefaults) {
  // What the parser lets pass: an unknown key, even twice and with different types, null for an
  // item's icon_url, and white space after the document.
  const std::string text =
      one_modpack(R"(, "junk": 1, "junk": [null], "items": [{)" + item_keys + R"(, "icon_url": null}])") +
      " \n\t\r";
  auto list = parse_modpacks(text);
  ASSERT_TRUE(list) << list.error().text();
  const InstalledModpack& modpack = list->at(0);
  // The two defaults differ: a modpack without a source counts as "modrinth", while an item
  // without one, checked below, is "unknown".
  EXPECT_EQ(modpack.source, "modrinth");
  EXPECT_EQ(modpack.icon_url, std::nullopt);
  EXPECT_EQ(modpack.velmora_repo, std::nullopt);
  EXPECT_EQ(modpack.velmora_release_tag, std::nullopt);
  EXPECT_EQ(modpack.velmora_is_publisher, std::nullopt);
  const ModpackContentItem& item = modpack.items.at(0);
  EXPECT_EQ(item.source, "unknown");
  // An item without an id is given a new one in the 36-character form that new_id makes.
  EXPECT_EQ(item.id.size(), 36u);
  EXPECT_EQ(item.icon_url, std::nullopt);

  // A fresh id at each reading, until the store is saved.
  EXPECT_NE(parse_modpacks(text)->at(0).items.at(0).id, item.id);
  // Once written out, the id made at the first reading is part of the text and comes back the
  // same.
  EXPECT_EQ(parse_modpacks(modpacks_file_text(*list))->at(0).items.at(0).id, item.id);

  auto no_items = parse_modpacks(one_modpack(""));
  ASSERT_TRUE(no_items);
  EXPECT_TRUE(no_items->at(0).items.empty());
  // Missing items are written as an empty array. A null would make the file unreadable at the next
  // start, as the parser refuses it.
  EXPECT_NE(modpacks_file_text(*no_items).find("\"items\": []"), std::string::npos);
  EXPECT_TRUE(parse_modpacks(R"({"modpacks": []})")->empty());
}

TEST(ModpacksFile, InvalidFileIsKeptBesideItBeforeTheFirstSave) {
  TempDir dir;
  // Valid JSON but no valid store, as the id is a number: being well formed is not enough to
  // escape being kept.
  const std::string bad = R"({"modpacks": [{"id": 1}]})";
  write_text(dir / "modpacks.json", bad);
  PersistedModpacks store{{}, (dir / "modpacks.json").string()};
  ASSERT_TRUE(save_modpacks(store));
  // The second save finds the good file the first one wrote, so it must not add a copy; the count
  // below stays at one.
  ASSERT_TRUE(save_modpacks(store));
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("modpacks.json.invalid-")) {
      ++copies;
      EXPECT_EQ(read_text(entry.path()), bad);
    }
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(read_text(dir / "modpacks.json"), "{\n  \"modpacks\": []\n}");
}

TEST(ContentPlacement, FolderAndRelativePathOfAnItem) {
  struct Case {
    std::string project_type, filename, relative;
  };
  // A filename that already holds a folder wins over the project type, so a resourcepack at
  // mods/a.jar stays there. Only a bare name is placed by type, matched with case: "Shader" is
  // unknown and falls back to mods, like "plugin" and the empty type. Backslashes count as
  // separators before that choice, which is why sub\b.jar is not put under shaderpacks.
  const Case cases[] = {
      {"mod", "a.jar", "mods/a.jar"},
      {"mod", "mods/a.jar", "mods/a.jar"},
      {"resourcepack", "a.zip", "resourcepacks/a.zip"},
      {"resourcepack", "mods/a.jar", "mods/a.jar"},
      {"datapack", "d.zip", "datapacks/d.zip"},
      {"shader", "s.zip", "shaderpacks/s.zip"},
      {"Shader", "s.zip", "mods/s.zip"},
      {"", "b.jar", "mods/b.jar"},
      {"plugin", "b.jar", "mods/b.jar"},
      {"shader", "sub\\b.jar", "sub/b.jar"},
      {"mod", "config\\b.toml", "config/b.toml"},
  };
  for (const Case& c : cases) {
    ModpackContentItem item;
    item.project_type = c.project_type;
    item.filename = c.filename;
    EXPECT_EQ(item_relative_path(item), c.relative) << c.project_type << " " << c.filename;
  }
}

TEST(ContentPlacement, ItemFileNeverLeavesTheModpackFolder) {
  const std::filesystem::path root = "/data/modpacks/m";
  struct Case {
    std::string filename;
    std::optional<std::filesystem::path> file;
  };
  // The check covers the whole path, not just its start: in mods/../../x the first ".." only
  // returns to the root, the second leaves it. Backslashes are turned first, so ..\x.jar is a
  // climb too. A drive letter is refused on every system, although C:/x.jar would be a relative
  // path on Linux.
  const Case cases[] = {
      {"a.jar", root / "mods" / "a.jar"},
      {"config\\b.toml", root / "config" / "b.toml"},
      {"../../../etc/passwd", std::nullopt},
      {"mods/../../x", std::nullopt},
      {"..\\x.jar", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"C:/x.jar", std::nullopt},
      {"..", std::nullopt},
  };
  for (const Case& c : cases) {
    ModpackContentItem item;
    item.project_type = "mod";
    item.filename = c.filename;
    EXPECT_EQ(item_file(root, item), c.file) << c.filename;
  }
}

TEST(StoreOperations, UnknownModpackIdChangesAndWritesNothing) {
  TempDir dir;
  const std::string path = (dir / "modpacks.json").string();
  ModpackStore store(PersistedModpacks{*parse_modpacks(full_document), path});
  const auto before = store.list();
  // The sample has a record "b", so this also shows that ids are compared with their case.
  EXPECT_EQ(push_modpack_item(store, "B", ModpackContentItem{}).error().text(), "modpack introuvable");
  // The callback would report a change and so cause a save, if it were run at all.
  EXPECT_FALSE(store.change("nobody", [](InstalledModpack& record) {
    record.title = "changed";
    return true;
  }));
  EXPECT_FALSE(apply_side_info(store, "nobody", {}));
  EXPECT_FALSE(store.remove("nobody"));
  bool ran = false;
  // `ran` shows that the callback was not called; the false result alone would not prove it.
  EXPECT_FALSE(store.while_stored("nobody", [&](const InstalledModpack&) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(store.list(), before);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The callback of change() edits the record as stored at that moment and returns whether there is
// something to save. The answer is the record after the edit.
TEST(StoreOperations, ChangesApplyOntoTheRecordAsItStandsAndSave) {
  TempDir dir;
  ModpackStore store(PersistedModpacks{*parse_modpacks(full_document), (dir / "modpacks.json").string()});
  ModpackContentItem item;
  item.id = "new";
  item.title = "Iris";
  auto pushed = push_modpack_item(store, "b", item);
  ASSERT_TRUE(pushed);
  ASSERT_EQ(pushed->items.size(), 1u);
  EXPECT_EQ(pushed->items.back().id, "new");
  // Read back from the disk, so the push is shown to be saved and not merely held in memory.
  EXPECT_EQ(parse_modpacks(read_text(store.path()))->at(1).items.at(0).title, "Iris");

  // A change made from a copy taken before the push keeps the pushed item.
  const InstalledModpack copy = *store.find("b");
  auto renamed = store.change("b", [&](InstalledModpack& current) {
    current.title = copy.title + " renamed";
    return true;
  });
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->items.size(), 1u);
  EXPECT_EQ(store.list().at(1).title, copy.title + " renamed");  // same place in the list
  EXPECT_EQ(parse_modpacks(read_text(store.path()))->at(1).title, copy.title + " renamed");

  // A change that changes nothing does not save.
  std::filesystem::remove(store.path());
  // Returning false is no failure: the call still answers with the record. The file was removed
  // just before, so a needless save would bring it back.
  ASSERT_TRUE(store.change("b", [](InstalledModpack&) { return false; }));
  EXPECT_FALSE(std::filesystem::exists(store.path()));
}

// A change that memory cannot hold (its copy of the list, or the change made
// on it, runs out) fails as a failed save does: the memory text, the list and
// the file as they were.
TEST(StoreOperations, AChangeOutOfMemoryAnswersTheMemoryTextAndKeepsTheList) {
  TempDir dir;
  ModpackStore store(PersistedModpacks{*parse_modpacks(full_document), (dir / "modpacks.json").string()});
  const auto before = store.list();
  auto changed = store.change("b", [](InstalledModpack& current) -> bool {
    // Set before the throw on purpose: the edit has to be made on a copy that is dropped, or the
    // half-made change would show in the list below.
    current.title = "changed";
    throw std::bad_alloc();
  });
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().text(), "erreur disque: mémoire insuffisante");
  EXPECT_EQ(store.list(), before);
  EXPECT_FALSE(std::filesystem::exists(store.path()));
}

TEST(StoreOperations, RemovedRecordsAreGivenBackAndNoLongerReached) {
  TempDir dir;
  ModpackStore store(PersistedModpacks{*parse_modpacks(full_document), (dir / "modpacks.json").string()});
  // The id is copied out first, as the record it comes from is about to leave the list.
  const std::string id = store.list().at(0).id;
  auto removed = store.remove(id);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->id, id);
  EXPECT_EQ(store.list().size(), 1u);
  EXPECT_EQ(parse_modpacks(read_text(store.path()))->size(), 1u);
  EXPECT_FALSE(store.find(id));
  EXPECT_FALSE(store.while_stored(id, [](const InstalledModpack&) {}));
  // What remove() gives back is a whole record that can be stored again. It goes to the end: the
  // sample's first record is now the last.
  ASSERT_TRUE(store.add(*removed));
  EXPECT_EQ(store.list().back().id, id);
}

// A write into a modpack's folder (an update extracting a large file) holds
// the folder lock, not the list's: the commands of the window's thread list
// and change the store meanwhile, from another thread and from the write.
TEST(StoreOperations, AFolderWriteKeepsNoListCommandWaiting) {
  TempDir dir;
  ModpackStore store(PersistedModpacks{*parse_modpacks(full_document), (dir / "modpacks.json").string()});
  const std::string id = store.list().at(0).id;
  std::size_t listed = 0;
  bool ran = false;
  // while_stored runs the callback only if the record exists, and holds that folder's lock for as
  // long as it runs.
  ASSERT_TRUE(store.while_stored(id, [&](const InstalledModpack& record) {
    ran = true;
    EXPECT_EQ(record.id, id);
    std::thread([&] { listed = store.list().size(); }).join();  // never ends while the list is locked
    // Called on the writing thread itself, so the list's lock must already be released when the
    // callback starts, or this would wait for itself.
    EXPECT_TRUE(store.change(id, [](InstalledModpack& current) {
      current.title = "changed during the write";
      return true;
    }));
  }));
  EXPECT_TRUE(ran);
  // Safe to read here: the thread that set it was joined inside the callback.
  EXPECT_EQ(listed, 2u);
  EXPECT_EQ(store.find(id)->title, "changed during the write");
}

// A deletion never waits for a write into a folder, that modpack's own
// included: its record goes at once, and the removal of its folder runs once
// the write ends, while another modpack's folder goes at once.
TEST(StoreOperations, ADeletionDuringAFolderWriteIsAnsweredAtOnce) {
  TempDir dir;
  ModpackStore store(PersistedModpacks{*parse_modpacks(full_document), (dir / "modpacks.json").string()});
  const std::string written = store.list().at(0).id, other = store.list().at(1).id;
  std::vector<std::string> removed_folders;
  // Stands in for the real removal and notes the order of the calls. It lives outside the write
  // because the store may call it only after the thread that passed it has ended.
  const ModpackStore::FolderRemoval remove_folder = [&](const InstalledModpack& gone) {
    removed_folders.push_back(gone.id);
  };
  ASSERT_TRUE(store.while_stored(written, [&](const InstalledModpack&) {
    std::thread([&] {  // the window's thread, as delete_modpack runs
      EXPECT_TRUE(store.remove(other, remove_folder));
      EXPECT_TRUE(store.remove(written, remove_folder));
    })
        .join();
    // Only the other modpack's folder has gone so far. The one being written to is still waiting,
    // although its record can no longer be found.
    EXPECT_EQ(removed_folders, std::vector<std::string>{other});
    EXPECT_FALSE(store.find(written));
  }));
  // The waiting removal ran before while_stored returned, and so comes second.
  EXPECT_EQ(removed_folders, (std::vector<std::string>{other, written}));
  EXPECT_TRUE(store.list().empty());
  EXPECT_EQ(parse_modpacks(read_text(store.path()))->size(), 0u);
  EXPECT_FALSE(store.while_stored(written, [](const InstalledModpack&) {}));
}

TEST(StoreOperations, RemovingAnItemGivesItAndTheModpackAsItNowStands) {
  TempDir dir;
  ModpackStore store(PersistedModpacks{*parse_modpacks(full_document), (dir / "modpacks.json").string()});
  // A copy from before the removal, to compare with: the sample's first record has two items, so
  // one must remain.
  const InstalledModpack first = store.list().at(0);
  ASSERT_FALSE(first.items.empty());
  const ModpackContentItem item = first.items.front();
  auto removed = remove_modpack_item(store, first.id, item.id);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->item, item);
  EXPECT_EQ(removed->modpack.items.size(), first.items.size() - 1);
  EXPECT_EQ(parse_modpacks(read_text(store.path()))->at(0).items, removed->modpack.items);

  // With the item gone, a second removal fails, and like an unknown modpack it must not write the
  // file again.
  std::filesystem::remove(store.path());
  EXPECT_FALSE(remove_modpack_item(store, first.id, item.id));
  EXPECT_FALSE(remove_modpack_item(store, "nobody", item.id));
  EXPECT_FALSE(std::filesystem::exists(store.path()));
}

TEST(StoreOperations, SideInfoReplacesBothSidesAndAlwaysSaves) {
  TempDir dir;
  ModpackStore store(PersistedModpacks{*parse_modpacks(full_document), (dir / "modpacks.json").string()});
  const std::string id = store.list().at(0).id;
  // Each update is an id, a client side and a server side, applied in order. item-1 goes from
  // required/unsupported to nothing/optional, as an empty side clears the old value instead of
  // keeping it. "ghost" matches no item and is skipped. item-2 is given twice and ends as
  // required/required.
  auto result = apply_side_info(store, id,
                                {{"item-1", std::nullopt, "optional"},
                                 {"ghost", "required", "required"},
                                 {"item-2", "optional", std::nullopt},
                                 {"item-2", "required", "required"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->items.at(0).client_side, std::nullopt);  // cleared
  EXPECT_EQ(result->items.at(0).server_side, "optional");
  EXPECT_EQ(result->items.at(1).client_side, "required");  // the later update wins
  EXPECT_EQ(result->items.at(1).server_side, "required");
  EXPECT_EQ(parse_modpacks(read_text(store.path()))->at(0), *result);

  std::filesystem::remove(store.path());
  // No item matches, yet the file is written, unlike a change() whose callback returns false.
  ASSERT_TRUE(apply_side_info(store, id, {{"ghost", "x", "y"}}));
  EXPECT_TRUE(std::filesystem::exists(store.path()));
}

TEST(StoreOperations, NewIdsAreRandomVersionFourTexts) {
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    const std::string id = new_id();
    // 32 hexadecimal digits and 4 hyphens. The version digit opens the third group, at index 8 + 1
    // + 4 + 1 = 14.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 50u);
}

TEST(OwnModpackFolder, OnlyRealFoldersInsideTheModpacksFolder) {
  TempDir dir;
  const auto data = dir / "data";
  const auto root = data / "modpacks";
  std::filesystem::create_directories(root / "a" / "deep");
  std::filesystem::create_directories(dir / "elsewhere" / "inner");
  // The target really has an inner folder, so root/link/inner exists and is refused for the link
  // on its way, not for being missing.
  std::filesystem::create_directory_symlink(dir / "elsewhere", root / "link");
  write_text(root / "file", "");

  struct Case {
    std::filesystem::path folder;
    bool own;
  };
  // Being under the modpacks folder by its text is not enough: the path must name an existing
  // folder reached without a link. The climb with two ".." ends in the temporary folder's
  // elsewhere. The lengths given to the last two strings keep the NUL, where a plain literal would
  // end.
  const Case cases[] = {
      {root / "a", true},
      {root / "a" / "", true},
      {root / "a" / "deep", true},
      {root, false},
      {root / "missing", false},
      {root / "file", false},
      {root / "link", false},            // the link itself
      {root / "link" / "inner", false},  // through the link
      {root / ".." / ".." / "elsewhere", false},
      {dir / "elsewhere", false},
      {"relative/modpacks/a", false},
      {"/", false},
      // The system would read the text up to the NUL: the modpacks folder itself.
      {std::filesystem::path(root.string() + std::string("\0/a", 3)), false},
      {std::filesystem::path(root.string() + "/a" + std::string("\0", 1)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_modpack_folder(c.folder, data), c.own) << c.folder;

  // The folder to delete is the one checked, spelled without "." and "..".
  EXPECT_EQ(own_modpack_folder(root / "a" / "", data), root / "a");
  // "link/.." is dropped as text, giving root/a/deep. The system would follow the link first and
  // take the parent of elsewhere, ending up at another a/deep outside the data folder.
  EXPECT_EQ(own_modpack_folder(root / "link" / ".." / "a" / "." / "deep", data), root / "a" / "deep");
}

// A step of the record's folder is swapped for a link to a folder outside,
// and back, over and over while the folder is deleted again and again.
TEST(DeleteModpackFolder, ALinkSwappedInDuringTheDeletionNeverRedirectsIt) {
  TempDir dir;
  const auto data = dir / "data";
  const auto parent = modpacks_dir(data) / "p";
  const auto outside = dir / "outside";
  // Laid out like the folder being deleted, so a deletion led through the link would find an inner
  // folder here and empty it.
  write_text(outside / "inner" / "world" / "level.dat", "keep");
  write_text(outside / "inner" / "keep.txt", "keep");
  std::filesystem::create_directories(parent);

  std::atomic<bool> stop = false;
  std::atomic<int> swaps = 0;
  std::thread swapper([&] {
    const auto real = modpacks_dir(data) / "p.real";
    const auto link = modpacks_dir(data) / "p.link";
    while (!stop) {
      // Failures are expected, since the deletion works on the same names at the same time; a
      // round that fails partway is simply followed by the next.
      std::error_code ignored;
      std::filesystem::create_directories(parent / "inner" / "world", ignored);
      // The real folder steps aside, a link made under another name is moved into its place, then
      // the link itself is removed, not its target, and the real folder returns. Each rename is
      // one step, so the deletion can meet either one at any moment.
      std::filesystem::rename(parent, real, ignored);
      std::filesystem::create_directory_symlink(outside, link, ignored);
      std::filesystem::rename(link, parent, ignored);
      std::filesystem::remove(parent, ignored);
      std::filesystem::rename(real, parent, ignored);
      ++swaps;
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int deletions = 0;
  // Both conditions must be met to stop: three seconds gone and at least 100 swaps made, so a slow
  // machine runs longer instead of testing less.
  while (std::chrono::steady_clock::now() < until || swaps < 100) {
    delete_modpack_folder(parent / "inner", data);
    ++deletions;
  }
  // The flag comes first, or the join would never end; the join comes before the checks so that
  // nothing moves the folders while they are read.
  stop = true;
  swapper.join();
  EXPECT_EQ(read_text(outside / "inner" / "world" / "level.dat"), "keep") << deletions << " deletions";
  EXPECT_EQ(read_text(outside / "inner" / "keep.txt"), "keep");
}

TEST(DeleteModpackFolder, OwnFoldersGoOthersStay) {
  TempDir dir;
  const auto data = dir / "data";
  const auto root = modpacks_dir(data);
  write_text(root / "a" / "mods" / "x.jar", "x");
  write_text(root / "b" / "mods" / "y.jar", "y");
  write_text(dir / "elsewhere" / "z.jar", "z");
  std::filesystem::create_directory_symlink(dir / "elsewhere", root / "link");

  // Three calls that must delete nothing. Cut at its NUL, the first path would name the modpacks
  // folder itself and take every modpack with it.
  delete_modpack_folder(std::filesystem::path(root.string() + std::string("\0/a", 3)), data);
  delete_modpack_folder(root / "link", data);
  delete_modpack_folder(root, data);
  EXPECT_TRUE(std::filesystem::exists(root / "a" / "mods" / "x.jar"));
  // The link has to survive as well as its target: a refused folder is left entirely alone.
  EXPECT_TRUE(std::filesystem::is_symlink(root / "link"));
  EXPECT_EQ(read_text(dir / "elsewhere" / "z.jar"), "z");

  // The trailing separator does not matter, and the folder goes with its contents while its
  // neighbour b stays.
  delete_modpack_folder(root / "a" / "", data);
  EXPECT_FALSE(std::filesystem::exists(root / "a"));
  EXPECT_TRUE(std::filesystem::exists(root / "b" / "mods" / "y.jar"));
}

}  // namespace
}  // namespace velmora::modpacks
