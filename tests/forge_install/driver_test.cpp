/*
 * Runs whole installs through ensure_forge_like_installed against a local server and a temporary
 * game folder. Each test puts an installer on the server or straight into the work folder under
 * forge_cache, sets the request, calls ensure and then compares the progress texts, the files on
 * disk, the number of requests and the launch information. Two things carry over from one call to
 * the next and decide what it does: an installer.jar in the work folder is used without a
 * download, and a finished install leaves a state.json that lets the next call skip the work while
 * the needed files are there.
 */
#include "forge_install/driver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/crypto/digest.h"
#include "support/deep_chain.h"
#include "support/descriptor_limit.h"
#include "support/fake_server.h"
#include "support/forge_installer.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;
using Texts = std::vector<std::string>;

const std::string forge_installer_path(test::forge_1_20_1_installer_path);

// Text after the last newline is dropped: "a\nb\n" gives a and b, but "a\nb" gives only a.
Texts lines(const std::string& text) {
  Texts out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// The loader's own version JSON inside the installer.
constexpr const char* version_json =
    R"({"id": "1.20.1-forge-47.2.0", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
  "libraries": [{"name": "net.minecraftforge:fmlcore:1.20.1-47.2.0"}, {"name": "org.ow2.asm:asm:9.5"}],
  "arguments": {"jvm": ["-DlibraryDirectory=${library_directory}",
                        "${library_directory}/a.jar${classpath_separator}${library_directory}/b.jar",
                        {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": "-XstartOnFirstThread"},
                        "-Dv=${version_name}"],
                "game": ["--launchTarget", "forgeclient"]}})";

// Both parameters are pasted between JSON quotes without escaping, so a path with a quote or a
// backslash would break the document. The client step's arguments take in each form of reference,
// among them an unknown one, and the server step would exit with 9, failing the install if it were
// ever run.
std::string modern_profile(const std::string& record, const std::string& exit_code) {
  return R"({"version": "1.20.1-forge-47.2.0", "json": "/version.json",
    "data": {"BINPATCH": {"client": "/data/client.lzma", "server": "/data/server.lzma"},
             "MAPPINGS": {"client": "[net.minecraft:client:1.20.1:mappings@txt]", "server": ""},
             "LITERAL": {"client": "'quoted'", "server": ""},
             "SIDE": {"client": "server", "server": "server"}},
    "processors": [
      {"sides": ["client"], "jar": "velmora:fake-processor:1", "classpath": ["org.ow2.asm:asm:9.5"],
       "args": ["--record", ")" +
         record + R"(", "{SIDE}", "{ROOT}/x", "{BINPATCH}", "{MAPPINGS}", "{LITERAL}",
                "[org.ow2.asm:asm:9.5]", "{UNKNOWN}", "--output", "{MAPPINGS}", "mapped", "--exit", ")" +
         exit_code + R"("]},
      {"sides": ["server"], "jar": "velmora:fake-processor:1", "args": ["--exit", "9"]}],
    "libraries": [{"name": "org.ow2.asm:asm:9.5", "downloads": {"artifact": null}},
                  {"name": "net.minecraftforge:fmlcore:1.20.1-47.2.0"}]})";
}

std::string modern_installer(const std::string& record, const std::string& exit_code = "0") {
  return test::modern_installer(modern_profile(record, exit_code), version_json);
}

// The cast matters: std::toupper is undefined for the negative values a plain char may hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

test::Reply bytes(std::string body) { return test::Reply{200, std::move(body), "application/java-archive"}; }

// The request stands for Forge 47.2.0 on Minecraft 1.20.1 until a test changes it, and the server
// starts out with the two libraries of the modern profile but no installer. A test that needs a
// download of the installer must add it.
class Driver : public testing::Test {
 protected:
  Driver() {
    services_.forge_maven = server_.url() + "/forge";
    services_.neoforge_maven = server_.url() + "/neo";
    services_.game_libraries = server_.url() + "/libs";
    request_.game_dir = dir_.path();
    request_.game_version = "1.20.1";
    request_.loader = "forge";
    request_.loader_version = "47.2.0";
    request_.java = VELMORA_JAVA;
    request_.natives_dir = dir_ / "versions" / "1.20.1" / "natives";
    request_.window = recorder_;
    server_.get("/forge/org/ow2/asm/asm/9.5/asm-9.5.jar", bytes("asm"));
    server_.get("/forge/net/minecraftforge/fmlcore/1.20.1-47.2.0/fmlcore-1.20.1-47.2.0.jar", bytes("fml"));
  }

