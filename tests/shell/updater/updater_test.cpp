// The whole update flow against a fake release host, with signatures made by
// the real minisign tool and a dialog that answers from the test.
#include "shell/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/crypto/digest.h"
#include "shell/updater/release_manifest.h"
#include "support/fake_server.h"
#include "support/minisign_tool.h"
#include "support/temp_dir.h"

namespace velmora::shell::updater {
namespace {

// The owner in this path must be the one config() sets, otherwise the updater asks for an address
// the fake server does not know.
const std::string manifest_path = "/dravo-test/velmora-launcher/releases/latest/download/latest.json";
const std::string package_path = "/downloads/velmora-launcher-0.2.0";
// The two builds differ in content, so reading the executable after a run tells whether it was
// replaced. The cases below treat 0.1.1 as the running version.
const std::string old_build = "#!/bin/sh\necho 0.1.1\n";
const std::string new_build = "#!/bin/sh\necho 0.2.0\n" + std::string(3000, '#');

test::Reply reply(int status, std::string body, std::string content_type) {
  test::Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

// Gives the same answer to each offer and records what it was shown, so a test can check both the
// texts and how often the user was disturbed.
class ScriptedDialog : public UpdateDialog {
 public:
  explicit ScriptedDialog(bool accept) : accept_(accept) {}
  bool confirm(const UpdateOffer& offer) override {
    offers.push_back(offer);
    return accept_;
  }
  void inform(const std::string& text) override { notices.push_back(text); }

  std::vector<UpdateOffer> offers;
  std::vector<std::string> notices;

 private:
  bool accept_;
};

// Which signature the manifest carries. With none the field is left out entirely; with not_base64
// it is present but unreadable.
enum class Signing { prehashed, legacy, other_bytes, other_key, none, not_base64 };

// The defaults describe a newer release that installs, so a case names only what differs from
// that. Designated initialisers must follow the order of the fields here.
struct Case {
  // Becomes the end of the test's name in gtest, so it must be unique and consist of letters,
  // digits and underscores.
  const char* name;
  std::string version = "0.2.0";
  std::string platform = "linux-x86_64";
  Signing signing = Signing::prehashed;
  int package_status = 200;
  bool accept = true;
  UpdateOutcome outcome = UpdateOutcome::installed;
  std::string notice;  // part of the one notice expected, empty when none
  // False when the run has to stop before it asks for the package.
  bool package_fetched = true;
};

// The key pairs are shared by a suite, while server, folder and executable are new for each test.
// The TEST_F tests below use this fixture too; they must not call GetParam, which has a value only
// under TEST_P.
class Updater : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    keys_ = std::make_unique<test::TempDir>();
    signer_ = std::make_unique<test::MinisignKey>(keys_->path() / "signer");
    stranger_ = std::make_unique<test::MinisignKey>(keys_->path() / "stranger");
  }
  static void TearDownTestSuite() {
    signer_.reset();
    stranger_.reset();
    keys_.reset();
  }

  // Puts an executable old build in place before each test. Its mode, 0755, is compared again
  // after the update.
  void SetUp() override {
    executable_ = folder_ / "bin" / "velmora-launcher";
    test::write_text(executable_, old_build);
    ::chmod(executable_.c_str(), 0755);
  }

  // The manifest carries the whole text of the signature file encoded as base64, although its
  // signature lines are base64 already.
  std::string signature_field(Signing signing) const {
    switch (signing) {
      case Signing::prehashed:
        return crypto::base64_encode(signer_->sign(new_build));
      case Signing::legacy:
        return crypto::base64_encode(signer_->sign(new_build, true));
      case Signing::other_bytes:
        // A genuine signature by the right key, but over other bytes than the server delivers. The
        // mismatch can only show once the package has been downloaded.
        return crypto::base64_encode(signer_->sign(new_build + "tampered"));
      case Signing::other_key:
        return crypto::base64_encode(stranger_->sign(new_build));
      case Signing::not_base64:
        return "%%% pas une signature %%%";
      case Signing::none:
        return "";
    }
    return "";
  }

  // Puts the manifest and the package on the fake server. The manifest lists a single platform, so
  // naming another one there leaves nothing for this machine.
  void publish(const Case& c) {
    nlohmann::json entry = {{"url", server_.url() + package_path}};
    // Leaving the field out is a different case from an empty or unreadable value.
    if (c.signing != Signing::none) entry["signature"] = signature_field(c.signing);
    nlohmann::json manifest = {{"version", c.version},
                               {"notes", "Corrections et nouveautés"},
                               {"pub_date", "2026-12-01T10:00:00Z"},
                               {"platforms", {{c.platform, entry}}}};
    server_.get(manifest_path, reply(200, manifest.dump(), "application/json"));
    server_.get(package_path, reply(c.package_status, c.package_status == 200 ? new_build : "missing",
                                    "application/octet-stream"));
  }

