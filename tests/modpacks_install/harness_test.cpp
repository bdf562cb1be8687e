// The modpack commands through the real bridge and start-up, one command per
// harness process, against a loopback Modrinth, game mirror and Fabric meta.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "launch/mirror.h"
#include "launch/modpack_launch.h"
#include "platform/crypto/digest.h"
#include "support/harness_commands.h"
#include "support/portable_harness.h"
#include "support/zip_builder.h"

namespace velmora {
namespace {

namespace stdfs = std::filesystem;
using test::answer;

// Because each command runs in its own process, state passes from one to the next only through the
// files under harness_. The mirror lives in the test process and outlasts every command of a test.
class ModpacksThroughHarness : public testing::Test {
 protected:
  ModpacksThroughHarness() {
    // Starts from the mirror's own service addresses and replaces only the Modrinth one. The file
    // has to be in place before the first command, since each process reads its configuration
    // afresh.
    nlohmann::json services = nlohmann::json::parse(mirror_.services_json());
    services["modrinth_api"] = url("/v2");
    test::write_text(harness_ / "config" / "services.json", services.dump());
  }

  std::string url(const std::string& path) const { return mirror_.server.url() + path; }

  // Gives the raw exit status, output and error text, for commands whose progress or refusal is
  // checked. Use ok where only the parsed answer matters.
  test::HarnessRun run(const std::string& command, const nlohmann::json& arguments) {
    return test::run_command(harness_, command, arguments);
  }

  nlohmann::json ok(const std::string& command, const nlohmann::json& arguments) {
    return test::answer_of(harness_, command, arguments);
  }

  // The project's one version, whose file announces `size` when given.
  void publish_version(const std::string& project, const std::string& file_url, const std::string& filename,
                       std::optional<std::uint64_t> size = std::nullopt) {
    // The fragment brings its own leading comma, so the JSON stays valid with or without it: 96
    // MiB gives , "size": 100663296 and no size gives nothing.
    const std::string announced = size ? R"(, "size": )" + std::to_string(*size) : "";
    // The game version and loader are fixed to 1.20.1 and fabric, the same as the custom packs the
    // tests create, so this version fits them.
    mirror_.server.get("/v2/project/" + project + "/version",
                       answer(200, R"([{"id": "v1", "version_number": "1.0.0", "game_versions": ["1.20.1"],
                         "loaders": ["fabric"], "files": [{"url": ")" +
                                       file_url + R"(", "filename": ")" + filename + R"(", "primary": true)" +
                                       announced + "}]}]"));
  }

  test::PortableHarness harness_{VELMORA_INVOKE_PATH};
  test::Mirror mirror_;
};

TEST_F(ModpacksThroughHarness, CustomPackItemInstallAndLaunchOfTheInstalledFabricPack) {
  // A null loaderVersion is allowed and is stored as null rather than being filled in, as checked
  // below.
  const nlohmann::json custom =
      ok("create_custom_modpack",
         {{"title", "Perso"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}, {"loaderVersion", nullptr}});
  EXPECT_EQ(custom["source"], "custom");
  EXPECT_TRUE(custom["loader_version"].is_null());

  publish_version("sodium", url("/cdn/sodium.jar"), "sodium-0.5.jar");
  mirror_.server.get("/cdn/sodium.jar", answer(200, "sodium bytes", "application/java-archive"));
  const nlohmann::json with_item = ok("add_item_to_modpack", {{"modpackId", custom["id"]},
                                                              {"projectId", "sodium"},
                                                              {"projectType", "mod"},
                                                              {"title", "Sodium"},
                                                              {"description", nullptr},
                                                              {"iconUrl", nullptr},
                                                              {"clientSide", "required"},
                                                              {"serverSide", nullptr}});
  ASSERT_EQ(with_item["items"].size(), 1u);
  EXPECT_EQ(with_item["items"][0]["filename"], "sodium-0.5.jar");
  // mods_dir is the root of the pack despite its name; the mods folder sits beneath it.
  EXPECT_EQ(test::read_text(stdfs::path(custom["mods_dir"].get<std::string>()) / "mods" / "sodium-0.5.jar"),
            "sodium bytes");

  // The Fabric version published here has to equal the fabric-loader dependency in the index
  // below, because the installed pack is launched at the end.
  mirror_.publish_fabric("1.20.1", "0.15.11");
  const std::string mod = "lithium bytes";
  mirror_.server.get("/cdn/lithium.jar", answer(200, mod, "application/java-archive"));
  // The hash is computed from the very bytes the mirror serves, so changing mod keeps the index
  // and the download in step.
  const std::string index = R"({"formatVersion": 1, "files": [{"path": "mods/lithium.jar", "downloads": [")" +
                            url("/cdn/lithium.jar") + R"("], "hashes": {"sha1": ")" + crypto::sha1_hex(mod) +
                            R"("}}], "dependencies": {"minecraft": "1.20.1", "fabric-loader": "0.15.11"}})";
  // The archive carries both kinds of content: the index names a file to download, and the
  // overrides entry is copied from the archive itself.
  mirror_.server.get(
      "/cdn/pack.mrpack",
      answer(200, test::build_zip({{"modrinth.index.json", index}, {"overrides/options.txt", "fov:1"}}),
             "application/zip"));
  publish_version("proj", url("/cdn/pack.mrpack"), "pack.mrpack");
  // Called through run because the progress lines on the error stream are checked as well as the
  // answer.
  const test::HarnessRun installing =
      run("install_modpack", {{"projectId", "proj"}, {"title", "Pack"}, {"iconUrl", nullptr}});
  ASSERT_EQ(installing.status, 0) << installing.out;
  // The comparison is exact, so adding, dropping or reordering a progress line breaks it. The 1/1
  // counts the index's files and leaves out the overrides entry. Progress stays off standard
  // output, which must remain parseable as JSON.
  EXPECT_EQ(installing.err,
            "Récupération des versions du modpack...\nTéléchargement de l'archive .mrpack...\n"
            "Copie des fichiers de configuration...\nFichier 1/1...\nModpack installé.\n");
  const nlohmann::json installed = nlohmann::json::parse(installing.out);
  EXPECT_EQ(installed["loader"], "fabric");
  EXPECT_EQ(installed["loader_version"], "0.15.11");
  const stdfs::path pack_dir = installed["mods_dir"].get<std::string>();
  EXPECT_EQ(test::read_text(pack_dir / "mods" / "lithium.jar"), mod);

  const nlohmann::json listed = ok("list_installed_modpacks", nlohmann::json::object());
  // The custom pack was created first and the installed one is expected after it, at index 1.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["id"], installed["id"]);

  const std::string log = test::launch_modpack(harness_, "1.20.1", installed["id"], pack_dir);
  // rfind with position 0 can only match at the start, so this requires the log to begin with that
  // line.
  EXPECT_EQ(log.rfind("fake-loader started\n", 0), 0u) << log;
}