  stdfs::path lib(std::string_view relative) const { return dir_ / "libraries" / relative; }
  // Fixed to the default request: tests that change the loader or a version build their own folder
  // name, as loader-game-loaderversion.
  stdfs::path work() const { return dir_ / "forge_cache" / "forge-1.20.1-47.2.0"; }
  // Reads request_ at the moment of the call, so its fields must be set before.
  auto ensure() { return ensure_forge_like_installed(services_, request_); }

  test::FakeServer server_;
  test::TempDir dir_;
  services::Services services_ = services::Services::defaults();
  std::shared_ptr<test::ProgressRecorder> recorder_ = std::make_shared<test::ProgressRecorder>();
  ForgeLikeRequest request_;
  // Built from dir_, which therefore has to be declared earlier.
  const stdfs::path record_ = dir_ / "record.txt";
};

TEST_F(Driver, ModernInstallThenOnlyTheLaunchInformation) {
  server_.get(std::string("/forge") + forge_installer_path, bytes(modern_installer(record_.string())));
  auto info = ensure();
  ASSERT_TRUE(info) << info.error().text();

  // The total counts the server step too, hence 1/2 for the client step and no text for a second
  // one.
  EXPECT_EQ(
      recorder_->texts(),
      (Texts{"Téléchargement de l'installeur forge 47.2.0...", "Téléchargement des libraries du modloader...",
             "Préparation des données d'installation...", "Étape d'installation du modloader 1/2...",
             "Finalisation de l'installation...", "Modloader installé."}));
  const std::string game = dir_.path().string();
  const std::string mappings = lib("net/minecraft/client/1.20.1/client-1.20.1-mappings.txt").string();
  // The first recorded line is the class path, the step's own jar before its listed one, and the
  // arguments follow one per line. {SIDE} gives "client" although the profile's data says
  // "server", so the run's value wins over the profile's. {UNKNOWN} has no value and is passed on
  // as it is.
  EXPECT_EQ(lines(test::read_text(record_)),
            (Texts{lib("velmora/fake-processor/1/fake-processor-1.jar").string() + ":" +
                       lib("org/ow2/asm/asm/9.5/asm-9.5.jar").string(),
                   "--record", record_.string(), "client", game + "/x",
                   (work() / "extracted" / "data_client.lzma").string(), mappings, "quoted",
                   lib("org/ow2/asm/asm/9.5/asm-9.5.jar").string(), "{UNKNOWN}", "--output", mappings,
                   "mapped", "--exit", "0"}));
  EXPECT_EQ(test::read_text(work() / "extracted" / "data_client.lzma"), "binary patches");
  // Written by the step itself through --output, which proves that the mappings path it received
  // can be used.
  EXPECT_EQ(test::read_text(mappings), "mapped");
  EXPECT_EQ(test::read_text(dir_ / "versions" / "1.20.1-forge-47.2.0" / "1.20.1-forge-47.2.0.json"),
            version_json);
  // The recorded loader version is the full "1.20.1-forge-47.2.0", not the "47.2.0" of the
  // request.
  EXPECT_EQ(test::read_text(work() / "state.json"),
            "{\n  \"minecraft\": \"1.20.1\",\n  \"loader\": \"forge\",\n  \"loader_version\": "
            "\"1.20.1-forge-47.2.0\",\n"
            "  \"state\": \"completed\"\n}");
  EXPECT_FALSE(stdfs::exists(work() / "processors"));

  const std::string libraries = (dir_ / "libraries").string();
  EXPECT_EQ(info->main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  // The order is that of the version JSON, fmlcore before asm; the install profile lists them the
  // other way round.
  EXPECT_EQ(
      info->extra_classpath,
      (std::vector<stdfs::path>{lib("net/minecraftforge/fmlcore/1.20.1-47.2.0/fmlcore-1.20.1-47.2.0.jar"),
                                lib("org/ow2/asm/asm/9.5/asm-9.5.jar")}));
  // The library folder and the separator are filled in here, while ${version_name} is left in
  // place. The argument under the osx rule is dropped.
  EXPECT_EQ(info->extra_jvm_args,
            (Texts{"-DlibraryDirectory=" + libraries, libraries + "/a.jar:" + libraries + "/b.jar",
                   "-Dv=${version_name}"}));
  EXPECT_EQ(info->extra_game_args, (Texts{"--launchTarget", "forgeclient"}));

  // Installed: nothing is fetched and no step runs again.
  recorder_->clear();
  // With the record gone, finding it again after the second call would mean that the step had run.
  stdfs::remove(record_);
  // The server's count keeps growing over the test, so the second call is measured against this
  // value and not against zero.
  const std::size_t requests = server_.request_count();
  auto again = ensure();
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(recorder_->texts(), Texts{"Modloader déjà installé."});
  EXPECT_EQ(server_.request_count(), requests);
  EXPECT_FALSE(stdfs::exists(record_));
  EXPECT_EQ(again->main_class, info->main_class);
  EXPECT_EQ(again->extra_classpath, info->extra_classpath);
  EXPECT_EQ(again->extra_jvm_args, info->extra_jvm_args);
  EXPECT_EQ(again->extra_game_args, info->extra_game_args);
}

// The step exits with 3, and the error must carry that number and the step's coordinate.
TEST_F(Driver, AFailingStepKeepsItsLogAndWritesNoState) {
  server_.get(std::string("/forge") + forge_installer_path, bytes(modern_installer(record_.string(), "3")));
  auto failed = ensure();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "l'étape d'installation \"velmora:fake-processor:1\" a échoué (code de sortie 3) "
            "— voir les logs dans forge_cache/");
  // A step that prints nothing still gets a log, with the heading between its two empty outputs.
  EXPECT_EQ(test::read_text(work() / "processors" / "processor-0.log"), "\n--- stderr ---\n");
  // A state file here would make the next call take the broken install for a finished one.
  EXPECT_FALSE(stdfs::exists(work() / "state.json"));
  EXPECT_EQ(recorder_->texts().back(), "Étape d'installation du modloader 1/2...");

  // A good installer in its place: the next run installs from the start.
  test::write_text(work() / "installer.jar", modern_installer(record_.string()));
  // The replaced installer and the libraries fetched by the failed run are already on disk, so the
  // second run must add no request.
  const std::size_t requests = server_.request_count();
  auto good = ensure();
  ASSERT_TRUE(good) << good.error().text();
  EXPECT_TRUE(stdfs::exists(work() / "state.json"));
  // A successful run also clears away the log left by the failed one.
  EXPECT_FALSE(stdfs::exists(work() / "processors"));
  EXPECT_EQ(server_.request_count(), requests);
}