  // Points the updater at the fake server and at the executable in the temporary folder, so a run
  // replaces that file and not the test program. The key is a parameter so that a test can pass an
  // empty or broken one.
  UpdaterConfig config(std::string public_key) const {
    services::Services services;
    services.updater_host = server_.url();
    services.updater_owner = "dravo-test";
    services.updater_public_key = std::move(public_key);
    return updater_config(services, executable_);
  }

  // Adds 1 for each request whose path matches, since the comparison converts to 0 or 1.
  std::size_t requests_for(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path == path;
    return count;
  }

  // Lists the folder of the executable, where a file left behind by an update would show up.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(executable_.parent_path()))
      names.push_back(item.path().filename().string());
    return names;
  }

  static std::unique_ptr<test::TempDir> keys_;
  static std::unique_ptr<test::MinisignKey> signer_;
  static std::unique_ptr<test::MinisignKey> stranger_;
  test::FakeServer server_;
  test::TempDir folder_;
  std::filesystem::path executable_;
};

std::unique_ptr<test::TempDir> Updater::keys_;
std::unique_ptr<test::MinisignKey> Updater::signer_;
std::unique_ptr<test::MinisignKey> Updater::stranger_;

TEST_P(Updater, InstallsOnlyANewerPackageSignedByTheConfiguredKey) {
  const Case& c = GetParam();
  publish(c);
  ScriptedDialog dialog(c.accept);
  const UpdateOutcome outcome = run_updater(config(signer_->public_key_setting()), dialog);

  EXPECT_EQ(outcome, c.outcome);
  // A failed update counts as offered because the question comes before the signature is judged.
  // With missing_signature, for example, the user is asked, accepts, and then gets the failure
  // notice.
  const bool offered = c.outcome == UpdateOutcome::installed || c.outcome == UpdateOutcome::failed ||
                       c.outcome == UpdateOutcome::declined;
  ASSERT_EQ(dialog.offers.size(), offered ? 1u : 0u);
  if (offered) {
    EXPECT_EQ(dialog.offers[0].version, c.version);
    EXPECT_EQ(dialog.offers[0].notes, "Corrections et nouveautés");
  }
  if (c.notice.empty()) {
    EXPECT_TRUE(dialog.notices.empty());
  } else {
    ASSERT_EQ(dialog.notices.size(), 1u);
    // Searches for a part, so a case can give either the full sentence or just its telling words.
    EXPECT_NE(dialog.notices[0].find(c.notice), std::string::npos) << dialog.notices[0];
  }
  // A foreign key id and a missing or unreadable signature are recognised from the manifest alone,
  // so no download is expected. A 404 still counts as one request.
  EXPECT_EQ(requests_for(package_path), c.package_fetched ? 1u : 0u);

  const bool installed = c.outcome == UpdateOutcome::installed;
  // Whatever stops the update, the old program must still be there in full.
  EXPECT_EQ(test::read_text(executable_), installed ? new_build : old_build);
  struct stat status {};
  ASSERT_EQ(::stat(executable_.c_str(), &status), 0);
  // The mask removes the file type and keeps the permission bits with setuid, setgid and sticky.
  // The new program has to stay executable for everyone, just as the old one was.
  EXPECT_EQ(status.st_mode & 07777, 0755u);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"velmora-launcher"});  // no temporary file left
}

// Closes the failure notices that the cases below quote in full, so the user learns that the old
// program is still in place.
const std::string unchanged = "Le programme installé n'a pas été modifié.";

