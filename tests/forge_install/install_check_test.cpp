#include "forge_install/install_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;

ModernInstallProfile real_profile(const std::string& name) {
  auto profile = parse_modern_install_profile(
      test::read_text(test::fixture("loaders/" + name + ".install_profile.json")));
  EXPECT_TRUE(profile) << name << ": " << profile.error().text();
  return profile ? *profile : ModernInstallProfile{};
}

// What the real installers' client steps write, in the order first named:
// the mappings, the split, renamed and patched client jars; never an input
// the profile lists (the MCP zip, the steps' own jars), the game's client jar
// or a file the installer holds ("/data/client.lzma"), nor a server step's.
TEST(StepOutputFiles, TheFilesTheRealClientStepsWrite) {
  const stdfs::path libraries = "/game/libraries";
  const std::string mcp =
      "de/oceanlabs/mcp/mcp_config/1.20.1-20230612.114412/mcp_config-1.20.1-20230612.114412";
  const std::string client = "net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412";
  const std::string neoform = "net/neoforged/neoform/1.21.1-20240808.144430/neoform-1.21.1-20240808.144430";
  const std::string client_21 = "net/minecraft/client/1.21.1-20240808.144430/client-1.21.1-20240808.144430";
  const struct {
    const char* profile;
    std::vector<std::string> files;  // below "libraries"
  } cases[] = {
      {"forge/1.20.1-47.2.0",
       {mcp + "-mappings.txt", client + "-mappings.txt", mcp + "-mappings-merged.txt", client + "-slim.jar",
        client + "-extra.jar", client + "-srg.jar",
        "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar"}},
      {"neoforge/21.1.248",
       {neoform + "-mappings.txt", client_21 + "-mappings.txt", neoform + "-mappings-merged.txt",
        client_21 + "-slim.jar", client_21 + "-extra.jar", client_21 + "-srg.jar",
        "net/neoforged/neoforge/21.1.248/neoforge-21.1.248-client.jar"}},
      {"neoforge/26.2.0.66",
       {"net/neoforged/minecraft-client-patched/26.2.0.66/minecraft-client-patched-26.2.0.66.jar"}},
      {"forge/1.12.2-14.23.5.2859", {}},
  };
  for (const auto& c : cases) {
    std::vector<stdfs::path> expected;
    for (const std::string& file : c.files) expected.push_back(libraries / file);
    EXPECT_EQ(step_output_files(real_profile(c.profile), libraries), expected) << c.profile;
  }
}

TEST(AllPresent, EveryFileOnceLinksFollowed) {
  test::TempDir dir;
  test::write_text(dir / "a.jar", "a");
  stdfs::create_symlink(dir / "a.jar", dir / "link.jar");
  stdfs::create_symlink(dir / "gone.jar", dir / "dangling.jar");
  EXPECT_TRUE(all_present({}));
  EXPECT_TRUE(all_present(std::vector{dir / "a.jar", dir / "link.jar", dir / "a.jar"}));
  EXPECT_FALSE(all_present(std::vector{dir / "a.jar", dir / "b.jar"}));
  EXPECT_FALSE(all_present(std::vector{dir / "dangling.jar"}));
}

}  // namespace
}  // namespace velmora::forge_install
