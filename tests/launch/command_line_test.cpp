/*
 * Checks the full argument list a game is started with: memory limits, default JVM flags, the
 * natives folder, logging and loader JVM arguments, classpath, main class, then the game's own
 * options and the loader's. The tests compare whole vectors, so a missing, extra or misplaced
 * argument fails. Most build the expected list with expected_argv, which mirrors the values in
 * sample. The template tests instead take the result without a template as their base and check
 * only what the template adds to it.
 */
#include "launch/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launch/jvm_flags.h"
#include "support/temp_dir.h"
#include "versions/version_document.h"

namespace velmora::launch {
namespace {

// Order counts, both in the comparisons and for Java: HotSpot accepts experimental options such as
// G1NewSizePercent only after UnlockExperimentalVMOptions. large_flags changes entries by index,
// so adding or removing a flag here shifts the positions it relies on.
const std::vector<std::string> small_flags{"-XX:+UseG1GC",
                                           "-XX:+ParallelRefProcEnabled",
                                           "-XX:MaxGCPauseMillis=200",
                                           "-XX:+UnlockExperimentalVMOptions",
                                           "-XX:+DisableExplicitGC",
                                           "-XX:+AlwaysPreTouch",
                                           "-XX:G1NewSizePercent=30",
                                           "-XX:G1MaxNewSizePercent=40",
                                           "-XX:G1HeapRegionSize=8M",
                                           "-XX:G1ReservePercent=20",
                                           "-XX:G1HeapWastePercent=5",
                                           "-XX:G1MixedGCCountTarget=4",
                                           "-XX:InitiatingHeapOccupancyPercent=15",
                                           "-XX:G1MixedGCLiveThresholdPercent=90",
                                           "-XX:G1RSetUpdatingPauseTimePercent=5",
                                           "-XX:SurvivorRatio=32",
                                           "-XX:+PerfDisableSharedMem",
                                           "-XX:MaxTenuringThreshold=1",
                                           "-XX:+UseStringDeduplication"};

// Five of the nineteen flags differ, at indexes 6 to 9 and 12; the rest are shared with the small
// list.
std::vector<std::string> large_flags() {
  std::vector<std::string> flags = small_flags;
  flags[6] = "-XX:G1NewSizePercent=40";
  flags[7] = "-XX:G1MaxNewSizePercent=50";
  flags[8] = "-XX:G1HeapRegionSize=16M";
  flags[9] = "-XX:G1ReservePercent=15";
  flags[12] = "-XX:InitiatingHeapOccupancyPercent=20";
  return flags;
}

// The limit itself belongs to the large side: 11999 still gives the small values and 12000 the
// large ones. Zero and the largest 32-bit number check that the ends of the range do not wrap or
// fail.
TEST(DefaultJvmFlags, SwitchToTheLargeValuesAt12000) {
  const struct {
    std::uint32_t ram_mb;
    bool large;
  } cases[] = {{0, false},
               {4096, false},
               {11999, false},
               {12000, true},
               {std::numeric_limits<std::uint32_t>::max(), true}};
  for (const auto& c : cases)
    EXPECT_EQ(default_jvm_flags(c.ram_mb), c.large ? large_flags() : small_flags) << c.ram_mb;
}

// Valid launch parameters with no template, logging argument or loader arguments, which tests add
// as they need. The values are repeated in expected_argv, so change both together. With 4096 MB
// the small flags apply, and because the game folder and the working folder are the same,
// --gameDir is expected as ".".
LaunchParams sample(app::Profile profile) {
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

// Takes only what varies between tests. The extra JVM arguments go between the natives folder and
// -cp, because Java reads its own options only before the main class; whatever follows the main
// class goes to the game, so the extra game arguments come last.
std::vector<std::string> expected_argv(const std::string& token, const std::string& user_type,
                                       const std::vector<std::string>& jvm_extra = {},
                                       const std::vector<std::string>& game_extra = {}) {
  // The one RAM setting gives both the starting and the largest heap size.
  std::vector<std::string> argv{"-Xms4096M", "-Xmx4096M"};
  argv.insert(argv.end(), small_flags.begin(), small_flags.end());
  argv.push_back("-Djava.library.path=/g/versions/1.20.1/natives");
  argv.insert(argv.end(), jvm_extra.begin(), jvm_extra.end());
  const std::vector<std::string> rest{"-cp",
                                      "/g/versions/1.20.1/1.20.1.jar:/g/libraries/a/a.jar",
                                      "net.minecraft.client.main.Main",
                                      "--username",
                                      "Steve",
                                      "--uuid",
                                      "0f2c-uuid",
                                      "--accessToken",
                                      token,
                                      "--userType",
                                      user_type,
                                      "--version",
                                      "1.20.1",
                                      "--versionType",
                                      "release",
                                      "--gameDir",
                                      ".",
                                      "--assetsDir",
                                      "/g/assets",
                                      "--assetIndex",
                                      "5"};
  argv.insert(argv.end(), rest.begin(), rest.end());
  argv.insert(argv.end(), game_extra.begin(), game_extra.end());
  return argv;
}

// The profile carries a token on purpose: for an offline account it must not reach the command
// line, where a fixed value and the type "legacy" stand instead.
TEST(GameArguments, OfflineProfile) {
  const app::Profile offline{"p1", "Steve", "0f2c-uuid", app::AuthKind::Offline, "ignored-token"};
  EXPECT_EQ(game_arguments(sample(offline)), expected_argv("00000000000000000000000000000000", "legacy"));
}

TEST(GameArguments, MicrosoftProfileWithAndWithoutToken) {
  const app::Profile signed_in{"p2", "Steve", "0f2c-uuid", app::AuthKind::Microsoft, "eyJ-token"};
  EXPECT_EQ(game_arguments(sample(signed_in)), expected_argv("eyJ-token", "msa"));
  // Without a token an empty argument still follows --accessToken. Were it left out, the game
  // would take "--userType" as the token and misread what comes after.
  const app::Profile no_token{"p3", "Steve", "0f2c-uuid", app::AuthKind::Microsoft, std::nullopt};
  EXPECT_EQ(game_arguments(sample(no_token)), expected_argv("", "msa"));
}

// Shows that placeholders are filled in JVM and game arguments alike, also when two stand in one
// word, as in ${version_name}/${version_type}. A key that is not known stays as written. The
// client id and xuid become empty, and the square brackets around them make that visible in the
// result.
TEST(GameArguments, LoaderArgumentsGetTheirPlaceholdersFilled) {
  LaunchParams params = sample({"p1", "Steve", "0f2c-uuid", app::AuthKind::Offline, std::nullopt});
  // ${classpath} gives the same colon-joined text that follows -cp.
  params.extra_jvm_args = {"-DlibraryDirectory=${library_directory}", "-Dsep=${classpath_separator}",
                           "-Dcp=${classpath}", "-Dnatives=${natives_directory}", "-Dkeep=${unknown_key}"};
  params.extra_game_args = {
      "--clientId", "[${clientid}]",        "--xuid",   "[${auth_xuid}]",
      "--token",    "${auth_access_token}", "--type",   "${user_type}",
      "--name",     "${auth_player_name}",  "--v",      "${version_name}/${version_type}",
      "--dir",      "${game_directory}",    "--assets", "${assets_root}/${assets_index_name}",
      "--id",       "${auth_uuid}"};
  EXPECT_EQ(game_arguments(params),
            expected_argv("00000000000000000000000000000000", "legacy",
                          {"-DlibraryDirectory=/g/libraries",
                           "-Dsep=:", "-Dcp=/g/versions/1.20.1/1.20.1.jar:/g/libraries/a/a.jar",
                           "-Dnatives=/g/versions/1.20.1/natives", "-Dkeep=${unknown_key}"},
                          {"--clientId", "[]", "--xuid", "[]", "--token", "00000000000000000000000000000000",
                           "--type", "legacy", "--name", "Steve", "--v", "1.20.1/release", "--dir", ".",
                           "--assets", "/g/assets/5", "--id", "0f2c-uuid"}));
}

// The logging argument takes the first place after the natives folder, and the loader's JVM
// arguments follow it, with their placeholders filled.
TEST(GameArguments, TheLoggingArgumentComesBeforeTheLoaderOnesAsGiven) {
  LaunchParams params = sample({"p1", "Steve", "0f2c-uuid", app::AuthKind::Offline, std::nullopt});
  params.logging_argument = "-Dlog4j.configurationFile=/g/assets/log_configs/client-1.12.xml";
  params.extra_jvm_args = {"-Dloader=${library_directory}"};
  EXPECT_EQ(game_arguments(params),
            expected_argv("00000000000000000000000000000000", "legacy",
                          {"-Dlog4j.configurationFile=/g/assets/log_configs/client-1.12.xml",
                           "-Dloader=/g/libraries"}));
}

TEST(GameArguments, PathsThatAreNotUtf8BecomeReplacementCharacters) {
  LaunchParams params = sample({"p1", "Steve", "0f2c-uuid", app::AuthKind::Offline, std::nullopt});
  // 0xFF never occurs in valid UTF-8. The literal is split because "e" is a hex digit and would
  // otherwise be read as part of the escape.
  params.assets_dir = std::string(
      "/g/ass\xFF"
      "ets");
  const auto argv = game_arguments(params);
  // Third from the end is the value of --assetsDir, with --assetIndex and its value behind it;
  // this holds only while no template or loader arguments are added. The bad byte has become
  // U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(argv[argv.size() - 3],
            "/g/ass\xEF\xBF\xBD"
            "ets");
}

// The words an old template begins with, before its first option.
std::vector<std::string> leading_words_first(const std::vector<std::string>& base,
                                             const std::vector<std::string>& leading) {
  // Works on a copy, so the position found stays valid for the insert that follows.
  std::vector<std::string> argv = base;
  const auto main_class = std::find(argv.begin(), argv.end(), "net.minecraft.client.main.Main");
  argv.insert(main_class + 1, leading.begin(), leading.end());
  return argv;
}

// The template of a real document: a version document under game/versions/,
// or the line of a loader's install profile under loaders/.
std::optional<std::string> real_template(const std::string& source) {
  // The folder decides how the text is read: a loader profile keeps the line under versionInfo,
  // while a version document goes through the real reader, which gives no template when the
  // document has no such line.
  const std::string text = test::read_text(test::fixture(source));
  if (source.starts_with("loaders/"))
    return nlohmann::json::parse(text)["versionInfo"]["minecraftArguments"].get<std::string>();
  auto document = versions::read_version_document(text);
  EXPECT_TRUE(document) << document.error().text();
  return document ? document->minecraft_arguments : std::nullopt;
}

// The real documents' templates: the words before the first option come right
// after the main class, each option the fixed list lacks follows it, all
// filled, then the loader's arguments.
struct TemplateCase {
  // Also becomes the test's name, so it must be unique and use only letters, digits and
  // underscores.
  const char* label;
  const char* source;  // a fixture; empty: no template
  app::Profile profile;
  // The words expected right behind the main class, with placeholders already filled.
  std::vector<std::string> leading;
  // Expected after the fixed options and before the loader's arguments.
  std::vector<std::string> appended;
};

void PrintTo(const TemplateCase& c, std::ostream* out) { *out << c.label; }

class OldDocumentOptions : public testing::TestWithParam<TemplateCase> {};

TEST_P(OldDocumentOptions, SurroundTheFixedList) {
  const TemplateCase& c = GetParam();
  LaunchParams params = sample(c.profile);
  // Looks at the first character, so an empty source leaves the template unset and no fixture is
  // read.
  if (*c.source) params.game_arguments_template = real_template(c.source);
  // The placeholder shows that loader arguments are still filled when a template is present, and
  // their place shows that they stay last.
  params.extra_game_args = {"--loader", "${auth_player_name}"};
  // The base uses the same profile, so differences in token and user type cancel out and only the
  // template's effect is compared.
  std::vector<std::string> expected = leading_words_first(game_arguments(sample(c.profile)), c.leading);
  expected.insert(expected.end(), c.appended.begin(), c.appended.end());
  expected.insert(expected.end(), {"--loader", "Steve"});
  EXPECT_EQ(game_arguments(params), expected);
}

// Three accounts for the three ways a session can look in old templates: offline and signed in
// without a token both give "-", while a token gives "token:", the token, a colon and the uuid.
const app::Profile offline{"p1", "Steve", "0f2c-uuid", app::AuthKind::Offline, std::nullopt};
const app::Profile signed_in{"p2", "Steve", "0f2c-uuid", app::AuthKind::Microsoft, "eyJ-token"};
const app::Profile no_token{"p3", "Steve", "0f2c-uuid", app::AuthKind::Microsoft, std::nullopt};
const std::vector<std::string> alpha_tweaker{"--tweakClass",
                                             "net.minecraft.launchwrapper.AlphaVanillaTweaker"};

INSTANTIATE_TEST_SUITE_P(
    Documents, OldDocumentOptions,
    testing::Values(
        TemplateCase{"release_1_12_2_gives_nothing_new", "game/versions/1.12.2.json", offline, {}, {}},
        TemplateCase{"release_1_7_10_needs_user_properties",
                     "game/versions/1.7.10.json",
                     offline,
                     {},
                     {"--userProperties", "{}"}},
        TemplateCase{"release_1_8_9_needs_user_properties",
                     "game/versions/1.8.9.json",
                     signed_in,
                     {},
                     {"--userProperties", "{}"}},
        TemplateCase{"alpha_offline", "game/versions/a1.0.4.json", offline, {"Steve", "-"}, alpha_tweaker},
        TemplateCase{"alpha_signed_in",
                     "game/versions/a1.0.4.json",
                     signed_in,
                     {"Steve", "token:eyJ-token:0f2c-uuid"},
                     alpha_tweaker},
        TemplateCase{"alpha_signed_in_without_token",
                     "game/versions/a1.0.4.json",
                     no_token,
                     {"Steve", "-"},
                     alpha_tweaker},
        TemplateCase{"pre_classic_words_only", "game/versions/rd-132211.json", offline, {"Steve", "-"}, {}},
        TemplateCase{"legacy_forge_line",
                     "loaders/forge/1.7.10-10.13.4.1614-1.7.10.install_profile.json",
                     offline,
                     {},
                     {"--userProperties", "{}", "--tweakClass", "cpw.mods.fml.common.launcher.FMLTweaker"}},
        TemplateCase{"document_with_arguments", "game/versions/1.20.1.json", offline, {}, {}},
        TemplateCase{"no_document_template", "", offline, {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Words the real documents do not show: a flag followed by an option, a flag
// at the end, runs of blanks, an unknown placeholder kept as written; only
// the words before the first option lead, a word standing alone later stays
// after the fixed list.
TEST(OldDocumentOptions, SplitsFlagsPairsAndLoneWords) {
  // In the first text --demo is followed by another option and so has no value; --username is
  // already in the fixed list and goes together with its value; --server keeps x. Since the text
  // starts with an option, nothing leads. In the second, the name and ${nope} come before --demo
  // and lead, while the later session word, "-" for an offline profile, stays behind --server x.
  const struct {
    const char* text;
    std::vector<std::string> leading;
    std::vector<std::string> appended;
  } cases[] = {
      {"  --demo   --username ${auth_player_name}\t--server x  lone ${nope} --fullscreen",
       {},
       {"--demo", "--server", "x", "lone", "${nope}", "--fullscreen"}},
      {" \t${auth_player_name}  ${nope} --demo --server x ${auth_session} lone",
       {"Steve", "${nope}"},
       {"--demo", "--server", "x", "-", "lone"}},
  };
  for (const auto& c : cases) {
    LaunchParams params = sample(offline);
    params.game_arguments_template = c.text;
    // Only the leading and appended words are spelled out; the fixed part comes from the same call
    // without a template.
    std::vector<std::string> expected = leading_words_first(game_arguments(sample(offline)), c.leading);
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(game_arguments(params), expected) << c.text;
  }
}

}  // namespace
}  // namespace velmora::launch