// Versions compare by semantic versioning: 0.1.1-rc.1 comes before 0.1.1 and is no update. A
// leading "v" is accepted for the comparison but stays in the version shown in the offer. An equal
// or older version and a manifest for another platform end without a question or a notice.
INSTANTIATE_TEST_SUITE_P(
    Releases, Updater,
    ::testing::Values(Case{.name = "newer_prehashed",
                           .notice = "La version 0.2.0 de Velmora Launcher est installée."},
                      Case{.name = "newer_legacy", .signing = Signing::legacy, .notice = "est installée"},
                      Case{.name = "newer_with_v_prefix", .version = "v0.2.0", .notice = "est installée"},
                      Case{.name = "bad_signature",
                           .signing = Signing::other_bytes,
                           .outcome = UpdateOutcome::failed,
                           .notice = "la signature de la mise à jour est invalide. " + unchanged},
                      Case{.name = "wrong_key_id",
                           .signing = Signing::other_key,
                           .outcome = UpdateOutcome::failed,
                           .notice = "signée par une autre clé",
                           .package_fetched = false},
                      Case{.name = "missing_signature",
                           .signing = Signing::none,
                           .outcome = UpdateOutcome::failed,
                           .notice = "aucune signature n'accompagne la mise à jour. " + unchanged,
                           .package_fetched = false},
                      Case{.name = "unreadable_signature",
                           .signing = Signing::not_base64,
                           .outcome = UpdateOutcome::failed,
                           .notice = "signature de la mise à jour illisible",
                           .package_fetched = false},
                      Case{.name = "package_missing",
                           .package_status = 404,
                           .outcome = UpdateOutcome::failed,
                           .notice = "erreur réseau: HTTP status client error (404 Not Found)"},
                      Case{.name = "declined",
                           .accept = false,
                           .outcome = UpdateOutcome::declined,
                           .notice = "",
                           .package_fetched = false},
                      Case{.name = "same_version",
                           .version = "0.1.1",
                           .outcome = UpdateOutcome::no_update,
                           .notice = "",
                           .package_fetched = false},
                      Case{.name = "older_version",
                           .version = "0.1.0",
                           .outcome = UpdateOutcome::no_update,
                           .notice = "",
                           .package_fetched = false},
                      Case{.name = "pre_release_of_same",
                           .version = "0.1.1-rc.1",
                           .outcome = UpdateOutcome::no_update,
                           .notice = "",
                           .package_fetched = false},
                      Case{.name = "other_platform_only",
                           .platform = "windows-x86_64",
                           .outcome = UpdateOutcome::no_update,
                           .notice = "",
                           .package_fetched = false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(Updater, WithoutAPublicKeyNothingIsFetched) {
  // A valid newer release is available, so the silence that follows can only come from the key.
  publish(Case{.name = "newer", .notice = ""});
  ScriptedDialog dialog(true);
  EXPECT_EQ(run_updater(config(""), dialog), UpdateOutcome::off);
  // A key that cannot be decoded turns the updater off just like an empty one, without a notice.
  EXPECT_EQ(run_updater(config("pas une clé"), dialog), UpdateOutcome::off);
  // Not even the manifest is requested, since without a key nothing could be verified.
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(dialog.offers.empty());
  EXPECT_EQ(test::read_text(executable_), old_build);
}

TEST_F(Updater, AnUnreachableOrInvalidManifestStaysQuiet) {
  ScriptedDialog dialog(true);
  // Nothing published: the host answers 404.
  EXPECT_EQ(run_updater(config(signer_->public_key_setting()), dialog), UpdateOutcome::no_update);
  // Now the host answers with valid JSON, but the platforms are missing. The user sees no
  // difference from the 404.
  server_.get(manifest_path, reply(200, R"({"version":"0.2.0"})", "application/json"));
  EXPECT_EQ(run_updater(config(signer_->public_key_setting()), dialog), UpdateOutcome::no_update);
  // run_updater folds the failure into no_update; check_for_update still gives the reason.
  auto checked = check_for_update(config(signer_->public_key_setting()));
  ASSERT_FALSE(checked);
  // Column 19 is the closing brace, where it becomes certain that the field is missing: 1 for the
  // opening brace, 9 for the quoted name, 1 for the colon, 7 for the quoted version and 1 for the
  // brace.
  EXPECT_EQ(checked.error().text(), "erreur de parsing: missing field `platforms` at line 1 column 19");
  EXPECT_TRUE(dialog.offers.empty());
  EXPECT_TRUE(dialog.notices.empty());
}

TEST(ManifestAddress, IsTheLatestReleaseDownloadOfTheOwnersRepository) {
  services::Services services;
  // The trailing slash must not lead to a double slash before the owner.
  services.updater_host = "https://github.com/";
  services.updater_owner = "dravo";
  EXPECT_EQ(manifest_url(services),
            "https://github.com/dravo/velmora-launcher/releases/latest/download/latest.json");
  // The owner is escaped as a single path segment: "/" becomes %2F, "?" becomes %3F and "="
  // becomes %3D, while the dots stay. It can therefore add neither a folder level nor a query to
  // the address.
  services.updater_owner = "../evil?x=";
  EXPECT_EQ(manifest_url(services),
            "https://github.com/..%2Fevil%3Fx%3D/velmora-launcher/releases/latest/download/latest.json");
}

}  // namespace
}  // namespace velmora::shell::updater