// The steps' log folder goes once the install is done, however deep a step
// made it (here 3,000 folders, past what a path can name), under the usual
// limit of 1,024 descriptors: its removal held one per level, ran out of
// them and left the folder for good.
TEST_F(Driver, AStepLogFolderDeeperThanAnyPathIsRemovedAfterTheInstall) {
  server_.get(std::string("/forge") + forge_installer_path, bytes(modern_installer(record_.string())));
  // Made before the install begins, so the folder is already there when the step runs. The call
  // hands back an open descriptor of the deepest folder, which the test has to close itself.
  const int bottom = test::make_chain(work() / "processors" / "made-by-a-step", 3000);
  ASSERT_GE(bottom, 0);
  ::close(bottom);
  // Set once the chain exists, so the limit bears on the install and not on making the folders.
  const test::DescriptorLimit usual(1024);
  auto info = ensure();
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_FALSE(stdfs::exists(work() / "processors"));
  EXPECT_TRUE(stdfs::exists(work() / "state.json"));
}

// The server has no reply for either installer. The error must name the loader, its version and
// the game version, for both loaders alike.
TEST_F(Driver, InstallerAddressesAndAbsentInstallers) {
  auto missing = ensure();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "aucun installeur forge 47.2.0 trouvé pour Minecraft 1.20.1");
  // A leftover file would be taken for a kept installer by the next call, which would then not
  // download one.
  EXPECT_FALSE(stdfs::exists(work() / "installer.jar"));

  request_.loader = "neoforge";
  request_.loader_version = "21.1.248";
  auto neo = ensure();
  ASSERT_FALSE(neo);
  EXPECT_EQ(neo.error().text(), "aucun installeur neoforge 21.1.248 trouvé pour Minecraft 1.20.1");
  // The NeoForge address holds the loader version alone, without the game version, and lies below
  // "releases" in its repository.
  EXPECT_EQ(server_.requests().back().path,
            "/neo/releases/net/neoforged/neoforge/21.1.248/neoforge-21.1.248-installer.jar");
}

