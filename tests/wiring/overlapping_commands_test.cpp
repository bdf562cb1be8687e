// Two commands on one modpack at once, through the real command table: the
// first waits on a fake that holds its answer while the second runs to its
// end. Neither undoes the other's work, and a deleted modpack stays deleted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "modpacks/sharing/manifest.h"
#include "modpacks_sharing/fake_github.h"
#include "platform/crypto/digest.h"
#include "support/commands.h"
#include "support/held_reply.h"
#include "support/modpack_state.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;

const std::string repo = "alice/pack";

// The request of an update that waits until the test releases it.
enum class Hold { latest_release, archive };

class OverlappingCommands : public testing::Test {
 protected:
  OverlappingCommands() {
    services::Services services = github_.services();
    services.modrinth_api = modrinth_.url() + "/v2";
    state_ = app::make_app_state(app::load_app_state(app::Environment{
        dir_ / "config", dir_ / "data", services, crypto::Sealer(dir_ / "keys" / "seal.key")}));
    state_->settings.lock()->github_token = "ghp_token";
    commands_ = std::make_unique<test::Commands>(*state_);

    test::write_text(folder_ / "mods" / "old.jar", "old");
    modpacks::InstalledModpack pack = test::custom_modpack("pack", "fabric", std::nullopt, folder_);
    pack.source = "velmora";
    pack.velmora_repo = repo;
    pack.velmora_release_tag = "t1";
    pack.items = {{"item-old", "Old", std::nullopt, std::nullopt, "mod", "old.jar", "1", "velmora"}};
    EXPECT_TRUE(state_->modpacks.add(pack));

    modrinth_.get("/v2/project/sodium/version",
                  Reply{200, R"([{"id": "v", "version_number": "0.5", "game_versions": ["1.20.1"],
                      "loaders": ["fabric"], "files": [{"url": ")" +
                                 modrinth_.url() +
                                 R"(/cdn/sodium.jar", "filename": "sodium.jar", "primary": true}]}])"});
    modrinth_.get("/cdn/sodium.jar", Reply{200, "sodium bytes", "application/java-archive"});
  }

  // A release "t2" that adds one item and one configuration file.
  void publish_new_release(Hold hold = Hold::latest_release) {
    modpacks::sharing::VelmoraManifest remote;
    remote.entries = {{"mods/new.jar", crypto::sha256_hex("new"), "item", "item-new", "New"},
                      {"config/new.toml", crypto::sha256_hex("n=1"), "override"}};
    test::FakeGitHub::Release release{
        "t2",
        std::nullopt,
        {{1, "modpack.zip",
          test::build_zip({{"mods/new.jar", "new"},
                           {"config/new.toml", "n=1"},
                           {"manifest.json", modpacks::sharing::manifest_text(remote)}})}}};
    github_.add_release(repo, release);
    if (hold == Hold::archive) {
      const test::FakeGitHub::Asset& asset = release.assets.front();
      github_.downloads.on("GET", test::FakeGitHub::download_path(repo, release.tag, asset),
                           held_.around([bytes = asset.bytes](const test::RecordedRequest&) {
                             return Reply{200, bytes, "application/octet-stream"};
                           }));
      return;
    }
    const std::string latest = github_.release_json(repo, release);
    github_.api.on("GET", "/repos/" + repo + "/releases/latest",
                   held_.around([latest](const test::RecordedRequest&) {
                     return Reply{200, latest};
                   }));
  }

  static json::Value sodium_arguments() {
    return {{"modpackId", "pack"},   {"projectId", "sodium"},  {"projectType", "mod"},
            {"title", "Sodium"},     {"description", nullptr}, {"iconUrl", nullptr},
            {"clientSide", nullptr}, {"serverSide", nullptr}};
  }

  bridge::Outcome add_sodium() { return commands_->call("add_item_to_modpack", sodium_arguments()); }

  // Once `running` waits on the held request, the modpack is deleted, then
  // the request let go: the command's answer.
  bridge::Outcome deleted_meanwhile(std::future<bridge::Outcome> running) {
    held_.wait_until_asked();
    EXPECT_TRUE(commands_->call("delete_modpack", {{"id", "pack"}}));
    EXPECT_FALSE(stdfs::exists(folder_));
    held_.release();
    return running.get();
  }

  // A command that met the deletion answers "modpack introuvable" and leaves
  // nothing: no folder, nothing beside it, no record.
  void expect_refused_leaving_nothing(const bridge::Outcome& answer) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "modpack introuvable");
    EXPECT_FALSE(stdfs::exists(folder_));
    EXPECT_TRUE(stdfs::is_empty(dir_ / "data" / "modpacks"));
    EXPECT_FALSE(state_->modpacks.find("pack"));
    EXPECT_EQ(test::read_text(dir_ / "config" / "modpacks.json").find("\"pack\""), std::string::npos);
  }

  std::vector<std::string> stored_item_ids() {
    std::vector<std::string> ids;
    const modpacks::InstalledModpack stored = state_->modpacks.find("pack").value();
    for (const auto& item : stored.items) ids.push_back(item.id);
    return ids;
  }

  test::TempDir dir_;
  test::FakeGitHub github_;
  test::FakeServer modrinth_;
  test::HeldReply held_;
  const stdfs::path folder_ = dir_ / "data" / "modpacks" / "pack";
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<test::Commands> commands_;
};

