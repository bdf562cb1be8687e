// The three installer documents: the modern install profile, the loader's
// version JSON and the legacy install profile, read from the real documents
// and from small ones that show each rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forge_install/legacy_profile.h"
#include "forge_install/modern_profile.h"
#include "forge_install/version_json.h"
#include "loaders/maven.h"
#include "platform/fs/safe_path.h"
#include "support/temp_dir.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;

// Stands only as a prefix: the checks compare path text below it, so the result does not depend on
// a game being installed.
const stdfs::path libraries = "/game/libraries";

// True when the coordinate names a file inside "libraries".
bool under_libraries(std::string_view coordinate) {
  // Two steps can refuse a coordinate: turning it into a relative path, then joining that path to
  // the root. Either one gives false here, so a caller sees a plain failed expectation with the
  // name it streams.
  const auto relative = loaders::maven_path(coordinate);
  if (!relative) return false;
  const auto path = fs::join_inside(libraries, *relative);
  // The added slash matters: a bare prefix test would also accept "/game/libraries2/x", and the
  // root itself would pass as if it were a file in it.
  return path && path->string().starts_with(libraries.string() + "/");
}

// "[g:a:v]" references inside a profile text.
bool is_reference(const std::string& text) {
  // The size test comes first because front() and back() need a character to look at. It also
  // turns away "[]", which has two characters and no coordinate between them.
  return text.size() > 2 && text.front() == '[' && text.back() == ']';
}
// Call it only after is_reference() has said yes. "[a:b:c]" has 7 characters, so 5 are taken from
// index 1, giving "a:b:c"; on an empty text substr would throw.
std::string inside(const std::string& text) { return text.substr(1, text.size() - 2); }

// Names are given relative to the "loaders/" fixture folder, so a table row needs only "forge/..."
// or "neoforge/...".
std::string fixture_text(std::string_view name) {
  return test::read_text(test::fixture(std::string("loaders/") + std::string(name)));
}

// One installer: its two documents and the values expected from them. The first name goes to the
// profile parser, the second to the version parser; `version` is compared with the profile and
// `main_class` with the version JSON.
struct ModernFixture {
  const char* profile;
  const char* version_json;
  const char* version;
  const char* main_class;
  // Both counts belong to the install profile. The version JSON has its own library list, which is
  // only required not to be empty.
  std::size_t processors, libraries;
};