// A 1 MB archive whose index honestly unpacks to a gibibyte of white space,
// and an endless archive past the 96 MiB its version file announces: each is
// refused, nothing is recorded nor left, and the process never holds either
// (it grows by less than 64 MiB over a command that reads nothing).
TEST_F(ModpacksThroughHarness, OversizedArchivesAreRefusedInLittleMemory) {
  // Serves as the memory baseline, so it must be a command that downloads nothing.
  const test::HarnessRun quiet = run("list_installed_modpacks", nlohmann::json::object());
  // The entry unpacks to 2^30 bytes, 64 times the 16777216 allowed by the expected message, while
  // the archive sent stays small. A check on the download size alone would let it through.
  mirror_.server.get("/cdn/huge.mrpack",
                     answer(200, test::build_zip({{"modrinth.index.json", "{}", 8, std::uint64_t{1} << 30}}),
                            "application/zip"));
  publish_version("huge", url("/cdn/huge.mrpack"), "huge.mrpack");
  test::expect_refused_in_little_memory(
      run("install_modpack", {{"projectId", "huge"}, {"title", "P"}, {"iconUrl", nullptr}}),
      "fichier .mrpack invalide: entrée \"modrinth.index.json\" trop volumineuse (plus de 16777216 octets)\n",
      quiet);

  // The announced size is larger than the 64 MiB of growth allowed, so collecting the download in
  // memory up to this limit would already fail the test.
  const std::uint64_t announced = 96 * 1024 * 1024;
  publish_version("endless", url("/cdn/endless.mrpack"), "endless.mrpack", announced);
  mirror_.server.get("/cdn/endless.mrpack", test::endless_reply("application/zip"));
  // The expected text stops just before the received count, which depends on how much had arrived
  // when the transfer was cut.
  test::expect_refused_in_little_memory(
      run("install_modpack", {{"projectId", "endless"}, {"title", "P"}, {"iconUrl", nullptr}}),
      "erreur réseau: taille inattendue pour " + url("/cdn/endless.mrpack") + " (attendue " +
          std::to_string(announced) + " octets, reçue ",
      quiet);

  EXPECT_EQ(ok("list_installed_modpacks", nlohmann::json::object()), nlohmann::json::array());
  // Walks every level, so a leftover archive is found inside a pack folder too. The iterator
  // throws if data/modpacks does not exist, so the folder itself must outlive the refused
  // installs.
  for (const auto& entry : stdfs::recursive_directory_iterator(harness_ / "data" / "modpacks"))
    EXPECT_FALSE(entry.path().filename().string().find(".mrpack") != std::string::npos) << entry.path();
}

