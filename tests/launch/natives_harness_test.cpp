// The game's native libraries, found the way the game finds them: versions
// shaped like the real documents, whose natives jars are built in the jars'
// real layouts around a real shared object, launched through the harness with
// real Java and the natives game (tests/support/natives_game).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_helpers.h"
#include "launch/game_log.h"
#include "mirror.h"
#include "platform/crypto/digest.h"
#include "support/harness_commands.h"
#include "support/portable_harness.h"

namespace velmora {
namespace {

namespace stdfs = std::filesystem;

// What a natives jar for Linux holds, by its library's artifact. LWJGL 3's
// jars keep each library under "linux/x64/<package as folders>/" beside its
// SHA-1 and, for a library LWJGL builds from another project's source, that
// source's revision; LWJGL 2's and JInput's keep theirs at the jar's top.
struct NativesJar {
  std::string artifact;
  std::string package;  // LWJGL 3's Java package; empty for a jar of the top layout
  std::vector<std::string> files;
};

const std::vector<NativesJar> natives_jars = {
    {"lwjgl", "org.lwjgl", {"liblwjgl.so"}},
    {"lwjgl-freetype", "org.lwjgl.freetype", {"libfreetype.so"}},
    {"lwjgl-glfw", "org.lwjgl.glfw", {"libglfw.so"}},
    {"lwjgl-jemalloc", "org.lwjgl.jemalloc", {"libjemalloc.so"}},
    {"lwjgl-openal", "org.lwjgl.openal", {"libopenal.so"}},
    {"lwjgl-opengl", "org.lwjgl.opengl", {"liblwjgl_opengl.so"}},
    {"lwjgl-stb", "org.lwjgl.stb", {"liblwjgl_stb.so"}},
    {"lwjgl-tinyfd", "org.lwjgl.tinyfd", {"liblwjgl_tinyfd.so"}},
    {"lwjgl-platform", "", {"liblwjgl.so", "liblwjgl64.so", "libopenal.so", "libopenal64.so"}},
    {"jinput-platform", "", {"libjinput-linux.so", "libjinput-linux64.so"}},
};

const NativesJar* natives_jar_of(const std::string& coordinate) {
  const std::size_t first = coordinate.find(':');
  const std::string artifact = coordinate.substr(first + 1, coordinate.find(':', first + 1) - first - 1);
  const auto found = std::find_if(natives_jars.begin(), natives_jars.end(),
                                  [&](const NativesJar& jar) { return jar.artifact == artifact; });
  return found == natives_jars.end() ? nullptr : &*found;
}

// The folder that holds the jar's libraries: "" or "linux/x64/org/lwjgl/glfw/".
std::string library_folder(const NativesJar& jar) {
  if (jar.package.empty()) return "";
  std::string folder = "linux/x64/" + jar.package + "/";
  std::replace(folder.begin(), folder.end(), '.', '/');
  return folder;
}

// A library's file and the files beside it, as the jar holds them.
std::vector<test::ZipEntry> library_files(const NativesJar& jar, const std::string& file,
                                          const std::string& library) {
  const std::string path = library_folder(jar) + file;
  std::vector<test::ZipEntry> entries{{path, library}};
  if (jar.package.empty()) return entries;
  entries.push_back({path + ".sha1", crypto::sha1_hex(library)});
  if (!file.starts_with("liblwjgl")) entries.push_back({path + ".git", "2f4d1b1c5e3a"});
  return entries;
}

std::string build_natives_jar(const NativesJar& jar, const std::string& library) {
  std::vector<test::ZipEntry> entries{{"META-INF/", "", 0},
                                      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"}};
  const std::string folder = library_folder(jar);
  for (std::size_t end = folder.find('/'); end != std::string::npos; end = folder.find('/', end + 1))
    entries.push_back({folder.substr(0, end + 1), "", 0});
  for (const std::string& file : jar.files)
    for (test::ZipEntry& entry : library_files(jar, file, library)) entries.push_back(std::move(entry));
  return test::build_zip(entries);
}

// One library the game loads: its file, of the Java package of its jar.
struct Library {
  const NativesJar* jar;
  std::string file;
  bool operator==(const Library& other) const {
    return jar->package == other.jar->package && file == other.file;
  }
};

// Where the game loads a library from in the natives folder `natives`.
using Place = std::function<stdfs::path(const stdfs::path& natives, const Library& library)>;

stdfs::path at_top(const stdfs::path& natives, const Library& library) { return natives / library.file; }

// Where its jar keeps it, which LWJGL 3 tries below each folder of the
// library path before the file name at the folder's top.
stdfs::path as_bundled(const stdfs::path& natives, const Library& library) {
  return natives / (library_folder(*library.jar) + library.file);
}

class NativesThroughHarness : public testing::Test {
 protected:
  NativesThroughHarness() {
    test::write_text(harness_ / "config" / "services.json", mirror_.services_json());
    mirror_.server.get("/natives-game/client.jar", test::answer(200, game_jar_, "application/java-archive"));
  }

  // Serves `id` shaped like its real document, the natives game as its
  // client and every library kept: a plain jar as a small archive, a natives
  // jar for Linux in its layout, another system's natives jar not at all (an
  // install that fetched it would fail). A library whose Linux natives this
  // test does not build is left out. Gives the Linux natives jars served,
  // those of libraries that the rules keep from Linux included.
  std::vector<const NativesJar*> publish(const std::string& id) {
    std::vector<const NativesJar*> served;
    mirror_.publish_shaped(id, [&](nlohmann::json& document) {
      document["downloads"]["client"] = {{"url", mirror_.server.url() + "/natives-game/client.jar"},
                                         {"sha1", crypto::sha1_hex(game_jar_)},
                                         {"size", game_jar_.size()}};
      document["libraries"] = nlohmann::json::array();
      const nlohmann::json real =
          nlohmann::json::parse(test::read_text(test::fixture("game/versions/" + id + ".json")));
      for (nlohmann::json library : real["libraries"])
        if (serve_library(library, served)) document["libraries"].push_back(std::move(library));
    });
    return served;
  }

  // False when the library's Linux natives jar is not one this test builds.
  bool serve_library(nlohmann::json& library, std::vector<const NativesJar*>& served) {
    const std::string name = library["name"];
    const NativesJar* natives = natives_jar_of(name);
    nlohmann::json& downloads = library["downloads"];
    const bool own_natives = name.find(":natives-") != std::string::npos;
    if (downloads.contains("artifact")) {
      if (!own_natives) {
        serve(downloads["artifact"], test::build_zip({{"library.txt", name}}));
      } else if (name.ends_with(":natives-linux")) {
        if (!natives) return false;
        serve(downloads["artifact"], build_natives_jar(*natives, library_));
        served.push_back(natives);
      } else {
        move_to_mirror(downloads["artifact"]);
      }
    }
    if (downloads.contains("classifiers"))
      for (auto& [classifier, file] : downloads["classifiers"].items()) {
        if (classifier != "natives-linux") {
          move_to_mirror(file);
          continue;
        }
        if (!natives) return false;
        serve(file, build_natives_jar(*natives, library_));
        served.push_back(natives);
      }
    return true;
  }

  void move_to_mirror(nlohmann::json& file) {
    file["url"] = mirror_.server.url() + "/libraries/" + file["path"].get<std::string>();
  }

  void serve(nlohmann::json& file, const std::string& body) {
    move_to_mirror(file);
    file["sha1"] = crypto::sha1_hex(body);
    file["size"] = body.size();
    mirror_.server.get("/libraries/" + file["path"].get<std::string>(),
                       test::answer(200, body, "application/java-archive"));
  }

  // Tells the natives game in `working_dir` to load every library of the
  // jars once, LWJGL's own first as the game loads it; gives them in that order.
  static std::vector<Library> expect_libraries(const stdfs::path& working_dir,
                                               const std::vector<const NativesJar*>& jars) {
    std::vector<Library> libraries;
    for (const NativesJar* jar : jars)
      for (const std::string& file : jar->files)
        if (std::find(libraries.begin(), libraries.end(), Library{jar, file}) == libraries.end())
          libraries.push_back({jar, file});
    std::stable_partition(libraries.begin(), libraries.end(),
                          [](const Library& library) { return library.file == "liblwjgl.so"; });
    std::string listed;
    for (const Library& library : libraries)
      listed += (listed.empty() ? "" : ",") + library.jar->package + ":" + library.file;
    test::write_text(working_dir / "natives-game.properties", "libraries=" + listed + "\n");
    return libraries;
  }

  nlohmann::json offline_profile() {
    test::answer_of(harness_, "save_settings",
                    {{"ramMb", 256}, {"gameDir", game_dir_.string()}, {"githubToken", ""}});
    return test::answer_of(harness_, "create_offline_profile", {{"username", "Steve"}});
  }

  test::HarnessRun launch(const std::string& version, const nlohmann::json& modpack_id = nullptr) {
    nlohmann::json arguments = {{"profileId", offline_profile()["id"]}, {"version", version}};
    if (!modpack_id.is_null()) arguments["modpackId"] = modpack_id;
    return test::run_command(harness_, "launch_game", arguments);
  }

  // The game's whole output once it has ended, each library loaded from
  // where `place` puts it in the version's natives folder: its top unless told.
  std::string expect_every_library_found(const stdfs::path& working_dir, const std::string& version,
                                         const std::vector<Library>& libraries, const Place& place = at_top) {
    const stdfs::path log = working_dir / launch::stdout_log_name;
    EXPECT_TRUE(test::eventually([&] { return test::file_contains(log, "natives-game end\n"); }))
        << test::read_text(log) << test::read_text(working_dir / launch::stderr_log_name);
    const std::string printed = test::read_text(log);
    const stdfs::path natives = game_dir_ / "versions" / version / "natives";
    for (const Library& library : libraries) {
      const stdfs::path from = place(natives, library);
      EXPECT_NE(printed.find("natives-game loaded " + library.file + " from " + from.string() + "\n"),
                std::string::npos)
          << library.file << "\n"
          << printed;
    }
    return printed;
  }

  test::PortableHarness harness_{VELMORA_INVOKE_PATH};
  const stdfs::path game_dir_ = harness_ / "game";
  test::Mirror mirror_;
  const std::string game_jar_ = test::read_text(VELMORA_NATIVES_GAME_JAR);
  const std::string library_ = test::read_text(VELMORA_NATIVES_GAME_LIBRARY);
};

// From 1.19 on the game's LWJGL 3 natives are libraries of their own, kept
// below "linux/x64/..." in their jars; before 1.13 LWJGL 2's come through a
// library's `natives` map and lie at their jars' top.
class NativesOfAVersion : public NativesThroughHarness, public testing::WithParamInterface<const char*> {};

TEST_P(NativesOfAVersion, TheGameFindsEveryLibrary) {
  const std::string version = GetParam();
  const std::vector<Library> libraries = expect_libraries(game_dir_, publish(version));
  ASSERT_FALSE(libraries.empty());
  const test::HarnessRun launched = launch(version);
  ASSERT_EQ(launched.status, 0) << launched.out;
  EXPECT_EQ(launched.out, "null\n");
  expect_every_library_found(game_dir_, version, libraries);
}

INSTANTIATE_TEST_SUITE_P(Versions, NativesOfAVersion, testing::Values("1.20.1", "1.21.1", "1.12.2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = std::string("v") + info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST_F(NativesThroughHarness, AFabricModpackOnTheGameFindsEveryLibrary) {
  mirror_.publish_fabric("1.20.1", "0.15.11");
  const std::vector<const NativesJar*> jars = publish("1.20.1");
  const nlohmann::json pack = test::answer_of(
      harness_, "create_custom_modpack",
      {{"title", "Mon pack"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}, {"loaderVersion", "0.15.11"}});
  const stdfs::path pack_dir = pack["mods_dir"].get<std::string>();
  const std::vector<Library> libraries = expect_libraries(pack_dir, jars);
  const test::HarnessRun launched = launch("1.20.1", pack["id"]);
  ASSERT_EQ(launched.status, 0) << launched.out;
  const std::string printed = expect_every_library_found(pack_dir, "1.20.1", libraries);
  EXPECT_EQ(printed.rfind("fake-loader started\n", 0), 0u) << printed;
}

// A version an earlier build installed: its marker, and its LWJGL 3
// libraries only where their jars kept them, where LWJGL 3 finds them first.
// Its next launch puts each at the top as well, where every loader looks.
TEST_F(NativesThroughHarness, AnEarlierBuildsInstallIsRepairedAtItsNextLaunch) {
  const std::vector<const NativesJar*> jars = publish("1.20.1");
  const stdfs::path natives = game_dir_ / "versions" / "1.20.1" / "natives";
  test::write_text(natives / ".extracted", "ok");
  for (const NativesJar* jar : jars)
    for (const std::string& file : jar->files)
      for (const test::ZipEntry& entry : library_files(*jar, file, library_))
        test::write_text(natives / entry.name, entry.content);
  const std::vector<Library> libraries = expect_libraries(game_dir_, jars);
  const test::HarnessRun launched = launch("1.20.1");
  ASSERT_EQ(launched.status, 0) << launched.out;
  expect_every_library_found(game_dir_, "1.20.1", libraries, as_bundled);
  for (const Library& library : libraries)
    EXPECT_EQ(test::read_text(natives / library.file), library_) << library.file;
}

// How many of the requests the mirror has had since it was last cleared
// asked for a natives jar.
std::size_t natives_jar_requests(const test::FakeServer& server) {
  std::size_t count = 0;
  for (const auto& request : server.requests()) count += request.path.find("-natives-") != std::string::npos;
  return count;
}

// Every library deleted from the top of the natives folder, its marker and
// the files beside LWJGL 3's libraries kept: the next launch fetches the
// natives again and the game finds them all; the launch after it, with
// nothing missing, fetches no natives jar.
TEST_F(NativesThroughHarness, LibrariesGoneFromTheTopAreWrittenAgainAtTheNextLaunch) {
  const std::vector<const NativesJar*> jars = publish("1.20.1");
  const std::vector<Library> libraries = expect_libraries(game_dir_, jars);
  const stdfs::path natives = game_dir_ / "versions" / "1.20.1" / "natives";
  mirror_.server.clear_requests();
  ASSERT_EQ(launch("1.20.1").status, 0);
  expect_every_library_found(game_dir_, "1.20.1", libraries);
  const std::size_t fetched = natives_jar_requests(mirror_.server);
  ASSERT_GT(fetched, 0u);
  for (const Library& library : libraries) ASSERT_TRUE(stdfs::remove(natives / library.file)) << library.file;
  ASSERT_TRUE(stdfs::exists(natives / ".extracted"));

  mirror_.server.clear_requests();
  test::HarnessRun launched = launch("1.20.1");
  ASSERT_EQ(launched.status, 0) << launched.out;
  expect_every_library_found(game_dir_, "1.20.1", libraries);
  EXPECT_EQ(natives_jar_requests(mirror_.server), fetched);

  mirror_.server.clear_requests();
  launched = launch("1.20.1");
  ASSERT_EQ(launched.status, 0) << launched.out;
  expect_every_library_found(game_dir_, "1.20.1", libraries);
  EXPECT_EQ(natives_jar_requests(mirror_.server), 0u);
  EXPECT_GT(mirror_.server.requests().size(), 0u);  // the documents were asked for
}

}  // namespace
}  // namespace velmora