// Each pair goes through both parsers, and every coordinate a client install would use is then
// resolved with under_libraries(), so a parser that cut or altered a name shows up as a path that
// cannot be built.
TEST(RealDocuments, ModernProfilesAndVersionJsonsReadAndStayUnderLibraries) {
  // The rows differ on purpose. The 1.12.2 profile has no processors, so the processor loop has
  // nothing to do there, and the last NeoForge row calls itself "1.20.1-forge-47.1.106", which
  // shows that the version text has to come from the document and not from the loader's name.
  const ModernFixture fixtures[] = {
      {"forge/1.20.1-47.2.0.install_profile.json", "forge/1.20.1-47.2.0.version.json", "1.20.1-forge-47.2.0",
       "cpw.mods.bootstraplauncher.BootstrapLauncher", 10, 46},
      {"forge/1.16.5-36.2.39.install_profile.json", "forge/1.16.5-36.2.39.version.json",
       "1.16.5-forge-36.2.39", "cpw.mods.modlauncher.Launcher", 4, 39},
      {"forge/1.12.2-14.23.5.2859.install_profile.json", "forge/1.12.2-14.23.5.2859.version.json",
       "1.12.2-forge-14.23.5.2859", "net.minecraft.launchwrapper.Launch", 0, 2},
      {"neoforge/21.1.248.install_profile.json", "neoforge/21.1.248.version.json", "neoforge-21.1.248",
       "cpw.mods.bootstraplauncher.BootstrapLauncher", 10, 70},
      {"neoforge/26.2.0.66.install_profile.json", "neoforge/26.2.0.66.version.json", "neoforge-26.2.0.66",
       "net.neoforged.fml.startup.Client", 2, 29},
      {"neoforge/1.20.1-47.1.106.install_profile.json", "neoforge/1.20.1-47.1.106.version.json",
       "1.20.1-forge-47.1.106", "cpw.mods.bootstraplauncher.BootstrapLauncher", 10, 40},
  };
  // The ASSERT lines leave the whole test, so a document that does not read also stops the rows
  // after it; the EXPECT lines let the remaining checks go on.
  for (const ModernFixture& f : fixtures) {
    SCOPED_TRACE(f.profile);
    auto profile = parse_modern_install_profile(fixture_text(f.profile));
    ASSERT_TRUE(profile) << profile.error().text();
    EXPECT_EQ(profile->version, f.version);
    // The same entry name is expected from all six installers, leading slash included, so the
    // parser has to hand it over without trimming it.
    EXPECT_EQ(profile->json, "/version.json");
    EXPECT_EQ(profile->processors.size(), f.processors);
    EXPECT_EQ(profile->libraries.size(), f.libraries);
    for (const ForgeLibrary& library : profile->libraries)
      EXPECT_TRUE(under_libraries(library.name)) << library.name;
    // Data values come in several forms. Only the bracketed ones are coordinates; a value such as
    // "/data/client.lzma" or a quoted literal would mean nothing to under_libraries(), so it is
    // passed over. Only the client side is looked at.
    for (const auto& [key, entry] : profile->data)
      if (is_reference(entry.client)) {
        EXPECT_TRUE(under_libraries(inside(entry.client))) << key;
      }
    // The jar and the classpath entries are bare coordinates and are checked as they stand,
    // without brackets to strip.
    for (const ProcessorEntry& processor : profile->processors) {
      EXPECT_TRUE(under_libraries(processor.jar)) << processor.jar;
      for (const std::string& jar : processor.classpath) EXPECT_TRUE(under_libraries(jar)) << jar;
      // Arguments mix plain words such as "--task" with bracketed coordinates, so each one is
      // sorted by is_reference() before its brackets are taken off.
      for (const std::string& arg : processor.args)
        if (is_reference(arg)) {
          EXPECT_TRUE(under_libraries(inside(arg))) << arg;
        }
    }

    // The second document has a parser and a record of its own, but its libraries share the
    // ForgeLibrary type and so pass through the same path check.
    auto version = parse_runtime_version_json(fixture_text(f.version_json));
    ASSERT_TRUE(version) << version.error().text();
    EXPECT_EQ(version->main_class, f.main_class);
    EXPECT_FALSE(version->libraries.empty());
    for (const ForgeLibrary& library : version->libraries)
      EXPECT_TRUE(under_libraries(library.name)) << library.name;
  }
}

// Looks at single values where the test above looks at counts and paths, so a parser that fills
// the right number of entries with the wrong text still fails.
TEST(RealDocuments, ValuesOfTheForge1201Profile) {
  auto profile = parse_modern_install_profile(fixture_text("forge/1.20.1-47.2.0.install_profile.json"));
  ASSERT_TRUE(profile) << profile.error().text();
  EXPECT_EQ(profile->data.at("BINPATCH").client, "/data/client.lzma");
  // The single quotes are part of the expected value: reading keeps them, so whoever uses the
  // entry can still tell a literal from a path or a reference.
  EXPECT_EQ(profile->data.at("MCP_VERSION").client, "'20230612.114412'");
  // The document's order has to survive reading, because this entry and the first classpath and
  // argument entries below are picked by position.
  const ProcessorEntry& first = profile->processors.front();
  EXPECT_EQ(first.jar, "net.minecraftforge:installertools:1.3.0");
  EXPECT_FALSE(first.runs_on_client());  // server only
  EXPECT_EQ(first.classpath.front(), "net.md-5:SpecialSource:1.11.0");
  EXPECT_EQ(first.args.front(), "--task");
  // The profile has 10 processors, so both bounds are strict for a reason: a runs_on_client() that
  // said yes to everything would count 10, and one that said no to everything would count 0.
  const auto runs = std::count_if(profile->processors.begin(), profile->processors.end(),
                                  [](const ProcessorEntry& p) { return p.runs_on_client(); });
  EXPECT_GT(runs, 0);
  EXPECT_LT(runs, 10);

  auto version = parse_runtime_version_json(fixture_text("forge/1.20.1-47.2.0.version.json"));
  ASSERT_TRUE(version) << version.error().text();
  const ForgeArtifact* artifact = version->libraries.front().artifact();
  // artifact() gives a null pointer for a library without a download, so this has to stop the test
  // before the pointer is followed.
  ASSERT_NE(artifact, nullptr);
  EXPECT_TRUE(artifact->url.starts_with("https://"));
  ASSERT_TRUE(artifact->sha1);
  // A SHA-1 is 20 bytes, written as two hex digits each, hence 40 characters.
  EXPECT_EQ(artifact->sha1->size(), 40u);
  // Newer documents carry argument lists and no single argument string. The record holds both
  // forms, and the absent one must stay unset, not become an empty string.
  EXPECT_EQ(version->arguments.game.size(), 10u);
  EXPECT_FALSE(version->minecraft_arguments);

  // The older form is the reverse: one string with the whole command line, so the optional has to
  // be set before it can be searched.
  auto old = parse_runtime_version_json(fixture_text("forge/1.12.2-14.23.5.2859.version.json"));
  ASSERT_TRUE(old) << old.error().text();
  ASSERT_TRUE(old->minecraft_arguments);
  EXPECT_NE(old->minecraft_arguments->find("--tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker"),
            std::string::npos);
}

