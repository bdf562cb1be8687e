/*
 * Checks how a parsed index is turned into the content list of a modpack: titles and types are
 * derived from file paths, and the loader and game version from the dependencies. The small
 * helpers are tested one by one before items_from_mrpack, whose items show the same path rules
 * applied to whole files.
 */
#include "modpacks/mrpack/items.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::modpacks {
namespace {

TEST(MrpackItems, FileStems) {
  // The stem is what follows the last "/", cut at its last dot unless that dot comes first:
  // "a.tar.gz" gives "a.tar" and ".hidden" stays whole. A trailing slash gives an empty stem, and
  // a backslash is an ordinary character.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"mods/example-1.2.3.jar", "example-1.2.3"},
      {"mods/.hidden", ".hidden"},
      {"mods/README", "README"},
      {"a.tar.gz", "a.tar"},
      {"mods/", ""},
      {"mods\\win.jar", "mods\\win"},
      {"x/y/.a.b", ".a"},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(path_file_stem(path), stem) << path;
}

TEST(MrpackItems, ContentTypes) {
  // The first path step decides, compared with case, and a later subfolder changes nothing. A bare
  // "datapacks" without a slash still matches, and whatever is not recognised, such as "config" or
  // "Resourcepacks", falls back to "mod".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"shaderpacks/x.zip", "shader"},
      {"config/x.toml", "mod"},
      {"datapacks", "datapack"},
      {"Resourcepacks/x.zip", "mod"},
      {"resourcepacks/x.zip", "resourcepack"},
      {"mods/a.jar", "mod"},
      {"datapacks/sub/x.zip", "datapack"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_from_path(path), type) << path;
}

TEST(MrpackItems, LoaderDetection) {
  using Deps = std::map<std::string, std::string>;
  // When several loaders are listed, a fixed priority decides: forge beats fabric, neoforge beats
  // forge, and fabric beats quilt. Map order would give another answer in the first case, since
  // "fabric-loader" sorts before "forge". Without a known loader the name is "inconnu" and there
  // is no version.
  const std::vector<std::pair<Deps, DetectedLoader>> cases{
      {{{"minecraft", "1.20.1"}, {"forge", "47.2.0"}, {"fabric-loader", "0.15.11"}}, {"forge", "47.2.0"}},
      {{{"neoforge", "21.1.1"}, {"forge", "47.2.0"}}, {"neoforge", "21.1.1"}},
      {{{"quilt-loader", "0.26"}, {"fabric-loader", "0.15.11"}}, {"fabric", "0.15.11"}},
      {{{"quilt-loader", "0.26"}}, {"quilt", "0.26"}},
      {{{"minecraft", "1.20.1"}}, {"inconnu", std::nullopt}},
      {{}, {"inconnu", std::nullopt}},
  };
  for (const auto& [deps, loader] : cases) EXPECT_EQ(detect_mrpack_loader(deps), loader);
  EXPECT_EQ(mrpack_game_version({{"minecraft", "1.20.1"}}), "1.20.1");
  EXPECT_EQ(mrpack_game_version({}), "inconnue");
}

TEST(MrpackItems, ItemsInIndexOrderWithoutClientUnsupportedFiles) {
  std::vector<MrpackFile> files(4);
  files[0].path = "mods/sodium-0.5.jar";
  files[0].env = MrpackFileEnv{"optional", std::nullopt};
  files[1].path = "mods/server-only.jar";
  // The client value alone removes a file. The last file is the opposite case, unsupported on the
  // server but required on the client, and it stays in the list.
  files[1].env = MrpackFileEnv{"unsupported", "required"};
  files[2].path = "resourcepacks/Faithful.zip";
  files[2].downloads = {"https://cdn/f.zip"};
  files[3].path = "shaderpacks/bsl.zip";
  files[3].env = MrpackFileEnv{"required", "unsupported"};

  const std::vector<ModpackContentItem> items = items_from_mrpack(files);
  // One file is left out, so positions shift from here on: items[1] comes from files[2] and
  // items[2] from files[3].
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, "sodium-0.5");
  EXPECT_EQ(items[0].project_type, "mod");
  // The title is shortened to the stem, but the filename keeps the full path from the index,
  // folder included.
  EXPECT_EQ(items[0].filename, "mods/sodium-0.5.jar");
  EXPECT_EQ(items[0].source, "modrinth");
  EXPECT_EQ(items[0].client_side, "optional");
  EXPECT_FALSE(items[0].server_side);
  EXPECT_FALSE(items[0].version_number);
  EXPECT_EQ(items[1].project_type, "resourcepack");
  // This file has no env at all, which gives an empty value just as a missing server entry does
  // for the first item.
  EXPECT_FALSE(items[1].client_side);
  EXPECT_EQ(items[2].project_type, "shader");
  EXPECT_EQ(items[2].server_side, "unsupported");
  EXPECT_EQ(items[0].id.size(), 36u);
  // Ids must differ between items of the same list.
  EXPECT_NE(items[0].id, items[1].id);
}

}  // namespace
}  // namespace velmora::modpacks