// The profile's library comes without an address, so the loader decides the repository. This
// version JSON is named without a leading slash and has neither libraries nor arguments, which
// must be accepted as well.
TEST_F(Driver, NeoForgeLibrariesComeFromItsRepository) {
  request_.loader = "neoforge";
  request_.loader_version = "21.1.248";
  const stdfs::path work_dir = dir_ / "forge_cache" / "neoforge-1.20.1-21.1.248";
  test::write_text(
      work_dir / "installer.jar",
      test::build_zip({{"install_profile.json", R"({"version": "neoforge-21.1.248", "json": "v.json",
                      "processors": [], "libraries": [{"name": "net.neoforged:fancy:1"}]})"},
                       {"v.json", R"({"mainClass": "N"})"}}));
  server_.get("/neo/releases/net/neoforged/fancy/1/fancy-1.jar", bytes("neo"));
  auto info = ensure();
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(info->main_class, "N");
  EXPECT_EQ(test::read_text(lib("net/neoforged/fancy/1/fancy-1.jar")), "neo");
  // The one request is for the library, as the installer was already in the work folder.
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(recorder_->texts().front(), "Téléchargement des libraries du modloader...");
}

// An installer on disk is used without asking the server, so an unreadable one left in place would
// make every later run fail in the same way. Once it is removed, the next run can download
// another.
TEST_F(Driver, AKeptInstallerThatIsNoArchiveIsDroppedAfterTheFailure) {
  test::write_text(work() / "installer.jar", "not a zip");
  auto failed = ensure();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text().starts_with("erreur de parsing: archive illisible"))
      << failed.error().text();
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_FALSE(stdfs::exists(work() / "installer.jar"));
}

// An installer of 1 MB whose install profile honestly unpacks to a gibibyte
// of white space is refused before the profile is read, nothing installed.
TEST_F(Driver, AnInstallProfilePastTheDocumentLimitIsRefused) {
  // The profile is valid JSON padded to 2^30 bytes, 64 times the limit of 16,777,216, so its size
  // is the sole ground for refusing it.
  server_.get(std::string("/forge") + forge_installer_path,
              bytes(test::build_zip(
                  {{"install_profile.json", modern_profile(record_.string(), "0"), 8, std::uint64_t{1} << 30},
                   {"version.json", version_json}})));
  auto failed = ensure();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "erreur de parsing: archive illisible: entrée \"install_profile.json\" trop volumineuse (plus de "
            "16777216 octets)");
  // The refusal comes before any library is fetched or any step is run.
  EXPECT_FALSE(stdfs::exists(dir_ / "libraries"));
  EXPECT_FALSE(stdfs::exists(record_));
}

TEST_F(Driver, TwoInstallsAtOnceRunTheStepsOnce) {
  server_.get(std::string("/forge") + forge_installer_path, bytes(modern_installer(record_.string())));
  auto second_recorder = std::make_shared<test::ProgressRecorder>();
  // The copy keeps the same game folder, so both installs compete for one work folder; its own
  // recorder keeps the two threads' texts apart.
  ForgeLikeRequest other = request_;
  other.window = second_recorder;
  // std::expected needs a value before the threads assign one. Starting from an error means a
  // thread that assigned nothing would fail the assertions below.
  std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> first =
      std::unexpected(ForgeInstallError::parse(""));
  std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> second = first;
  {
    // Each thread writes its own result, and both are joined at the closing brace, so the results
    // are read only after the two installs have ended.
    std::jthread a([&] { first = ensure_forge_like_installed(services_, request_); });
    std::jthread b([&] { second = ensure_forge_like_installed(services_, other); });
  }
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(second) << second.error().text();
  // Either thread may come first, so the texts are pooled: one install must run the step and the
  // other must find the work done.
  Texts all = recorder_->texts();
  for (const std::string& text : second_recorder->texts()) all.push_back(text);
  EXPECT_EQ(std::count(all.begin(), all.end(), "Étape d'installation du modloader 1/2..."), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "Modloader déjà installé."), 1);
}