// The legacy document holds two sections, `install` for the file to place and `versionInfo` for
// the version to run. Both are read into one record by a single call.
TEST(RealDocuments, TheLegacyProfileReadsAndStaysUnderLibraries) {
  auto profile =
      parse_legacy_install_profile(fixture_text("forge/1.7.10-10.13.4.1614-1.7.10.install_profile.json"));
  ASSERT_TRUE(profile) << profile.error().text();
  EXPECT_EQ(profile->install.minecraft, "1.7.10");
  EXPECT_EQ(profile->install.file_path, "forge-1.7.10-10.13.4.1614-1.7.10-universal.jar");
  // Despite its name this field is a Maven coordinate, not a file path, which is why it goes
  // through under_libraries() below; `file_path` holds the plain file name.
  EXPECT_EQ(profile->install.path, "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10");
  EXPECT_EQ(profile->version_info.id, "1.7.10-Forge10.13.4.1614-1.7.10");
  // Asserted, not just expected, because index 3 is read further down and would be out of range in
  // a shorter list.
  ASSERT_EQ(profile->version_info.libraries.size(), 18u);
  EXPECT_TRUE(profile->version_info.minecraft_arguments.starts_with("--username ${auth_player_name}"));
  EXPECT_TRUE(under_libraries(profile->install.path));
  for (const LegacyLibrary& library : profile->version_info.libraries) {
    EXPECT_TRUE(under_libraries(library.name)) << library.name;
    // Holds for all 18 entries, including any that say nothing about the client: for_client()
    // takes a library unless something speaks against it.
    EXPECT_TRUE(library.for_client()) << library.name;
  }
  // Comparing the optional with true fails for an unset value too, so this shows that the document
  // states the field and that it was read.
  EXPECT_EQ(profile->version_info.libraries[3].clientreq, true);
  EXPECT_TRUE(profile->version_info.libraries[3].url);
}

// A document and what reading it gives: the error's whole text, or "" for a
// document that reads (then `check` looks at the record).
template <class Record>
struct Case {
  // A constructor rather than an aggregate: most cases name no check.
  Case(const char* document, const char* error, std::function<void(const Record&)> check = {})
      : document(document), error(error), check(std::move(check)) {}
  // Plain pointers that own nothing. A text built at run time has to stay alive until run_cases()
  // has returned.
  const char* document;
  // Must point to a string, since run_cases() reads its first character to decide which outcome is
  // expected.
  const char* error;
  std::function<void(const Record&)> check;
};

// Parse is deduced from the argument, but Record cannot be deduced from a braced list, so callers
// write run_cases<P>(...).
template <class Record, class Parse>
void run_cases(const std::vector<Case<Record>>& cases, Parse parse) {
  // An ASSERT in this body returns from run_cases() and skips the cases that follow. One inside a
  // check leaves only that lambda, and the loop goes on.
  for (const Case<Record>& c : cases) {
    SCOPED_TRACE(c.document);
    auto read = parse(c.document);
    // Compares the full text of a failure, position included, so a change in where an error is
    // noticed fails a case even if its wording stays the same.
    if (*c.error) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text(), c.error);
    } else {
      ASSERT_TRUE(read) << read.error().text();
      // An empty std::function converts to false; calling it would throw.
      if (c.check) c.check(*read);
    }
  }
}

