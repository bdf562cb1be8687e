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

// What the real installers' client steps leave for the launch, in the order
// first named: the files they declare as outputs (the slim and extra jars),
// then the patched client jar; never a file a step only names in its
// arguments (the mappings, the renamed jar), nor a server step's.
TEST(StepOutputFiles, TheFilesTheRealClientStepsLeaveForTheLaunch) {
  const stdfs::path libraries = "/game/libraries";
  const std::string client = "net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412";
  const std::string client_16 = "net/minecraft/client/1.16.5-20210115.111550/client-1.16.5-20210115.111550";
  const struct {
    const char* profile;
    std::vector<std::string> files;  // below "libraries"
  } cases[] = {
      {"forge/1.20.1-47.2.0",
       {client + "-extra.jar", client + "-slim.jar",
        "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar"}},
      {"forge/1.16.5-36.2.39",
       {client_16 + "-extra.jar", client_16 + "-slim.jar",
        "net/minecraftforge/forge/1.16.5-36.2.39/forge-1.16.5-36.2.39-client.jar"}},
      {"neoforge/1.20.1-47.1.106",
       {client + "-extra.jar", client + "-slim.jar",
        "net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-client.jar"}},
      {"neoforge/21.1.248", {"net/neoforged/neoforge/21.1.248/neoforge-21.1.248-client.jar"}},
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