TEST_F(OverlappingCommands, AnItemAddedDuringAnUpdateStays) {
  publish_new_release();
  auto update = commands_->start("check_and_update_velmora_modpack", {{"modpackId", "pack"}});
  held_.wait_until_asked();
  auto added = add_sodium();
  ASSERT_TRUE(added) << added.error();
  const std::string sodium_id = (*added)["items"].back()["id"];
  held_.release();
  auto updated = update.get();
  ASSERT_TRUE(updated) << updated.error();

  EXPECT_EQ(stored_item_ids(), (std::vector<std::string>{"item-old", sodium_id, "item-new"}));
  EXPECT_EQ(state_->modpacks.find("pack")->velmora_release_tag, "t2");
  EXPECT_EQ((*updated)["modpack"]["items"].size(), 3u);
  EXPECT_EQ(test::read_text(folder_ / "mods" / "sodium.jar"), "sodium bytes");
  EXPECT_EQ(test::read_text(folder_ / "mods" / "new.jar"), "new");
  // The file holds what memory holds.
  EXPECT_NE(test::read_text(dir_ / "config" / "modpacks.json").find("sodium.jar"), std::string::npos);
}

TEST_F(OverlappingCommands, AnItemAddedDuringAPublishStays) {
  // A first publish: the repository is named after the title and the id.
  github_.serve_publishing("alice", "alice/velmora-modpack-pack-pack");
  github_.api.on("GET", "/user", held_.around([](const test::RecordedRequest&) {
    return Reply{200, R"({"login":"alice","id":1})"};
  }));
  modpacks::InstalledModpack own = *state_->modpacks.find("pack");
  own.velmora_repo.reset();
  own.velmora_release_tag.reset();
  own.source = "custom";
  ASSERT_TRUE(state_->modpacks.change("pack", [&](modpacks::InstalledModpack& record) {
    record = own;
    return true;
  }));

  auto publish = commands_->start("publish_velmora_modpack", {{"modpackId", "pack"}});
  held_.wait_until_asked();
  auto added = add_sodium();
  ASSERT_TRUE(added) << added.error();
  held_.release();
  auto published = publish.get();
  ASSERT_TRUE(published) << published.error();

  const modpacks::InstalledModpack stored = *state_->modpacks.find("pack");
  EXPECT_EQ(stored.items.size(), 2u);
  EXPECT_EQ(stored.items.back().filename, "sodium.jar");
  EXPECT_EQ(stored.source, "velmora");
  EXPECT_EQ(stored.velmora_is_publisher, true);
  EXPECT_EQ(stored.velmora_repo, "alice/velmora-modpack-pack-pack");
  EXPECT_EQ(stored.velmora_release_tag, "1.20.1-1");
  EXPECT_EQ((*published)["items"].size(), 2u);
}