// Missing lists are fine but null lists are not. A repeated field of a record is an error, while a
// repeated key of the `data` map lets the last one win, so "K" ends up with "b". Side names are
// matched by exact case: "CLIENT" does not count as the client, while null sides mean the step
// runs.
TEST(ModernProfile, Rules) {
  using P = ModernInstallProfile;
  // A column counts the characters read when the error is noticed. {"version": "v"} has 16, and
  // the missing `json` is known at the closing brace, column 16. A wrong null is reported at its
  // last letter, 47 for `libraries`. A list in place of the record is refused before its bracket
  // is consumed, hence column 0.
  run_cases<P>(
      {
          {R"({"version": "v", "json": "/v.json"})", "",
           [](const P& p) {
             // Leaving the three collections out gives empty ones, so code that walks the profile
             // needs no test for their presence.
             EXPECT_TRUE(p.data.empty());
             EXPECT_TRUE(p.processors.empty());
             EXPECT_TRUE(p.libraries.empty());
           }},
          {R"({"version": "v"})", "missing field `json` at line 1 column 16"},
          {R"({"version": "v", "json": "j", "libraries": null})",
           "invalid type: null, expected a sequence at line 1 column 47"},
          {R"({"version": "v", "json": "j", "data": null})",
           "invalid type: null, expected a map at line 1 column 42"},
          {R"({"version": "v", "json": "j", "libraries": [{"name": "a:b:c", "downloads": {"artifact": {"path": "p", "sha1": "s"}}}]})",
           "missing field `url` at line 1 column 114"},
          {R"({"version": "v", "json": "j", "data": {"K": {"server": "s"}}})",
           "missing field `client` at line 1 column 59"},
          {R"({"version": "v", "json": "j", "data": {"K": {"client": "a"}, "K": {"client": "b"}}})", "",
           [](const P& p) { EXPECT_EQ(p.data.at("K").client, "b"); }},
          {R"({"version": "v", "json": "j", "processors": [{"jar": "a:b:c", "jar": "d:e:f"}]})",
           "duplicate field `jar` at line 1 column 67"},
          {R"({"version": "v", "json": "j", "processors": [{"jar": "a:b:c", "sides": null}]})", "",
           [](const P& p) { EXPECT_TRUE(p.processors.at(0).runs_on_client()); }},
          {R"({"version": "v", "json": "j", "processors": [{"jar": "a:b:c", "sides": ["CLIENT", "server"]}]})",
           "", [](const P& p) { EXPECT_FALSE(p.processors.at(0).runs_on_client()); }},
          {R"({"version": 5, "json": "j"})",
           "invalid type: integer `5`, expected a string at line 1 column 13"},
          {R"({"version": "v", "json": "j", "libraries": [{"name": "a:b:c", "downloads": {}}, {"name": "d:e:f", "downloads": {"artifact": null}}, {"name": "g:h:i", "url": null}]})",
           "",
           [](const P& p) {
             // An empty `downloads`, a null `artifact` and no `downloads` at all must look the
             // same to callers: a null pointer.
             for (const ForgeLibrary& library : p.libraries) EXPECT_EQ(library.artifact(), nullptr);
             EXPECT_FALSE(p.libraries.at(2).url);
           }},
          {R"({"spec": 1, "version": "v", "json": "j", "libraries": [{"name": "a:b:c", "sha1": [1], "downloads": {"artifact": {"url": "u", "size": "big", "sha1": 7}}}]})",
           "",
           [](const P& p) {
             // Fields the record does not know, such as `spec` or the library's own `sha1`, are
             // skipped whatever their type. The artifact's `sha1` is more lenient than its `url`:
             // the number 7 leaves it unset, while a missing `url` fails the whole document.
             ASSERT_NE(p.libraries.at(0).artifact(), nullptr);
             EXPECT_EQ(p.libraries.at(0).artifact()->url, "u");
             EXPECT_FALSE(p.libraries.at(0).artifact()->sha1);
           }},
          {R"({"version": "v", "json": "j"} x)", "trailing characters at line 1 column 31"},
          {"\xEF\xBB\xBF{\"version\": \"v\", \"json\": \"j\"}", "expected value at line 1 column 1"},
          {R"([{"version": "v", "json": "j"}])",
           "invalid type: sequence, expected struct ModernInstallProfile at line 1 column 0"},
      },
      parse_modern_install_profile);
}

