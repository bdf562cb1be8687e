#include "launch/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "launch/jvm_flags.h"

namespace velmora::launch {
namespace {

const std::vector<std::string> small_flags{
    "-XX:+UseG1GC", "-XX:+ParallelRefProcEnabled", "-XX:MaxGCPauseMillis=200", "-XX:+UnlockExperimentalVMOptions",
    "-XX:+DisableExplicitGC", "-XX:+AlwaysPreTouch", "-XX:G1NewSizePercent=30", "-XX:G1MaxNewSizePercent=40",
    "-XX:G1HeapRegionSize=8M", "-XX:G1ReservePercent=20", "-XX:G1HeapWastePercent=5", "-XX:G1MixedGCCountTarget=4",
    "-XX:InitiatingHeapOccupancyPercent=15", "-XX:G1MixedGCLiveThresholdPercent=90",
    "-XX:G1RSetUpdatingPauseTimePercent=5", "-XX:SurvivorRatio=32", "-XX:+PerfDisableSharedMem",
    "-XX:MaxTenuringThreshold=1", "-XX:+UseStringDeduplication"};

std::vector<std::string> large_flags() {
  std::vector<std::string> flags = small_flags;
  flags[6] = "-XX:G1NewSizePercent=40";
  flags[7] = "-XX:G1MaxNewSizePercent=50";
  flags[8] = "-XX:G1HeapRegionSize=16M";
  flags[9] = "-XX:G1ReservePercent=15";
  flags[12] = "-XX:InitiatingHeapOccupancyPercent=20";
  return flags;
}

TEST(DefaultJvmFlags, SwitchToTheLargeValuesAt12000) {
  const struct {
    std::uint32_t ram_mb;
    bool large;
  } cases[] = {{0, false}, {4096, false}, {11999, false}, {12000, true}, {std::numeric_limits<std::uint32_t>::max(), true}};
  for (const auto& c : cases) EXPECT_EQ(default_jvm_flags(c.ram_mb), c.large ? large_flags() : small_flags) << c.ram_mb;
}

LaunchParams sample(Profile profile) {
  LaunchParams params;
  params.profile = std::move(profile);
  params.version_id = "1.20.1";
  params.main_class = "net.minecraft.client.main.Main";
  params.classpath = {"/g/versions/1.20.1/1.20.1.jar", "/g/libraries/a/a.jar"};
  params.assets_dir = "/g/assets";
  params.asset_index_id = "5";
  params.natives_dir = "/g/versions/1.20.1/natives";
  params.java_path = "java";
  params.game_dir = "/g";
  params.working_dir = "/g";
  params.ram_mb = 4096;
  return params;
}

std::vector<std::string> expected_argv(const std::string& token, const std::string& user_type,
                                       const std::vector<std::string>& jvm_extra = {},
                                       const std::vector<std::string>& game_extra = {}) {
  std::vector<std::string> argv{"-Xms4096M", "-Xmx4096M"};
  argv.insert(argv.end(), small_flags.begin(), small_flags.end());
  argv.push_back("-Djava.library.path=/g/versions/1.20.1/natives");
  argv.insert(argv.end(), jvm_extra.begin(), jvm_extra.end());
  const std::vector<std::string> rest{"-cp", "/g/versions/1.20.1/1.20.1.jar:/g/libraries/a/a.jar",
                                      "net.minecraft.client.main.Main",
                                      "--username", "Steve", "--uuid", "0f2c-uuid", "--accessToken", token,
                                      "--userType", user_type, "--version", "1.20.1", "--versionType", "release",
                                      "--gameDir", ".", "--assetsDir", "/g/assets", "--assetIndex", "5"};
  argv.insert(argv.end(), rest.begin(), rest.end());
  argv.insert(argv.end(), game_extra.begin(), game_extra.end());
  return argv;
}

TEST(GameArguments, OfflineProfile) {
  const Profile offline{"p1", "Steve", "0f2c-uuid", AuthKind::Offline, "ignored-token"};
  EXPECT_EQ(game_arguments(sample(offline)), expected_argv("00000000000000000000000000000000", "legacy"));
}

TEST(GameArguments, MicrosoftProfileWithAndWithoutToken) {
  const Profile signed_in{"p2", "Steve", "0f2c-uuid", AuthKind::Microsoft, "eyJ-token"};
  EXPECT_EQ(game_arguments(sample(signed_in)), expected_argv("eyJ-token", "msa"));
  const Profile no_token{"p3", "Steve", "0f2c-uuid", AuthKind::Microsoft, std::nullopt};
  EXPECT_EQ(game_arguments(sample(no_token)), expected_argv("", "msa"));
}

TEST(GameArguments, LoaderArgumentsGetTheirPlaceholdersFilled) {
  LaunchParams params = sample({"p1", "Steve", "0f2c-uuid", AuthKind::Offline, std::nullopt});
  params.extra_jvm_args = {"-DlibraryDirectory=${library_directory}", "-Dsep=${classpath_separator}",
                           "-Dcp=${classpath}", "-Dnatives=${natives_directory}", "-Dkeep=${unknown_key}"};
  params.extra_game_args = {"--clientId", "[${clientid}]", "--xuid", "[${auth_xuid}]", "--token",
                            "${auth_access_token}", "--type", "${user_type}", "--name", "${auth_player_name}",
                            "--v", "${version_name}/${version_type}", "--dir", "${game_directory}", "--assets",
                            "${assets_root}/${assets_index_name}", "--id", "${auth_uuid}"};
  EXPECT_EQ(game_arguments(params),
            expected_argv("00000000000000000000000000000000", "legacy",
                          {"-DlibraryDirectory=/g/libraries", "-Dsep=:",
                           "-Dcp=/g/versions/1.20.1/1.20.1.jar:/g/libraries/a/a.jar",
                           "-Dnatives=/g/versions/1.20.1/natives", "-Dkeep=${unknown_key}"},
                          {"--clientId", "[]", "--xuid", "[]", "--token", "00000000000000000000000000000000", "--type",
                           "legacy", "--name", "Steve", "--v", "1.20.1/release", "--dir", ".", "--assets",
                           "/g/assets/5", "--id", "0f2c-uuid"}));
}

TEST(GameArguments, TheLoggingArgumentComesBeforeTheLoaderOnesAsGiven) {
  LaunchParams params = sample({"p1", "Steve", "0f2c-uuid", AuthKind::Offline, std::nullopt});
  params.logging_argument = "-Dlog4j.configurationFile=/g/assets/log_configs/client-1.12.xml";
  params.extra_jvm_args = {"-Dloader=${library_directory}"};
  EXPECT_EQ(game_arguments(params),
            expected_argv("00000000000000000000000000000000", "legacy",
                          {"-Dlog4j.configurationFile=/g/assets/log_configs/client-1.12.xml", "-Dloader=/g/libraries"}));
}

TEST(GameArguments, PathsThatAreNotUtf8BecomeReplacementCharacters) {
  LaunchParams params = sample({"p1", "Steve", "0f2c-uuid", AuthKind::Offline, std::nullopt});
  params.assets_dir = std::string("/g/ass\xFF" "ets");
  const auto argv = game_arguments(params);
  EXPECT_EQ(argv[argv.size() - 3], "/g/ass\xEF\xBF\xBD" "ets");
}

}  // namespace
}  // namespace velmora::launch
