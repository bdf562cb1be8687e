/*
 * Turns version documents and legacy install profiles into launch settings and compares the main
 * class, class path, JVM arguments and game arguments with literal expectations. The argument
 * helpers are checked with tables of input and result. The fixture writes a document into a
 * temporary game folder and reads it back through a LibraryContext, whose libraries come either
 * from that folder or from a fake server. The real documents go through the same reader with their
 * libraries already in place, while the legacy profile is built in memory and needs neither disk
 * nor server.
 */
#include "forge_install/launch_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "loaders/maven.h"
#include "support/bounded_child.h"
#include "support/fake_server.h"
#include "support/fs_checks.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;
using Texts = std::vector<std::string>;

// A token that starts with `--` takes the next token as its value, whatever that looks like, and
// strays are dropped. So `--a --b c` gives the pair `--a`, `--b` and leaves `c` over, `x --a y z`
// keeps just `--a y`, and a final `--demo` without a value gives nothing. The line is also split
// at tabs, line ends, the no-break space and the ideographic space.
TEST(LegacyGameArguments, PairsTheLaunchDoesNotSupplyItself) {
  // The value decides whether a pair goes, not the option: `--uuid ${auth_uuid}` is dropped, while
  // `${AUTH_UUID}` and `${auth_uuid}x` are no exact match and stay as written.
  // `${user_properties}` is kept and replaced by `{}`.
  const std::vector<std::pair<std::string, Texts>> cases{
      {"--username ${auth_player_name} --tweakClass a.b.C --userProperties ${user_properties} --versionType "
       "Forge",
       {"--tweakClass", "a.b.C", "--userProperties", "{}", "--versionType", "Forge"}},
      {"--a --b c", {"--a", "--b"}},
      {"x --a y z", {"--a", "y"}},
      {"--demo", {}},
      {"", {}},
      {"-- v", {"--", "v"}},
      {"--uuid ${AUTH_UUID}", {"--uuid", "${AUTH_UUID}"}},
      {"--uuid ${auth_uuid}x", {"--uuid", "${auth_uuid}x"}},
      {"--a\tb", {"--a", "b"}},
      {"--a\n\r b", {"--a", "b"}},
      {"--a\u00a0b --c\u3000d", {"--a", "b", "--c", "d"}},
      {"--é ü", {"--é", "ü"}},
      {"--gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} "
       "--accessToken "
       "${auth_access_token} --userType ${user_type} --version ${version_name} --session ${auth_session} "
       "--assets "
       "${game_assets} --type ${version_type} --uuid ${auth_uuid}",
       {}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(legacy_extra_game_args(line), expected) << line;
}

TEST(WindowsNatives, ClassifierWithTheArchitectureFilled) {
  using Map = std::map<std::string, std::string>;
  // The key must be exactly `windows`, so `Windows` and `linux` give no classifier. Each `${arch}`
  // in the value becomes `64`, which is why two in a row give `6464`.
  const std::vector<std::pair<Map, std::optional<std::string>>> cases{
      {{{"windows", "natives-windows-${arch}"}}, "natives-windows-64"},
      {{{"windows", "${arch}${arch}"}}, "6464"},
      {{{"linux", "natives-linux"}}, std::nullopt},
      {{{"Windows", "natives-windows"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [natives, expected] : cases) EXPECT_EQ(windows_natives_classifier(natives), expected);
}

// An allow rule bound to one system name; the other OsRule condition stays unset, so the name
// alone decides.
versions::Rule allow_on(std::string os) { return {"allow", versions::OsRule{std::move(os), std::nullopt}}; }

TEST(RuntimeArguments, RulesDecideAndPlaceholdersAreFilledOnce) {
  // A conditional entry needs a rule that allows it: an empty rule list drops the argument instead
  // of letting it through, and the `osx` rule does not hold on the Linux system expected here. A
  // rule that names no system holds everywhere. A list value adds one argument per element, in its
  // place among the others.
  const std::vector<ArgumentEntry> entries{
      std::string("-DlibraryDirectory=${library_directory}"),
      std::string("${library_directory}/a.jar${classpath_separator}${library_directory}/b.jar"),
      std::string("-Dname=${version_name}"),
      ConditionalArgument{{}, std::string("dropped: empty rules")},
      ConditionalArgument{{allow_on("osx")}, std::string("-XstartOnFirstThread")},
      ConditionalArgument{{allow_on("linux")}, Texts{"one", "${classpath_separator}", "three"}},
      ConditionalArgument{{{"allow", std::nullopt}}, std::string("-Dall")},
  };
  // `version_name` has no value here, so `${version_name}` must come out as written instead of
  // turning into an empty string or an error.
  const loaders::Placeholders values{{"library_directory", "/g/libraries"}, {"classpath_separator", ":"}};
  EXPECT_EQ(resolve_runtime_args(entries, values),
            (Texts{"-DlibraryDirectory=/g/libraries", "/g/libraries/a.jar:/g/libraries/b.jar",
                   "-Dname=${version_name}", "one", ":", "three", "-Dall"}));
}

// The context holds plain pointers to `pool_` and `installer_`, so those members must live as long
// as it is used. The installer is the empty one: a library that is not on disk can come only from
// the server.
class LoaderVersionJson : public testing::Test {
 protected:
  LoaderVersionJson() {
    context_.libraries_dir = dir_ / "libraries";
    context_.default_repository = server_.url() + "/maven/";
    context_.pool = &pool_;
    context_.installer = &installer_;
  }
  stdfs::path lib(std::string_view relative) const { return dir_ / "libraries" / relative; }
  // Each call overwrites the same file, so a test can read several documents in turn; libraries
  // fetched by an earlier call stay on disk.
  auto read(std::string_view document) {
    const stdfs::path file = dir_ / "versions" / "forge-x" / "forge-x.json";
    test::write_text(file, document);
    return read_loader_version_json(context_, file);
  }

  test::FakeServer server_;
  test::TempDir dir_;
  http::TransferPool pool_;
  Installer installer_ = Installer::none();
  LibraryContext context_;
};

TEST_F(LoaderVersionJson, LibrariesInOrderAndArgumentsResolved) {
  // The server has no answer for this library, so a needless request for it would make the read
  // fail.
  test::write_text(lib("a/present/1/present-1.jar"), "kept");
  server_.get("/maven/a/fetched/2/fetched-2.jar", test::Reply{200, "jar", "application/java-archive"});
  auto info = read(R"({"mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
    "libraries": [{"name": "a:fetched:2"}, {"name": "not-a-coordinate"}, {"name": "a:present:1"},
                  {"name": "a:fetched:2"}],
    "arguments": {"jvm": ["-p", "${library_directory}/x.jar${classpath_separator}${library_directory}/y.jar",
                          {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": "-XstartOnFirstThread"},
                          "-Dn=${version_name}"],
                  "game": ["--launchTarget", "forgeclient"]},
    "minecraftArguments": "--tweakClass ignored"})");
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(info->main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  // The class path follows the document's order and keeps duplicates: of the four entries,
  // `not-a-coordinate` is left out and `a:fetched:2` appears twice.
  EXPECT_EQ(info->extra_classpath,
            (std::vector<stdfs::path>{lib("a/fetched/2/fetched-2.jar"), lib("a/present/1/present-1.jar"),
                                      lib("a/fetched/2/fetched-2.jar")}));
  const std::string libraries = (dir_ / "libraries").string();
  // The `osx` argument is gone, and the separator is the colon of a Unix class path.
  EXPECT_EQ(info->extra_jvm_args,
            (Texts{"-p", libraries + "/x.jar:" + libraries + "/y.jar", "-Dn=${version_name}"}));
  // `minecraftArguments` is ignored as soon as `arguments` holds something, so `--tweakClass` must
  // not show up here.
  EXPECT_EQ(info->extra_game_args, (Texts{"--launchTarget", "forgeclient"}));
  EXPECT_EQ(test::read_text(lib("a/present/1/present-1.jar")), "kept");
  // Two entries name `a:fetched:2`, yet it is asked for once, and the present library costs no
  // request.
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(LoaderVersionJson, WhereTheGameArgumentsComeFrom) {
  struct Case {
    const char* arguments;
    Texts game;
  };
  // The old `minecraftArguments` line counts only when both lists of `arguments` are empty or the
  // object is absent. The second row shows the limit: one JVM argument is enough to turn the line
  // off, even though the game list is empty and the result then has no game arguments at all.
  const std::vector<Case> cases{
      {R"("arguments": {"jvm": [], "game": []}, "minecraftArguments": "--tweakClass a.B --gameDir ${game_directory} --x ${custom}")",
       {"--tweakClass", "a.B", "--x", "${custom}"}},
      {R"("arguments": {"jvm": ["-Da"], "game": []}, "minecraftArguments": "--tweakClass a.B")", {}},
      {R"("arguments": {"jvm": [], "game": ["--g"]}, "minecraftArguments": "--tweakClass a.B")", {"--g"}},
      {R"("minecraftArguments": "--tweakClass a.B")", {"--tweakClass", "a.B"}},
      {R"("arguments": {"jvm": [], "game": []})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // `mainClass` is required, so each fragment is wrapped in a document that has one.
    auto info = read(std::string(R"({"mainClass": "M", )") + c.arguments + "}");
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->extra_game_args, c.game);
  }
}

// The installed version document made into a FIFO (reading it waited for a
// writer for good), a link to /dev/zero (read until memory ran out) or a file
// past a document's 16 MB: the disk error, at once.
TEST_F(LoaderVersionJson, AVersionDocumentThatIsNoDocumentIsADiskErrorAtOnce) {
  const stdfs::path file = dir_ / "versions" / "forge-x" / "forge-x.json";
  std::vector<std::pair<test::NonFile, std::string>> cases;
  for (test::NonFile& kind : test::non_files())
    cases.emplace_back(std::move(kind), "erreur disque: Invalid argument (os error 22)");
  cases.emplace_back(test::NonFile{"a file past 16 MB",
                                   [](const stdfs::path& at) {
                                     test::write_text(at, "{}");
                                     // That is 16777217 bytes, one more than the 16777216 allowed,
                                     // so the limit itself is what is tested.
                                     stdfs::resize_file(at, (16u << 20) + 1);  // sparse
                                   }},
                     "erreur disque: File too large (os error 27)");
  for (const auto& [kind, text] : cases) {
    // The former case left its file or link at this path, and it must go before the next kind is
    // made. Removing a link leaves its target alone; on the first pass there is nothing to remove,
    // which is no error.
    stdfs::remove(file);
    stdfs::create_directories(file.parent_path());
    kind.make(file);
    // The read runs in a bounded child, so a read that hangs or eats memory fails this case
    // instead of stopping the whole test program. The child reports through its exit code: 0 for
    // the expected error, 1 for anything else; a negative code means a signal ended it.
    const int code = test::run_bounded([&] {
      auto info = read_loader_version_json(context_, file);
      return !info && info.error().text() == text ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << kind.label << (code < 0 ? ": ended by a signal" : ": not the disk error");
  }
}

TEST_F(LoaderVersionJson, Failures) {
  auto missing = read_loader_version_json(context_, dir_ / "versions" / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ForgeInstallError::Kind::disk);

  // Bytes that are not UTF-8 fail while the text is being read, before any parsing, hence the disk
  // kind and not a parse error.
  auto not_utf8 = read("{\"mainClass\": \"\xff\"}");
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().kind, ForgeInstallError::Kind::disk);

  auto invalid = read(R"({"libraries": []})");
  ASSERT_FALSE(invalid);
  // Just the start is compared, because the parser may add more detail after the field name.
  EXPECT_TRUE(invalid.error().text().starts_with(
      "erreur de parsing: version-json invalide: missing field `mainClass`"))
      << invalid.error().text();

  server_.get("/maven/a/gone/1/gone-1.jar", test::Reply{404, "", "text/plain"});
  auto gone = read(R"({"mainClass": "M", "libraries": [{"name": "a:gone:1"}, {"name": "a:after:1"}]})");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "erreur de parsing: library a:gone:1 introuvable (" + server_.url() +
                                     "/maven/a/gone/1/gone-1.jar, code 404)");
  // The libraries are fetched together: the one after may have been asked
  // for, but nothing of it is kept once the first has failed.
  EXPECT_FALSE(stdfs::exists(dir_ / "libraries" / "a" / "after" / "1" / "after-1.jar"));
}

// The real documents, their libraries already present: nothing is fetched and
// the two values the install owns are filled everywhere.
TEST(RealVersionJson, ResolvesWithoutTheInstallsPlaceholders) {
  const stdfs::path fixtures = stdfs::path(VELMORA_FIXTURES_DIR) / "loaders";
  for (const char* name : {"forge/1.20.1-47.2.0", "forge/1.16.5-36.2.39", "forge/1.12.2-14.23.5.2859",
                           "neoforge/21.1.248", "neoforge/26.2.0.66", "neoforge/1.20.1-47.1.106"}) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    const std::string document = test::read_text(fixtures / (std::string(name) + ".version.json"));
    // The document is also parsed on its own, to learn which libraries must be put in place before
    // the reader runs.
    auto parsed = parse_runtime_version_json(document);
    ASSERT_TRUE(parsed) << parsed.error().text();
    // Every path the reader will look for gets a small file, as its presence is enough. A name
    // without a Maven path would be skipped here and make the size check below fail.
    for (const ForgeLibrary& library : parsed->libraries)
      if (auto path = loaders::maven_path(library.name)) test::write_text(dir / "libraries" / *path, "jar");
    const stdfs::path file = dir / "v.json";
    test::write_text(file, document);

    http::TransferPool pool;
    Installer none = Installer::none();
    // The repository is a loopback address, so a library missing from the folder ends in an error
    // and not in a real download.
    LibraryContext context{dir / "libraries", "http://127.0.0.1:9/", &pool, &none};
    auto info = read_loader_version_json(context, file);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->main_class, parsed->main_class);
    // One path per library entry: nothing is dropped or merged for these documents.
    EXPECT_EQ(info->extra_classpath.size(), parsed->libraries.size());
    for (const auto& list : {info->extra_jvm_args, info->extra_game_args})
      for (const std::string& argument : list) {
        EXPECT_EQ(argument.find("${library_directory}"), std::string::npos) << argument;
        EXPECT_EQ(argument.find("${classpath_separator}"), std::string::npos) << argument;
      }
  }
}

// Sets the name alone. With `clientreq`, rules and natives all unset, such a library belongs on
// the client's class path.
LegacyLibrary legacy(std::string name) { return LegacyLibrary{std::move(name), {}, {}, {}, {}, {}}; }

TEST(LegacyLaunch, UniversalJarFirstThenClientLibrariesWithoutNatives) {
  LegacyInstallProfile profile;
  profile.install.path = "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10";
  profile.version_info.minecraft_arguments =
      "--username ${auth_player_name} --tweakClass cpw.mods.fml.common.launcher.FMLTweaker";
  LegacyLibrary server_only = legacy("a:server:1");
  server_only.clientreq = false;
  LegacyLibrary no_rules = legacy("a:refused:1");
  // A rule list that is present but empty refuses the library, unlike one that is unset.
  no_rules.rules = std::vector<versions::Rule>{};
  LegacyLibrary natives = legacy("a:natives:1");
  // Having a natives map at all, even an empty one, keeps the library off the class path.
  natives.natives = std::map<std::string, std::string>{};
  LegacyLibrary client = legacy("a:client:1");
  client.clientreq = true;
  // Three of the seven survive: the universal jar, `a:client:1` and launchwrapper. `bad` has no
  // Maven path and is skipped without an error.
  profile.version_info.libraries = {legacy(profile.install.path),
                                    server_only,
                                    no_rules,
                                    natives,
                                    legacy("bad"),
                                    client,
                                    legacy("net.minecraft:launchwrapper:1.12")};

  auto info = legacy_launch_info(profile, "/g/libraries");
  ASSERT_TRUE(info) << info.error().text();
  // The profile above sets no main class, so this is the default.
  EXPECT_EQ(info->main_class, "net.minecraft.launchwrapper.Launch");
  const stdfs::path universal =
      "/g/libraries/net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/"
      "forge-1.7.10-10.13.4.1614-1.7.10.jar";
  // The universal jar is put first whether or not the libraries list it too, and the listed one is
  // not removed, so it stands twice.
  EXPECT_EQ(
      info->extra_classpath,
      (std::vector<stdfs::path>{universal, universal, "/g/libraries/a/client/1/client-1.jar",
                                "/g/libraries/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"}));
  EXPECT_TRUE(info->extra_jvm_args.empty());
  EXPECT_EQ(info->extra_game_args, (Texts{"--tweakClass", "cpw.mods.fml.common.launcher.FMLTweaker"}));

  // A coordinate without a version is fatal for the universal jar, whereas the malformed library
  // `bad` was merely passed over.
  profile.install.path = "net.minecraftforge:forge";
  auto invalid = legacy_launch_info(profile, "/g/libraries");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().text(), "erreur de parsing: coordonnée maven invalide: net.minecraftforge:forge");
}

}  // namespace
}  // namespace velmora::forge_install