TEST(ModernProfile, NestingBeyond127LevelsFails) {
  // The outer object is one level and the 127 brackets add as many again, 128 in all. They sit
  // under a key the record does not use, so skipped values count towards the depth as well.
  const std::string deep =
      R"({"version": "v", "json": "j", "x": )" + std::string(127, '[') + std::string(127, ']') + "}";
  auto read = parse_modern_install_profile(deep);
  ASSERT_FALSE(read);
  // Only the message is compared, which leaves the position free.
  EXPECT_EQ(read.error().message, "recursion limit exceeded");
}

// Checks first what an argument entry may be, then the rest of the document. An entry is either a
// string or an object with both `rules` and `value`, and anything else gives one common message.
TEST(VersionJson, Rules) {
  using V = RuntimeVersionJson;
  const char* entry_error = "data did not match any variant of untagged enum ArgumentEntry";
  // Puts the item into an otherwise valid document, so the item alone can be the cause of the
  // failure.
  auto fails_with_entry_error = [&](const char* item) {
    return std::string(R"({"mainClass": "m", "arguments": {"jvm": [)") + item + "]}}";
  };
  // Owned strings, since every document is put together at run time and is still needed in the
  // loop after this one.
  std::vector<std::string> entry_documents;
  for (const char* item : {"42", "true", "null", R"(["a", "b"])", R"({"value": "x"})", R"({"rules": []})",
                           R"({"rules": [], "value": [1]})", R"({"rules": [{"os": {}}], "value": "x"})",
                           R"({"rules": [], "rules": [], "value": "x"})"})
    entry_documents.push_back(fails_with_entry_error(item));
  // These do not go through run_cases() because the position depends on the item. The message is
  // compared exactly, and for the position it is enough that there is one.
  for (const std::string& document : entry_documents) {
    auto read = parse_runtime_version_json(document);
    ASSERT_FALSE(read) << document;
    EXPECT_EQ(read.error().message, entry_error) << document;
    ASSERT_TRUE(read.error().position) << document;
  }

  run_cases<V>(
      {
          {R"({"mainClass": "m"})", "",
           [](const V& v) {
             // `mainClass` is the only field the document must have; the rest start out empty or
             // unset.
             EXPECT_EQ(v.main_class, "m");
             EXPECT_TRUE(v.libraries.empty());
             EXPECT_TRUE(v.arguments.game.empty());
             EXPECT_TRUE(v.arguments.jvm.empty());
             EXPECT_FALSE(v.minecraft_arguments);
           }},
          {R"({"mainClass": "m", "arguments": {}, "minecraftArguments": null})", "",
           [](const V& v) { EXPECT_FALSE(v.minecraft_arguments); }},
          {R"({"mainClass": "m", "arguments": null})",
           "invalid type: null, expected struct ModernArguments at line 1 column 36"},
          {R"({"mainClass": "m", "arguments": {"jvm": null}})",
           "invalid type: null, expected a sequence at line 1 column 44"},
          {R"({"arguments": {}})", "missing field `mainClass` at line 1 column 17"},
          {R"({"mainClass": "m", "mainClass": "n"})", "duplicate field `mainClass` at line 1 column 30"},
          {R"({"mainClass": "m", "arguments": {"game": ["--a", {"rules": [], "value": "x"},
              {"rules": [{"action": "allow", "os": null, "extra": 1}], "value": ["p", "q", "r"], "note": 0},
              {"rules": [{"action": "allow", "os": {"name": "linux", "arch": null, "version": "x"}}], "value": []}]}})",
           "",
           [](const V& v) {
             // The count comes first because the lines below index up to 3. A std::get for the
             // wrong alternative throws, which fails the test as well, so each access also checks
             // the kind of entry.
             ASSERT_EQ(v.arguments.game.size(), 4u);
             EXPECT_EQ(std::get<std::string>(v.arguments.game[0]), "--a");
             // An empty rule list is kept as it is: the entry stays conditional and does not turn
             // into a plain string.
             const auto& empty_rules = std::get<ConditionalArgument>(v.arguments.game[1]);
             EXPECT_TRUE(empty_rules.rules.empty());
             EXPECT_EQ(std::get<std::string>(empty_rules.value), "x");
             const auto& three = std::get<ConditionalArgument>(v.arguments.game[2]);
             // A null `os` reads as no system condition, and the unknown `extra` and `note` beside
             // it do no harm.
             EXPECT_FALSE(three.rules.at(0).os);
             // A list stays a list with its order kept. The parentheses around the expected vector
             // keep its commas from splitting the macro's arguments.
             EXPECT_EQ(std::get<std::vector<std::string>>(three.value),
                       (std::vector<std::string>{"p", "q", "r"}));
             const auto& none = std::get<ConditionalArgument>(v.arguments.game[3]);
             EXPECT_EQ(none.rules.at(0).os->name, "linux");
             EXPECT_FALSE(none.rules.at(0).os->arch);
             // An empty list is still the list alternative with nothing in it, not an empty
             // string.
             EXPECT_TRUE(std::get<std::vector<std::string>>(none.value).empty());
           }},
      },
      parse_runtime_version_json);
}