TEST_F(Driver, LegacyInstall) {
  // Of the five libraries two are used. The one with clientreq false, the one for osx and the one
  // with an empty rule list are passed over, and lwjgl-platform supplies only natives, which are
  // unpacked and stay off the class path.
  const std::string profile = R"({"install": {"minecraft": "1.7.10", "filePath": "forge-universal.jar",
      "path": "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10"},
    "versionInfo": {"id": "1.7.10-Forge10.13.4.1614-1.7.10",
      "minecraftArguments": "--username ${auth_player_name} --tweakClass cpw.mods.fml.common.launcher.FMLTweaker",
      "libraries": [{"name": "net.minecraft:launchwrapper:1.12"},
                    {"name": "a:server-only:1", "clientreq": false},
                    {"name": "a:mac-only:1", "rules": [{"action": "allow", "os": {"name": "osx"}}]},
                    {"name": "a:refused:1", "rules": []},
                    {"name": "org.lwjgl:lwjgl-platform:2.9.1", "natives": {"linux": "natives-linux", "osx": "natives-osx"},
                     "extract": {"exclude": ["META-INF/"]}}]}})";
  test::write_text(work() / "installer.jar", test::build_zip({{"install_profile.json", profile},
                                                              {"forge-universal.jar", "universal"}}));
  server_.get("/libs/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar", bytes("lw"));
  server_.get("/libs/org/lwjgl/lwjgl-platform/2.9.1/lwjgl-platform-2.9.1-natives-linux.jar",
              bytes(test::build_zip({{"META-INF/MANIFEST.MF", "m"}, {"liblwjgl.so", "so"}})));
  request_.game_version = "1.7.10";
  request_.loader_version = "10.13.4.1614";
  const stdfs::path work_dir = dir_ / "forge_cache" / "forge-1.7.10-10.13.4.1614";
  // work() still names the 47.2.0 folder, so the installer is moved to the one this request uses.
  // The comma expression creates that folder first, since a rename into a missing folder fails.
  stdfs::rename(work() / "installer.jar", (stdfs::create_directories(work_dir), work_dir / "installer.jar"));

  auto info = ensure();
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(recorder_->texts(), (Texts{"Extraction du jar universel...", "Téléchargement des libraries...",
                                       "Modloader (légat) installé."}));
  // One request for launchwrapper and one for the natives; the universal jar comes out of the
  // installer.
  EXPECT_EQ(server_.request_count(), 2u);
  EXPECT_EQ(test::read_text(request_.natives_dir / "liblwjgl.so"), "so");
  EXPECT_FALSE(stdfs::exists(request_.natives_dir / "META-INF"));
  EXPECT_EQ(test::read_text(work_dir / "state.json"),
            "{\n  \"minecraft\": \"1.7.10\",\n  \"loader\": \"forge\",\n  \"loader_version\": "
            "\"1.7.10-Forge10.13.4.1614-1.7.10\",\n  \"state\": \"completed\"\n}");
  // The profile gives no main class, so this one is the default for a legacy install.
  EXPECT_EQ(info->main_class, "net.minecraft.launchwrapper.Launch");
  // The universal jar comes first, under the Maven path of the profile's "path" and not under its
  // name in the archive.
  EXPECT_EQ(
      info->extra_classpath,
      (std::vector<stdfs::path>{
          lib("net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10.jar"),
          lib("net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar")}));
  EXPECT_EQ(test::read_text(info->extra_classpath.front()), "universal");
  // Of minecraftArguments only the tweak class and its option are kept; the user name pair is left
  // out.
  EXPECT_EQ(info->extra_game_args, (Texts{"--tweakClass", "cpw.mods.fml.common.launcher.FMLTweaker"}));

  recorder_->clear();
  auto again = ensure();
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(recorder_->texts(), Texts{"Modloader (légat) déjà installé."});
  EXPECT_EQ(server_.request_count(), 2u);
  EXPECT_EQ(again->extra_classpath, info->extra_classpath);

  // The universal jar or a library gone: installed again, as the first time.
  for (const stdfs::path& gone : info->extra_classpath) {
    // The two jars go one at a time, so each is shown to be enough to undo the installed state.
    ASSERT_TRUE(stdfs::remove(gone)) << gone;
    recorder_->clear();
    auto mended = ensure();
    ASSERT_TRUE(mended) << mended.error().text();
    EXPECT_EQ(recorder_->texts(), (Texts{"Extraction du jar universel...", "Téléchargement des libraries...",
                                         "Modloader (légat) installé."}))
        << gone;
    EXPECT_TRUE(stdfs::exists(gone)) << gone;
    EXPECT_EQ(mended->extra_classpath, info->extra_classpath);
  }
  EXPECT_EQ(test::read_text(info->extra_classpath.front()), "universal");
  // The universal jar is extracted again without a request and launchwrapper costs one, which
  // makes 2 + 1 = 3. The natives jar is still on disk.
  EXPECT_EQ(server_.request_count(), 3u);  // the library fetched again, nothing else
}

