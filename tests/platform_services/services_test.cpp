/*
 * Checks what load_services makes of a folder: the built-in defaults, overridden key by key by a
 * services.json that is valid as a whole. The loading tests point it at a temporary folder,
 * usually after writing a document there, and compare the result with an expected Services or list
 * of strings. Both sides go through `fields`, which flattens a Services into strings in a fixed
 * order, so lists written out by hand have to follow that order too.
 */
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_defaults.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::TempDir;
using test::write_text;

// Every field, so that a comparison shows which one differs.
std::vector<std::string> fields(const services::Services& s) {
  // The order here is relied on by the lists in DefaultsAreTheBuiltInValues and EveryKeyIsRead. A
  // member of Services left out of this list could change without a test noticing. java_roots goes
  // last because its length varies: placed earlier, an added root would shift the entries behind
  // it.
  std::vector<std::string> out = {s.game_meta,
                                  s.game_libraries,
                                  s.game_assets,
                                  s.maven_central,
                                  s.fabric_meta,
                                  s.quilt_meta,
                                  s.forge_maven,
                                  s.neoforge_maven,
                                  s.modrinth_api,
                                  s.curseforge_api,
                                  s.github_api,
                                  s.github_uploads,
                                  s.github_web,
                                  s.microsoft_login,
                                  s.xbox_user_auth,
                                  s.xbox_xsts,
                                  s.minecraft_services,
                                  s.microsoft_client_id,
                                  s.curseforge_api_key,
                                  s.updater_host,
                                  s.updater_owner,
                                  s.updater_public_key,
                                  s.xbox_site_name,
                                  s.xbox_relying_party,
                                  s.minecraft_relying_party};
  out.insert(out.end(), s.java_roots.begin(), s.java_roots.end());
  return out;
}

TEST(Services, DefaultsAreTheBuiltInValues) {
  namespace d = defaults;
  // Same order as `fields`, with the three default Java folders at the end. They are spelled out
  // here, while the other values come from the defaults header.
  const std::vector<std::string> built_in = {d::game_meta,
                                             d::game_libraries,
                                             d::game_assets,
                                             d::maven_central,
                                             d::fabric_meta,
                                             d::quilt_meta,
                                             d::forge_maven,
                                             d::neoforge_maven,
                                             d::modrinth_api,
                                             d::curseforge_api,
                                             d::github_api,
                                             d::github_uploads,
                                             d::github_web,
                                             d::microsoft_login,
                                             d::xbox_user_auth,
                                             d::xbox_xsts,
                                             d::minecraft_services,
                                             d::microsoft_client_id,
                                             d::curseforge_api_key,
                                             d::updater_host,
                                             d::updater_owner,
                                             d::updater_public_key,
                                             d::xbox_site_name,
                                             d::xbox_relying_party,
                                             d::minecraft_relying_party,
                                             "/usr/lib/jvm",
                                             "/usr/java",
                                             "/opt/java"};
  EXPECT_EQ(fields(services::Services::defaults()), built_in);
}

TEST(Services, NoFileGivesTheDefaults) {
  TempDir dir;
  EXPECT_EQ(fields(services::load_services(dir.path())), fields(services::Services::defaults()));
  // The folder itself does not exist here, which has to give the same result as a folder without
  // the file.
  EXPECT_EQ(fields(services::load_services(dir / "missing-folder")), fields(services::Services::defaults()));
}

TEST(Services, EachKeyOverridesOnlyItself) {
  TempDir dir;
  // A given java_roots replaces the default list rather than adding to it: three default folders
  // become the two named here. `future_key` is known to no field and holds a nested value, yet it
  // must neither fail the file nor disturb the other keys.
  write_text(dir / "services.json", R"({
    "game_meta": "http://127.0.0.1:4000",
    "curseforge_api_key": "test-key",
    "java_roots": ["/srv/jdk", "/opt/other"],
    "future_key": {"anything": [1, null]}
  })");
  services::Services expected = services::Services::defaults();
  expected.game_meta = "http://127.0.0.1:4000";
  expected.curseforge_api_key = "test-key";
  expected.java_roots = {"/srv/jdk", "/opt/other"};
  EXPECT_EQ(fields(services::load_services(dir.path())), fields(expected));
}

TEST(Services, EveryKeyIsRead) {
  // Listed in the order of `fields`, because the expected values are built in the same pass as the
  // document. A key read into the wrong field shows up, as each value contains its own key's name.
  const std::vector<std::string> keys = {
      "game_meta",     "game_libraries",     "game_assets",         "maven_central",      "fabric_meta",
      "quilt_meta",    "forge_maven",        "neoforge_maven",      "modrinth_api",       "curseforge_api",
      "github_api",    "github_uploads",     "github_web",          "microsoft_login",    "xbox_user_auth",
      "xbox_xsts",     "minecraft_services", "microsoft_client_id", "curseforge_api_key", "updater_host",
      "updater_owner", "updater_public_key"};
  std::string document = "{";
  std::vector<std::string> expected;
  for (const auto& key : keys) {
    // Each member ends with a comma, which is valid only because java_roots is always appended
    // after the loop.
    document += "\"" + key + "\": \"value of " + key + "\", ";
    expected.push_back("value of " + key);
  }
  document += "\"java_roots\": []}";
  TempDir dir;
  write_text(dir / "services.json", document);
  const services::Services defaults = services::Services::defaults();
  // These three are not in the document, so they keep their defaults. Nothing follows them, since
  // the empty java_roots adds no entries.
  expected.insert(expected.end(),
                  {defaults.xbox_site_name, defaults.xbox_relying_party, defaults.minecraft_relying_party});
  EXPECT_EQ(fields(services::load_services(dir.path())), expected);  // an empty java_roots list is kept empty
}

TEST(Services, AnInvalidFileIsIgnoredAsAWhole) {
  // Most cases carry a good game_meta beside the fault, so a loader that kept what it had read
  // before the error would differ from the defaults. The faults are a wrong type or null, a bad
  // list or list item, a repeated key, text after the object, a missing brace, an array at the
  // top, a byte order mark and an empty file.
  const std::string cases[] = {
      R"({"game_meta": "http://127.0.0.1:1", "modrinth_api": 5})",
      R"({"game_meta": "http://127.0.0.1:1", "modrinth_api": null})",
      R"({"game_meta": "http://127.0.0.1:1", "java_roots": "/srv/jdk"})",
      R"({"game_meta": "http://127.0.0.1:1", "java_roots": ["/srv/jdk", 3]})",
      R"({"game_meta": "http://127.0.0.1:1", "game_meta": "http://127.0.0.1:2"})",
      R"({"game_meta": "http://127.0.0.1:1"} trailing)",
      R"({"game_meta": "http://127.0.0.1:1")",
      R"(["game_meta", "http://127.0.0.1:1"])",
      "\xEF\xBB\xBF{\"game_meta\": \"http://127.0.0.1:1\"}",
      "",
  };
  for (const auto& document : cases) {
    TempDir dir;
    write_text(dir / "services.json", document);
    EXPECT_EQ(fields(services::load_services(dir.path())), fields(services::Services::defaults()))
        << document;
  }
}

TEST(Services, AnUnreadableFileIsIgnored) {
  TempDir dir;
  // A directory of that name exists but cannot be read as a file. Unlike removed read permission,
  // this also fails for root.
  std::filesystem::create_directory(dir / "services.json");
  EXPECT_EQ(fields(services::load_services(dir.path())), fields(services::Services::defaults()));
}

}  // namespace
}  // namespace velmora