// The legacy record tells null from absent field by field: null is accepted for a library's
// optional fields but refused for `libraries`, `minecraftArguments` and `exclude`, although all
// three may be left out.
TEST(LegacyProfile, Rules) {
  using P = LegacyInstallProfile;
  // The text before the library is 116 characters long, which explains the columns below. The
  // repeated `name` ends 24 characters into its library, and 116 + 24 gives column 140.
  auto with_library = [](const std::string& library) {
    return R"({"install": {"minecraft": "1.7.10", "filePath": "u.jar", "path": "a:b:c"}, "versionInfo": {"id": "i", "libraries": [)" +
           library + "]}}";
  };
  // Kept in a named array because the cases hold only c_str() pointers into it; temporaries would
  // be gone before the parser ran. The index used in a case is the position in this list, so a new
  // entry belongs at the end.
  const std::string documents[] = {
      with_library(
          R"({"name": "a:b:c", "url": null, "rules": null, "clientreq": null, "natives": null, "extract": null})"),
      with_library(R"({"name": "a:b:c", "clientreq": "false"})"),
      with_library(R"({"name": "a:b:c", "natives": {}, "extract": {}})"),
      with_library(R"({"name": "a:b:c", "name": "d:e:f"})"),
      with_library(R"({"name": "a:b:c", "natives": {"windows": "w1", "windows": "w2", "linux": "l"}})"),
      with_library(R"({"name": "a:b:c", "natives": 3})"),
      with_library(R"({"name": "a:b:c", "natives": {"windows": {}}})"),
      with_library(R"({"name": "a:b:c", "extract": {"exclude": null}})"),
      with_library(
          R"({"name": "a:b:c", "clientreq": false, "rules": [], "serverreq": true, "checksums": ["x"]})"),
  };
  run_cases<P>(
      {
          {R"({"install": {"minecraft": "", "filePath": "f", "path": "a:b:c"}, "versionInfo": {"id": ""}})",
           "",
           [](const P& p) {
             // Required means present, not filled: an empty game version is read without
             // complaint.
             EXPECT_EQ(p.install.minecraft, "");
             EXPECT_TRUE(p.version_info.libraries.empty());
             // A missing argument string becomes "" here, whereas the version JSON record leaves
             // its own unset.
             EXPECT_EQ(p.version_info.minecraft_arguments, "");
           }},
          {R"({"install": {"minecraft": "m", "filePath": "f", "path": "p"}, "versionInfo": {"id": "i", "minecraftArguments": null}})",
           "invalid type: null, expected a string at line 1 column 115"},
          {R"({"install": {"minecraft": "m", "filePath": "f", "path": "p"}, "versionInfo": {"id": "i", "libraries": null}})",
           "invalid type: null, expected a sequence at line 1 column 106"},
          {R"({"install": {"minecraft": "m", "path": "p"}, "versionInfo": {"id": "i"}})",
           "missing field `filePath` at line 1 column 43"},
          {R"({"install": [], "versionInfo": {"id": "i"}})",
           "invalid type: sequence, expected struct LegacyInstallSection at line 1 column 12"},
          {documents[0].c_str(), "",
           [](const P& p) {
             const LegacyLibrary& l = p.version_info.libraries.at(0);
             // One test covers five null fields; any of them read as a value would make the
             // condition true.
             EXPECT_FALSE(l.url || l.rules || l.clientreq || l.natives || l.extract);
             EXPECT_TRUE(l.for_client());
           }},
          {documents[1].c_str(), "invalid type: string \"false\", expected a boolean at line 1 column 154"},
          {documents[2].c_str(), "",
           [](const P& p) {
             // Empty objects differ from null: `natives` and `extract` are set and merely hold
             // nothing.
             const LegacyLibrary& l = p.version_info.libraries.at(0);
             ASSERT_TRUE(l.natives);
             EXPECT_TRUE(l.natives->empty());
             ASSERT_TRUE(l.extract);
             EXPECT_TRUE(l.extract->exclude.empty());
           }},
          {documents[3].c_str(), "duplicate field `name` at line 1 column 140"},
          {documents[4].c_str(), "",
           [](const P& p) { EXPECT_EQ(p.version_info.libraries.at(0).natives->at("windows"), "w2"); }},
          {documents[5].c_str(), "invalid type: integer `3`, expected a map at line 1 column 146"},
          {documents[6].c_str(), "invalid type: map, expected a string at line 1 column 157"},
          {documents[7].c_str(), "invalid type: null, expected a sequence at line 1 column 161"},
          {documents[8].c_str(), "",
           [](const P& p) { EXPECT_FALSE(p.version_info.libraries.at(0).for_client()); }},
      },
      parse_legacy_install_profile);
}