// A legacy library that lists "checksums" is kept only when its SHA-1 is one
// of them (its bytes went on the class path unchecked); one without them is
// kept as it comes.
TEST_F(Driver, LegacyLibrariesAreKeptOnlyWithOneOfTheirChecksums) {
  const std::string repository = server_.url() + "/legacy/";
  // The sum for scala-library matches in second place and in upper case, so neither position nor
  // case may count. The body served for config matches neither of its two sums, and unchecked
  // lists none.
  const std::string profile = R"({"install": {"minecraft": "1.7.10", "filePath": "forge-universal.jar",
      "path": "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10"},
    "versionInfo": {"id": "1.7.10-Forge10.13.4.1614-1.7.10", "libraries": [
      {"name": "org.scala-lang:scala-library:2.11.1", "url": ")" +
                              repository + R"(", "checksums": [")" + crypto::sha1_hex("older") + R"(", ")" +
                              upper(crypto::sha1_hex("scala")) + R"("]},
      {"name": "a:unchecked:1", "url": ")" +
                              repository + R"("},
      {"name": "com.typesafe:config:1.2.1", "url": ")" +
                              repository + R"(", "checksums": [")" + crypto::sha1_hex("config") + R"(", ")" +
                              crypto::sha1_hex("config-older") + R"("]}]}})";
  request_.game_version = "1.7.10";
  request_.loader_version = "10.13.4.1614";
  const stdfs::path work_dir = dir_ / "forge_cache" / "forge-1.7.10-10.13.4.1614";
  stdfs::create_directories(work_dir);
  test::write_zip(work_dir / "installer.jar",
                  {{"install_profile.json", profile}, {"forge-universal.jar", "universal"}});
  server_.get("/legacy/org/scala-lang/scala-library/2.11.1/scala-library-2.11.1.jar", bytes("scala"));
  server_.get("/legacy/a/unchecked/1/unchecked-1.jar", bytes("anything"));
  server_.get("/legacy/com/typesafe/config/1.2.1/config-1.2.1.jar", bytes("tampered"));

  auto info = ensure();
  ASSERT_FALSE(info);
  // Both accepted sums are named, in the order of the profile, followed by the one received.
  EXPECT_EQ(info.error().text(), "erreur réseau: empreinte SHA-1 inattendue pour " + repository +
                                     "com/typesafe/config/1.2.1/config-1.2.1.jar (attendue " +
                                     crypto::sha1_hex("config") + " ou " + crypto::sha1_hex("config-older") +
                                     ", reçue " + crypto::sha1_hex("tampered") + ")");
  EXPECT_FALSE(stdfs::exists(lib("com/typesafe/config/1.2.1/config-1.2.1.jar")));
  // The libraries that passed stay on disk although the install failed; without a state file it
  // does not count as finished.
  EXPECT_EQ(test::read_text(lib("org/scala-lang/scala-library/2.11.1/scala-library-2.11.1.jar")), "scala");
  EXPECT_EQ(test::read_text(lib("a/unchecked/1/unchecked-1.jar")), "anything");
  EXPECT_FALSE(stdfs::exists(work_dir / "state.json"));
}

}  // namespace
}  // namespace velmora::forge_install