// Deleted while the update waits on the network: before it opened the
// folder (the latest release), or after (the archive's download), when each
// of its writes must be refused. Nothing is made again, the downloaded
// archive goes too.
class DeletedDuringAnUpdate : public OverlappingCommands, public testing::WithParamInterface<Hold> {};

TEST_P(DeletedDuringAnUpdate, IsNotMadeAgain) {
  publish_new_release(GetParam());
  expect_refused_leaving_nothing(
      deleted_meanwhile(commands_->start("check_and_update_velmora_modpack", {{"modpackId", "pack"}})));
}

INSTANTIATE_TEST_SUITE_P(HoldPoints, DeletedDuringAnUpdate,
                         testing::Values(Hold::latest_release, Hold::archive),
                         [](const testing::TestParamInfo<Hold>& info) {
                           return info.param == Hold::archive ? "AtTheArchive" : "AtTheLatestRelease";
                         });

// Deleted while an added item's file downloads: neither the file nor the
// item comes, in the folder or beside it.
TEST_F(OverlappingCommands, AModpackDeletedDuringAnAddGetsNoFile) {
  modrinth_.on("GET", "/cdn/sodium.jar", held_.around([](const test::RecordedRequest&) {
    return Reply{200, "sodium bytes", "application/java-archive"};
  }));
  expect_refused_leaving_nothing(
      deleted_meanwhile(commands_->start("add_item_to_modpack", sodium_arguments())));
}

// The name of the large entry's temporary while it is written, when it holds bytes.
bool writing(const stdfs::path& folder, const std::string& name) {
  std::error_code error;
  for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("." + name + ".tmp-") && it->file_size(error) > 0)
      return true;
  }
  return false;
}

// A write of one large entry into one modpack's folder holds neither the
// deletions of other modpacks nor the deletion of that modpack: each is
// answered while the entry is still being written (before, each waited for
// the write to end). The writer stops at its next step and leaves nothing.
TEST_F(OverlappingCommands, DeletionsAreAnsweredWhileAnUpdateWritesALargeEntry) {
  modpacks::sharing::VelmoraManifestEntry big;
  big.path = "config/big.bin";
  big.sha256 = crypto::sha256_hex("big");
  big.kind = "override";
  modpacks::sharing::VelmoraManifest remote;
  remote.entries = {big};
  const test::FakeGitHub::Release release{
      "t2",
      std::nullopt,
      {{1, "modpack.zip",
        test::build_zip({{"config/big.bin", "", 8, std::uint64_t{1} << 28},
                         {"manifest.json", modpacks::sharing::manifest_text(remote)}})}}};
  github_.add_release(repo, release);
  const std::vector<std::string> others = {"other-1", "other-2", "other-3"};
  for (const std::string& other : others) {
    const stdfs::path folder = dir_ / "data" / "modpacks" / other;
    test::write_text(folder / "mods" / "a.jar", "a");
    ASSERT_TRUE(state_->modpacks.add(test::custom_modpack(other, "fabric", std::nullopt, folder)));
  }

  auto update = commands_->start("check_and_update_velmora_modpack", {{"modpackId", "pack"}});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!writing(folder_ / "config", "big.bin") && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(writing(folder_ / "config", "big.bin")) << "the large entry was never written";

  for (const std::string& other : others) {
    EXPECT_TRUE(commands_->call("delete_modpack", {{"id", other}}));
    EXPECT_TRUE(writing(folder_ / "config", "big.bin")) << other << " was answered once the write ended";
    EXPECT_FALSE(stdfs::exists(dir_ / "data" / "modpacks" / other));
  }
  EXPECT_TRUE(commands_->call("delete_modpack", {{"id", "pack"}}));
  EXPECT_TRUE(writing(folder_ / "config", "big.bin")) << "pack was answered once the write ended";
  EXPECT_FALSE(state_->modpacks.find("pack"));
  expect_refused_leaving_nothing(update.get());
}

}  // namespace
}  // namespace velmora