// Which legacy libraries a client install takes; rules are judged for the host
// the launcher runs on, not for the system the installer was written for.
TEST(LegacyProfile, ClientLibrariesFollowClientreqAndTheHostsRules) {
  using versions::OsRule;
  using versions::Rule;
  // The table is built around the running system, so the expected results hold on any host. On
  // Linux `other` is "windows"; on Windows it becomes "osx", since it must differ from the host.
  const std::string host = versions::host_target().os_name;
  const std::string other = host == "windows" ? "osx" : "windows";
  // An unset `rules` and an empty list are different inputs with different results, so the field
  // is an optional around the vector.
  struct Choice {
    std::optional<bool> clientreq;
    std::optional<std::vector<Rule>> rules;
    bool taken;
  };
  // Without rules a library is taken, with an empty list it is not: once a list exists, something
  // in it has to allow the host. A later matching rule overrides an earlier one, so allow for all
  // followed by disallow for the host gives false. A false `clientreq` wins even over a rule that
  // allows everything.
  const Choice choices[] = {
      {std::nullopt, std::nullopt, true},
      {true, std::nullopt, true},
      {false, std::nullopt, false},
      {std::nullopt, std::vector<Rule>{}, false},
      {std::nullopt, std::vector<Rule>{{"allow", OsRule{other, std::nullopt}}}, false},
      {std::nullopt, std::vector<Rule>{{"allow", OsRule{host, std::nullopt}}}, true},
      {std::nullopt, std::vector<Rule>{{"allow", std::nullopt}, {"disallow", OsRule{host, std::nullopt}}},
       false},
      {false, std::vector<Rule>{{"allow", std::nullopt}}, false},
  };
  for (std::size_t i = 0; i < std::size(choices); ++i) {
    // A new library each round, so nothing set for one case carries over to the next.
    LegacyLibrary library;
    library.name = "a:b:c";
    library.clientreq = choices[i].clientreq;
    library.rules = choices[i].rules;
    EXPECT_EQ(library.for_client(), choices[i].taken) << "case " << i;
  }
}

}  // namespace
}  // namespace velmora::forge_install
