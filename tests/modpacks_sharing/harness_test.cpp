// The shared-modpack commands through the real bridge and start-up, one
// command per harness process, against a loopback code-hosting service named
// in "services.json": what they refuse is never held in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "fake_github.h"
#include "modpacks/sharing/manifest.h"
#include "platform/crypto/digest.h"
#include "support/harness_commands.h"
#include "support/portable_harness.h"
#include "support/zip_builder.h"

namespace velmora {
namespace {

namespace stdfs = std::filesystem;

class SharingThroughHarness : public testing::Test {
 protected:
  SharingThroughHarness() {
    const nlohmann::json services = {{"github_api", github_.api.url()},
                                     {"github_uploads", github_.uploads.url()},
                                     {"github_web", github_.downloads.url()}};
    test::write_text(harness_ / "config" / "services.json", services.dump());
  }

  test::HarnessRun run(const std::string& command, const nlohmann::json& arguments) {
    return test::run_command(harness_, command, arguments);
  }

  // A release of `repo` whose asset announces `announced` bytes and sends
  // without end.
  void publish_endless(const std::string& repo, const std::string& tag, std::uint64_t announced) {
    const test::FakeGitHub::Release release{tag, std::nullopt, {{1, "modpack.zip", ""}}};
    github_.add_release(repo, release);
    nlohmann::json latest = nlohmann::json::parse(github_.release_json(repo, release));
    latest["assets"][0]["size"] = announced;
    github_.api.get("/repos/" + repo + "/releases/latest", test::Reply{200, latest.dump()});
    github_.downloads.get(test::FakeGitHub::download_path(repo, tag, release.assets[0]),
                          test::endless_reply());
  }

  std::string endless_text(const std::string& repo, const std::string& tag, std::uint64_t announced) const {
    return "erreur réseau: taille inattendue pour " + github_.downloads.url() + "/" + repo +
           "/releases/download/" + tag + "/1/modpack.zip (attendue " + std::to_string(announced) +
           " octets, reçue ";
  }

  test::PortableHarness harness_{VELMORA_INVOKE_PATH};
  test::FakeGitHub github_;
};

// A 1 MB archive whose manifest honestly unpacks to a gibibyte of white
// space, and an endless asset past the 96 MiB its release announces, for the
// install and for the update of an installed copy: each is refused, nothing
// is recorded nor left, and the process grows by less than 64 MiB over a
// command that reads nothing.
TEST_F(SharingThroughHarness, OversizedArchivesAreRefusedInLittleMemory) {
  const test::HarnessRun quiet = run("list_installed_modpacks", nlohmann::json::object());
  const std::uint64_t announced = 96 * 1024 * 1024;

  github_.add_release(
      "ann/huge",
      {"t",
       std::nullopt,
       {{1, "modpack.zip", test::build_zip({{"manifest.json", "{}", 8, std::uint64_t{1} << 30}})}}});
  test::expect_refused_in_little_memory(
      run("install_velmora_modpack", {{"projectId", "ann/huge"}, {"title", "P"}, {"iconUrl", nullptr}}),
      "archive Velmora invalide: entrée \"manifest.json\" trop volumineuse (plus de 16777216 octets)", quiet);

  publish_endless("ann/endless", "t", announced);
  test::expect_refused_in_little_memory(
      run("install_velmora_modpack", {{"projectId", "ann/endless"}, {"title", "P"}, {"iconUrl", nullptr}}),
      endless_text("ann/endless", "t", announced), quiet);
  EXPECT_EQ(test::answer_of(harness_, "list_installed_modpacks", nlohmann::json::object()),
            nlohmann::json::array());
  EXPECT_TRUE(stdfs::is_empty(harness_ / "data" / "modpacks"));

  // An installed copy, then a release whose asset never ends.
  modpacks::sharing::VelmoraManifest manifest;
  manifest.entries = {{"config/a.toml", crypto::sha256_hex("a=1"), "override"}};
  github_.add_release("ann/pack",
                      {"t1",
                       std::nullopt,
                       {{1, "modpack.zip",
                         test::build_zip({{"config/a.toml", "a=1"},
                                          {"manifest.json", modpacks::sharing::manifest_text(manifest)}})}}});
  const nlohmann::json installed = test::answer_of(
      harness_, "install_velmora_modpack", {{"projectId", "ann/pack"}, {"title", "P"}, {"iconUrl", nullptr}});
  ASSERT_TRUE(installed.is_object());
  publish_endless("ann/pack", "t2", announced);
  test::expect_refused_in_little_memory(
      run("check_and_update_velmora_modpack", {{"modpackId", installed["id"]}}),
      endless_text("ann/pack", "t2", announced), quiet);
  const nlohmann::json listed =
      test::answer_of(harness_, "list_installed_modpacks", nlohmann::json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["velmora_release_tag"], "t1");
  const stdfs::path folder = installed["mods_dir"].get<std::string>();
  EXPECT_EQ(test::read_text(folder / "config" / "a.toml"), "a=1");
  EXPECT_EQ(
      std::distance(stdfs::directory_iterator(harness_ / "data" / "modpacks"), stdfs::directory_iterator()),
      1);
}

}  // namespace
}  // namespace velmora
