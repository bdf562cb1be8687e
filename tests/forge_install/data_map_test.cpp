/*
 * Checks how the data values of an install profile become plain strings, and that these are enough
 * to fill the arguments of its client steps. Two tests give prepare_data_map hand-made entries and
 * a one-entry installer, then look at the returned map and the files left behind. The last takes
 * stored profiles along an install's path: parse, prepare the map, add the run's own values, build
 * each client step's arguments.
 */
#include "forge_install/data_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "forge_install/processors.h"
#include "loaders/maven.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;

// context_ holds plain pointers to pool_ and installer_, so it is declared after them and
// destroyed before them.
class DataValues : public testing::Test {
 protected:
  DataValues() {
    context_.libraries_dir = dir_ / "libraries";
    context_.default_repository = server_.url() + "/maven/";
    context_.pool = &pool_;
    context_.installer = &installer_;
  }

  test::FakeServer server_;
  test::TempDir dir_;
  http::TransferPool pool_;
  Installer installer_ = *Installer::open(test::build_zip({{"data/client.lzma", "patches"}}));
  LibraryContext context_;
};

TEST_F(DataValues, EveryFormOfValue) {
  const stdfs::path extracted = dir_ / "extracted";
  const std::string out = (dir_ / "libraries" / "a/b/1/b-1-out.txt").string();
  // Brackets around a full coordinate give a path under libraries: a:b:1:out@txt becomes
  // a/b/1/b-1-out.txt, while [a:b] has no version and stays text. A leading slash names an
  // installer entry, whose inner slashes become underscores in the extracted name. Quotes are
  // removed only as a closed pair: '' gives the empty string, a lone ' stays.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"[a:b:1:out@txt]", out},
      {"[a:b]", "[a:b]"},
      {"/data/client.lzma", (extracted / "data_client.lzma").string()},
      {"'abc'", "abc"},
      {"''", ""},
      {"'", "'"},
      {"'abc", "'abc"},
      {"[", "["},
      {"", ""},
      {"plain text", "plain text"},
  };
  std::map<std::string, DataEntry> data;
  for (std::size_t at = 0; at < cases.size(); ++at) data["K" + std::to_string(at)] = {cases[at].first};
  data["SAME"] = {"/data/client.lzma"};

  auto map = prepare_data_map(context_, extracted, data, {});
  ASSERT_TRUE(map) << map.error().text();
  for (std::size_t at = 0; at < cases.size(); ++at)
    EXPECT_EQ(map->at("K" + std::to_string(at)), cases[at].second) << cases[at].first;
  EXPECT_EQ(map->at("SAME"), (extracted / "data_client.lzma").string());
  EXPECT_EQ(test::read_text(extracted / "data_client.lzma"), "patches");
  // The folder for a coordinate's file is made in advance, so a step can write its output there.
  EXPECT_TRUE(stdfs::is_directory(stdfs::path(out).parent_path()));
  // A coordinate says where a file goes; with no library listed, nothing is fetched for it.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(DataValues, AnExtractedFileAlreadyThereIsKept) {
  const stdfs::path extracted = dir_ / "extracted";
  test::write_text(extracted / "data_client.lzma", "kept");
  auto map = prepare_data_map(context_, extracted, {{"P", {"/data/client.lzma"}}}, {});
  ASSERT_TRUE(map) << map.error().text();
  EXPECT_EQ(test::read_text(extracted / "data_client.lzma"), "kept");

  auto missing = prepare_data_map(context_, extracted, {{"P", {"/data/server.lzma"}}}, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            "erreur de parsing: entrée \"data/server.lzma\" manquante dans l'archive");
}

// The real profiles: with every library and installer entry they name at hand,
// the data values and every client step's arguments come out with no
// reference left to fill.
TEST(RealProfiles, BuildEveryArgumentWithoutAReferenceLeft) {
  const stdfs::path fixtures = stdfs::path(VELMORA_FIXTURES_DIR) / "loaders";
  const std::regex data_ref(R"(\{[A-Z0-9_]+\})");
  // The number is the count of client steps, without which a profile whose steps were all skipped
  // would pass unchecked. The 1.12.2 profile has 0, so only its data values are exercised.
  const std::vector<std::pair<std::string, std::size_t>> profiles{
      {"forge/1.20.1-47.2.0", 6}, {"forge/1.16.5-36.2.39", 4}, {"forge/1.12.2-14.23.5.2859", 0},
      {"neoforge/21.1.248", 6},   {"neoforge/26.2.0.66", 1},   {"neoforge/1.20.1-47.1.106", 6}};
  for (const auto& [name, expected_steps] : profiles) {
    SCOPED_TRACE(name);
    auto profile = parse_modern_install_profile(test::read_text(fixtures / (name + ".install_profile.json")));
    ASSERT_TRUE(profile) << profile.error().text();

    test::TempDir dir;
    std::vector<test::ZipEntry> entries{{"install_profile.json", "{}"}};
    // Archive names carry no leading slash: "/data/client.lzma" is stored as "data/client.lzma".
    for (const auto& [key, entry] : profile->data)
      if (entry.client.starts_with('/')) entries.push_back({entry.client.substr(1), "data"});
    Installer installer = *Installer::open(test::build_zip(entries));
    http::TransferPool pool;
    LibraryContext context{dir / "libraries", "http://127.0.0.1:9/", &pool, &installer};
    for (const ForgeLibrary& library : profile->libraries)
      if (auto path = loaders::maven_path(library.name)) test::write_text(dir / "libraries" / *path, "jar");

    auto data = prepare_data_map(context, dir / "extracted", profile->data, profile->libraries);
    ASSERT_TRUE(data) << data.error().text();
    ProcessorRun run;
    run.libraries = &context;
    run.game_dir = dir.path();
    run.installer_path = dir / "installer.jar";
    run.client_jar = dir / "versions/1.20.1/1.20.1.jar";
    run.game_version = "1.20.1";
    run.profile_libraries = &profile->libraries;
    // Goes between the two calls: it completes the map prepare_data_map made, and
    // processor_arguments would otherwise leave references to the run's values unfilled.
    add_run_values(*data, run);

    std::size_t client_steps = 0;
    for (const ProcessorEntry& processor : profile->processors) {
      if (!processor.runs_on_client()) continue;
      ++client_steps;
      auto arguments = processor_arguments(run, processor, *data);
      ASSERT_TRUE(arguments) << arguments.error().text();
      for (const std::string& argument : *arguments) {
        EXPECT_FALSE(std::regex_search(argument, data_ref)) << processor.jar << ": " << argument;
        EXPECT_FALSE(argument.starts_with('[') && argument.ends_with(']'))
            << processor.jar << ": " << argument;
      }
    }
    EXPECT_EQ(client_steps, expected_steps);
  }
}

}  // namespace
}  // namespace velmora::forge_install