// An endless file for add_item_to_modpack past the 96 MiB its version file
// announces, and an endless index entry without "fileSize" past the 2 GiB of
// a file whose size nobody announces: each is refused, nothing is recorded
// nor left, and the process never holds either.
TEST_F(ModpacksThroughHarness, EndlessContentFilesAreRefusedInLittleMemory) {
  const test::HarnessRun quiet = run("list_installed_modpacks", nlohmann::json::object());
  // Unlike the archive test, a pack has to exist first, because the item is added to it. It is
  // also the one pack that must remain at the end.
  const nlohmann::json custom =
      ok("create_custom_modpack",
         {{"title", "Perso"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}, {"loaderVersion", nullptr}});
  const std::uint64_t announced = 96 * 1024 * 1024;
  publish_version("endless", url("/cdn/endless.jar"), "endless.jar", announced);
  mirror_.server.get("/cdn/endless.jar", test::endless_reply("application/java-archive"));
  test::expect_refused_in_little_memory(run("add_item_to_modpack", {{"modpackId", custom["id"]},
                                                                    {"projectId", "endless"},
                                                                    {"projectType", "mod"},
                                                                    {"title", "Sans fin"},
                                                                    {"description", nullptr},
                                                                    {"iconUrl", nullptr},
                                                                    {"clientSide", nullptr},
                                                                    {"serverSide", nullptr}}),
                                        "erreur réseau: taille inattendue pour " + url("/cdn/endless.jar") +
                                            " (attendue " + std::to_string(announced) + " octets, reçue ",
                                        quiet);
  // The refusal must leave the pack itself in the list, at index 0, with no item recorded for the
  // failed file.
  EXPECT_TRUE(ok("list_installed_modpacks", nlohmann::json::object())[0]["items"].empty());

  mirror_.server.get("/cdn/endless-entry.jar", test::endless_reply("application/java-archive"));
  // With neither a fileSize here nor a size in the version file, only the general limit of
  // 2147483648 bytes can stop the transfer. The hash merely fills its place in the index: the
  // expected error is about size, not about a mismatch.
  const std::string index = R"({"formatVersion": 1, "files": [{"path": "mods/endless.jar", "downloads": [")" +
                            url("/cdn/endless-entry.jar") + R"("], "hashes": {"sha1": ")" +
                            std::string(40, '0') + R"("}}], "dependencies": {"minecraft": "1.20.1"}})";
  mirror_.server.get("/cdn/unsized.mrpack",
                     answer(200, test::build_zip({{"modrinth.index.json", index}}), "application/zip"));
  publish_version("unsized", url("/cdn/unsized.mrpack"), "unsized.mrpack");
  test::expect_refused_in_little_memory(
      run("install_modpack", {{"projectId", "unsized"}, {"title", "P"}, {"iconUrl", nullptr}}),
      "erreur réseau: response body too large (over 2147483648 bytes) for url (" +
          url("/cdn/endless-entry.jar") + ")",
      quiet);

  // Only the custom pack is counted; the refused install adds no second record.
  EXPECT_EQ(ok("list_installed_modpacks", nlohmann::json::object()).size(), 1u);
  const stdfs::path custom_dir = custom["mods_dir"].get<std::string>();
  // A missing mods folder and an empty one are both accepted, since what matters is that no
  // partial file stays behind.
  EXPECT_TRUE(!stdfs::exists(custom_dir / "mods") || stdfs::is_empty(custom_dir / "mods"));
  // Counts direct children only. A single entry means the refused install left neither a folder
  // nor an archive beside the custom pack.
  EXPECT_EQ(
      std::distance(stdfs::directory_iterator(harness_ / "data" / "modpacks"), stdfs::directory_iterator()),
      1);
}

}  // namespace
}  // namespace velmora
