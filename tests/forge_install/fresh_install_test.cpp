// A fresh Forge 1.20.1 install from the real install profile and version JSON,
// one stand-in step in place of the real tools, every library on a loopback
// Maven.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <random>
#include <set>

#include "forge_install/driver.h"
#include "loaders/maven.h"
#include "platform/crypto/digest.h"
#include "platform/fs/files.h"
#include "support/fake_server.h"
#include "support/forge_installer.h"
#include "support/process_memory.h"
#include "support/progress_recorder.h"
#include "support/rendezvous.h"
#include "support/temp_dir.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;
using Texts = std::vector<std::string>;

const std::string installer_path = "/forge" + std::string(test::forge_1_20_1_installer_path);
const std::string library_jar = test::build_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}});

test::Reply jar(std::string body) { return test::Reply{200, std::move(body), "application/java-archive"}; }

// Every library of both documents fetched from `maven` as `library_jar`: the
// paths it serves, each once.
std::vector<std::string> serve_libraries(test::ForgeDocuments& documents, const std::string& maven) {
  std::vector<std::string> paths;
  const auto small_jar = [](const std::string&, std::uint64_t) { return library_jar; };
  for (nlohmann::json* libraries : {&documents.profile["libraries"], &documents.version["libraries"]})
    for (test::ServedLibrary& served : test::point_libraries_at(*libraries, maven, small_jar))
      if (std::find(paths.begin(), paths.end(), served.path) == paths.end()) paths.push_back(served.path);
  return paths;
}

// The installer of the documents, with the fake processor as the one client
// step; that jar is also a profile library with an address, which the
// installer's own copy must win over.
struct ForgeShape {
  test::ForgeDocuments documents = test::forge_1_20_1_documents();
  std::vector<std::string> paths;  // of every library the Maven serves

  explicit ForgeShape(const std::string& maven) {
    documents.profile["processors"] =
        nlohmann::json::array({{{"sides", {"client"}},
                                {"jar", test::fake_processor_coordinate},
                                {"classpath", {documents.profile["libraries"][0]["name"]}},
                                {"args", {"--output", "{PATCHED}", "patched"}}}});
    paths = serve_libraries(documents, maven);
    documents.profile["libraries"].push_back(
        {{"name", test::fake_processor_coordinate},
         {"downloads", {{"artifact", {{"url", maven + "velmora/fake-processor/1/fake-processor-1.jar"}}}}}});
  }
  std::string installer(std::vector<test::ZipEntry> more = {}) const {
    return test::modern_installer(documents.profile.dump(), documents.version.dump(), std::move(more));
  }
};

ForgeLikeRequest request_in(const stdfs::path& game, progress::Window window) {
  ForgeLikeRequest request;
  request.game_dir = game;
  request.game_version = "1.20.1";
  request.loader = "forge";
  request.loader_version = "47.2.0";
  request.java = VELMORA_JAVA;
  request.natives_dir = game / "versions" / "1.20.1" / "natives";
  request.window = std::move(window);
  return request;
}

// Every regular file under `folder`.
std::set<stdfs::path> files_under(const stdfs::path& folder) {
  std::set<stdfs::path> files;
  std::error_code ignored;
  for (const auto& entry : stdfs::recursive_directory_iterator(folder, ignored))
    if (entry.is_regular_file()) files.insert(entry.path());
  return files;
}

class FreshForgeInstall : public testing::Test {
 protected:
  FreshForgeInstall() {
    services_.forge_maven = server_.url() + "/forge";
    server_.get(installer_path, jar(shape_.installer()));
  }
  auto install() { return ensure_forge_like_installed(services_, request_in(dir_.path(), recorder_)); }
  stdfs::path lib(std::string_view relative) const { return dir_ / "libraries" / relative; }

  test::FakeServer server_;
  test::TempDir dir_;
  services::Services services_ = services::Services::defaults();
  ForgeShape shape_{server_.url() + "/maven/"};
  std::shared_ptr<test::ProgressRecorder> recorder_ = std::make_shared<test::ProgressRecorder>();
};

TEST_F(FreshForgeInstall, LibrariesAreFetchedTogetherAndTheInstallersCopyComesFirst) {
  test::Rendezvous rendezvous(8, jar(library_jar));
  for (const std::string& path : shape_.paths)
    server_.on("GET", "/maven/" + path, [&](const test::RecordedRequest&) { return rendezvous.answer(); });
  auto info = install();
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_GE(rendezvous.most(), 8u);
  EXPECT_EQ(
      recorder_->texts(),
      (Texts{"Téléchargement de l'installeur forge 47.2.0...", "Téléchargement des libraries du modloader...",
             "Préparation des données d'installation...", "Étape d'installation du modloader 1/1...",
             "Finalisation de l'installation...", "Modloader installé."}));
  for (const std::string& path : shape_.paths) EXPECT_EQ(test::read_text(lib(path)), library_jar) << path;
  EXPECT_EQ(test::read_text(lib("velmora/fake-processor/1/fake-processor-1.jar")),
            test::read_text(VELMORA_FAKE_PROCESSOR_JAR));
  std::size_t library_requests = 0;
  for (const auto& request : server_.requests()) {
    EXPECT_NE(request.path, "/maven/velmora/fake-processor/1/fake-processor-1.jar");
    library_requests += request.path.starts_with("/maven/");
  }
  EXPECT_EQ(library_requests, shape_.paths.size());  // a library both documents list is fetched once
  EXPECT_EQ(info->extra_classpath.size(), shape_.documents.version["libraries"].size());
  EXPECT_TRUE(stdfs::exists(dir_ / "forge_cache" / "forge-1.20.1-47.2.0" / "state.json"));
}

TEST_F(FreshForgeInstall, ABodyThatIsNotTheDocumentsIsRefusedAndNothingIsKept) {
  server_.serve_folder("/maven/", (dir_ / "served").string());
  for (const std::string& path : shape_.paths) test::write_text(dir_ / "served" / path, library_jar);
  const std::size_t broken = 10;  // a library of the install profile
  nlohmann::json& artifact = shape_.documents.profile["libraries"][broken]["downloads"]["artifact"];
  const std::string path = artifact["path"], url = artifact["url"];
  const std::string same_size(library_jar.size(), 'x');
  const std::string size = std::to_string(library_jar.size());
  struct Case {
    const char* what;
    std::string served;
    bool with_sha1;
    std::string text;  // the start of the error text
  };
  const Case cases[] = {
      {"another SHA-1", same_size, true,
       "erreur réseau: empreinte SHA-1 inattendue pour " + url + " (attendue " +
           crypto::sha1_hex(library_jar) + ", reçue " + crypto::sha1_hex(same_size) + ")"},
      {"longer, no SHA-1", library_jar + "more", false,
       "erreur réseau: taille inattendue pour " + url + " (attendue " + size + " octets, reçue "},
      {"shorter, no SHA-1", library_jar.substr(1), false,
       "erreur réseau: taille inattendue pour " + url + " (attendue " + size + " octets, reçue "},
  };
  for (const Case& c : cases) {
    stdfs::remove_all(dir_ / "libraries");
    stdfs::remove_all(dir_ / "forge_cache");
    if (!c.with_sha1) artifact.erase("sha1");
    server_.get(installer_path, jar(shape_.installer()));
    server_.get("/maven/" + path, jar(c.served));
    auto failed = install();
    ASSERT_FALSE(failed) << c.what;
    EXPECT_TRUE(failed.error().text().starts_with(c.text)) << c.what << ": " << failed.error().text();
    EXPECT_FALSE(stdfs::exists(lib(path))) << c.what;
    EXPECT_TRUE(files_under(lib(path).parent_path()).empty()) << c.what;  // no temporary either
    for (const stdfs::path& file : files_under(dir_ / "libraries"))
      EXPECT_FALSE(fs::is_temporary_sibling_name(file.filename().string())) << c.what << ": " << file;
    EXPECT_FALSE(stdfs::exists(dir_ / "forge_cache" / "forge-1.20.1-47.2.0" / "state.json")) << c.what;
  }
}

// A finished install whose files have gone (the patched client jar the step
// writes, a library of the loader's version JSON) is installed again, as a
// first install is, and its file is back; whole again, it is only read.
TEST_F(FreshForgeInstall, AFinishedInstallWhoseFilesHaveGoneIsInstalledAgain) {
  server_.serve_folder("/maven/", (dir_ / "served").string());
  for (const std::string& path : shape_.paths) test::write_text(dir_ / "served" / path, library_jar);
  ASSERT_TRUE(install());
  const Texts installing{
      "Téléchargement des libraries du modloader...", "Préparation des données d'installation...",
      "Étape d'installation du modloader 1/1...", "Finalisation de l'installation...", "Modloader installé."};
  const struct {
    const char* what;
    std::string file;  // below "libraries"
    std::string content;
  } gone[] = {
      {"the patched client jar", "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar",
       "patched"},
      {"a library of the version JSON",
       "net/minecraftforge/fmlloader/1.20.1-47.2.0/fmlloader-1.20.1-47.2.0.jar", library_jar},
  };
  for (const auto& c : gone) {
    ASSERT_TRUE(stdfs::remove(lib(c.file))) << c.what;
    recorder_->clear();
    auto again = install();
    ASSERT_TRUE(again) << c.what << ": " << again.error().text();
    EXPECT_EQ(recorder_->texts(), installing) << c.what;
    EXPECT_EQ(test::read_text(lib(c.file)), c.content) << c.what;
    EXPECT_TRUE(stdfs::exists(dir_ / "forge_cache" / "forge-1.20.1-47.2.0" / "state.json")) << c.what;
  }

  recorder_->clear();
  server_.clear_requests();
  auto whole = install();
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(recorder_->texts(), Texts{"Modloader déjà installé."});
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(whole->extra_classpath.size(), shape_.documents.version["libraries"].size());
}

// Steps that all end well but leave the patched client jar unwritten make
// no install: the error names the file, the logs stay, no record is
// written; once a step writes it, the install is done.
TEST_F(FreshForgeInstall, StepsThatLeaveANeededFileUnwrittenFailTheInstall) {
  server_.serve_folder("/maven/", (dir_ / "served").string());
  for (const std::string& path : shape_.paths) test::write_text(dir_ / "served" / path, library_jar);
  const stdfs::path work = dir_ / "forge_cache" / "forge-1.20.1-47.2.0";
  nlohmann::json& args = shape_.documents.profile["processors"][0]["args"];
  const nlohmann::json writes_patched = args;
  args = {"--stdout", "nothing written"};
  server_.get(installer_path, jar(shape_.installer()));
  auto failed = install();
  ASSERT_FALSE(failed);
  const stdfs::path patched = lib("net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar");
  EXPECT_EQ(failed.error().text(), "installation du modloader incomplète: " + patched.string() +
                                       " manque — voir les logs dans forge_cache/");
  EXPECT_EQ(recorder_->texts().back(), "Étape d'installation du modloader 1/1...");
  EXPECT_EQ(test::read_text(work / "processors" / "processor-0.log"), "nothing written\n--- stderr ---\n");
  EXPECT_FALSE(stdfs::exists(work / "state.json"));

  args = writes_patched;
  test::write_text(work / "installer.jar", shape_.installer());
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(test::read_text(patched), "patched");
  EXPECT_TRUE(stdfs::exists(work / "state.json"));
}

// A step may name in its arguments a file no step writes (an artifact the
// profile neither lists nor declares as an output): the install is done all
// the same, and later launches run no step.
TEST_F(FreshForgeInstall, AFileAStepOnlyNamesSendsNoLaterLaunchIntoAnInstall) {
  server_.serve_folder("/maven/", (dir_ / "served").string());
  for (const std::string& path : shape_.paths) test::write_text(dir_ / "served" / path, library_jar);
  const stdfs::path record = dir_ / "record.txt";
  for (const char* arg : {"--record", record.c_str(), "--input", "[velmora.test:never-written:1]"})
    shape_.documents.profile["processors"][0]["args"].push_back(arg);
  server_.get(installer_path, jar(shape_.installer()));
  auto first = install();
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(stdfs::exists(record));
  EXPECT_FALSE(stdfs::exists(lib("velmora/test/never-written/1/never-written-1.jar")));
  for (const char* launch : {"second", "third"}) {
    stdfs::remove(record);
    recorder_->clear();
    auto again = install();
    ASSERT_TRUE(again) << launch << ": " << again.error().text();
    EXPECT_EQ(recorder_->texts(), Texts{"Modloader déjà installé."}) << launch;
    EXPECT_FALSE(stdfs::exists(record)) << launch;
  }
}

// A real profile's client steps that leave what the launch needs: the jar
// splitter (the slim and extra jars, declared with their SHA-1) and the
// binary patcher (the patched client jar, an output declared with its SHA-1
// in older profiles).
// Each is a stand-in under its own coordinate (the fake processor is the
// installer's copy of that jar) that writes the files its real step
// declares, "sound {KEY}" or, for the step made wrong, "wrong {KEY}"; the
// profile's "_SHA" values are the SHA-1 of the sound bytes. The other steps
// are left out.
struct RealSteps {
  const char* name;  // of the documents
  const char* game_version;
  const char* loader_version;
  const char* wrong;  // the step that writes other bytes
};

void PrintTo(const RealSteps& c, std::ostream* out) { *out << c.name; }

// "{MC_SLIM}" -> "MC_SLIM".
std::string key_of(const std::string& reference) { return reference.substr(1, reference.size() - 2); }

// One stand-in step: its place in the profile, its jar and the data keys of
// the files it writes.
struct StandIn {
  std::size_t position;
  std::string jar;
  Texts keys;
};

class RealClientSteps : public testing::TestWithParam<RealSteps> {
 protected:
  RealClientSteps() {
    services_.forge_maven = server_.url() + "/forge";
    server_.serve_folder("/maven/", (dir_ / "served").string());
    for (const std::string& path : serve_libraries(documents_, server_.url() + "/maven/"))
      test::write_text(dir_ / "served" / path, library_jar);
  }

  // The installer whose step `wrong` (none: no step) writes other bytes, and
  // its stand-ins.
  std::pair<std::string, std::vector<StandIn>> installer(std::string_view wrong) {
    test::ForgeDocuments documents = documents_;
    nlohmann::json steps = nlohmann::json::array();
    std::vector<test::ZipEntry> jars;
    std::vector<StandIn> stand_ins;
    for (nlohmann::json& step : documents.profile["processors"]) {
      const std::string jar = step["jar"];
      const bool client = !step.contains("sides") || std::find(step["sides"].begin(), step["sides"].end(),
                                                               "client") != step["sides"].end();
      if (!client || (!jar.starts_with("net.minecraftforge:jarsplitter:") &&
                      !jar.starts_with("net.minecraftforge:binarypatcher:")))
        continue;
      Texts keys;
      const nlohmann::json outputs = step.value("outputs", nlohmann::json::object());
      for (const auto& [file, sha1] : outputs.items()) {
        keys.push_back(key_of(file));
        documents.profile["data"][key_of(sha1.get<std::string>())]["client"] =
            "'" + crypto::sha1_hex("sound " + key_of(file)) + "'";
      }
      if (keys.empty()) keys.push_back("PATCHED");
      step["args"] = nlohmann::json::array();
      for (const std::string& key : keys)
        for (const std::string& arg :
             Texts{"--output", "{" + key + "}", (jar == wrong ? "wrong " : "sound ") + key})
          step["args"].push_back(arg);
      stand_ins.push_back({steps.size(), jar, keys});
      steps.push_back(step);
      jars.push_back(
          {"maven/" + loaders::maven_path(jar).value(), test::read_text(VELMORA_FAKE_PROCESSOR_JAR)});
    }
    documents.profile["processors"] = steps;
    return {test::modern_installer(documents.profile.dump(), documents.version.dump(), std::move(jars)),
            stand_ins};
  }
  // Where the data value `key` places its file.
  stdfs::path file_of(const std::string& key) const {
    const std::string reference = documents_.profile["data"][key]["client"];
    return dir_ / "libraries" / loaders::maven_path(key_of(reference)).value();
  }
  stdfs::path work() const {
    return dir_ / "forge_cache" /
           ("forge-" + std::string(GetParam().game_version) + "-" + GetParam().loader_version);
  }
  auto install() {
    ForgeLikeRequest request = request_in(dir_.path(), nullptr);
    request.game_version = GetParam().game_version;
    request.loader_version = GetParam().loader_version;
    return ensure_forge_like_installed(services_, request);
  }
  std::string installer_path() const {
    const std::string version = std::string(GetParam().game_version) + "-" + GetParam().loader_version;
    return "/forge/net/minecraftforge/forge/" + version + "/forge-" + version + "-installer.jar";
  }

  test::FakeServer server_;
  test::TempDir dir_;
  services::Services services_ = services::Services::defaults();
  test::ForgeDocuments documents_ = test::forge_documents(GetParam().name);
};

// A step that ends well having written other bytes fails the install: the
// wrong files go, its log stays, no record is written; the next run, with a
// sound step, installs.
TEST_P(RealClientSteps, AStepThatWritesOtherBytesFailsTheInstallUntilOneWritesTheRightOnes) {
  const std::string wrong = GetParam().wrong;
  const auto [wrong_installer, stand_ins] = installer(wrong);
  ASSERT_EQ(stand_ins.size(), 2u);
  const auto made_wrong =
      std::find_if(stand_ins.begin(), stand_ins.end(), [&](const StandIn& s) { return s.jar == wrong; });
  ASSERT_NE(made_wrong, stand_ins.end());
  const Texts& keys = made_wrong->keys;
  server_.get(installer_path(), jar(wrong_installer));
  auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "l'étape d'installation \"" + wrong + "\" a écrit " + file_of(keys.front()).string() +
                " avec une empreinte SHA-1 inattendue (attendue " +
                crypto::sha1_hex("sound " + keys.front()) + ", reçue " +
                crypto::sha1_hex("wrong " + keys.front()) + ") — voir les logs dans forge_cache/");
  for (const std::string& key : keys) EXPECT_FALSE(stdfs::exists(file_of(key))) << key;
  EXPECT_TRUE(
      stdfs::exists(work() / "processors" / ("processor-" + std::to_string(made_wrong->position) + ".log")));
  EXPECT_FALSE(stdfs::exists(work() / "state.json"));

  test::write_text(work() / "installer.jar", installer("").first);
  auto sound = install();
  ASSERT_TRUE(sound) << sound.error().text();
  for (const StandIn& stand_in : stand_ins)
    for (const std::string& key : stand_in.keys)
      EXPECT_EQ(test::read_text(file_of(key)), "sound " + key) << key;
  EXPECT_TRUE(stdfs::exists(work() / "state.json"));
}

INSTANTIATE_TEST_SUITE_P(Profiles, RealClientSteps,
                         testing::Values(RealSteps{"1.20.1-47.2.0", "1.20.1", "47.2.0",
                                                   "net.minecraftforge:jarsplitter:1.1.4"},
                                         RealSteps{"1.16.5-36.2.39", "1.16.5", "36.2.39",
                                                   "net.minecraftforge:binarypatcher:1.0.12"}),
                         [](const auto& info) {
                           std::string name = "Forge_" + std::string(info.param.name);
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return c == '.' || c == '-'; }, '_');
                           return name;
                         });

// The Maven in a child process of its own, forked before this one starts any
// thread, so that the peak memory of this process is the install's alone.
class MavenProcess {
 public:
  explicit MavenProcess(const stdfs::path& root) {
    int ports[2], stop[2];
    if (::pipe(ports) != 0 || ::pipe(stop) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ports[0]);
      ::close(stop[1]);
      {
        test::FakeServer server;
        server.serve_folder("/", root.string());
        const int port = server.port();
        (void)!::write(ports[1], &port, sizeof port);
        char ignored;
        while (::read(stop[0], &ignored, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(ports[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    if (::read(ports[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(ports[0]);
  }
  ~MavenProcess() {
    if (stop_ >= 0) ::close(stop_);  // the child ends on end of file
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  int port_ = 0;
};

// Peak resident memory of this process so far, in bytes.
std::uint64_t peak_memory() { return test::status_kb("VmHWM:") * 1024; }

// An install whose peak memory is measured: the Maven serving the installer's
// shape runs in a child process, forked before the install starts a thread.
struct MeasuredInstall {
  test::TempDir dir;
  stdfs::path served = dir / "served";
  MavenProcess maven{served};
  ForgeShape shape{maven.url() + "/maven/"};

  auto install() {
    services::Services services = services::Services::defaults();
    services.forge_maven = maven.url() + "/forge";
    return ensure_forge_like_installed(services, request_in(dir / "game", nullptr));
  }
};

// Where the big library comes from: the loopback Maven, or the installer's
// own copy (its "maven/" entry, deflated: the installer stays small).
enum class BigSource { maven, installer };

class FreshForgeInstallMemory : public testing::TestWithParam<BigSource> {};

TEST_P(FreshForgeInstallMemory, AFortyMegabyteLibraryIsNeverHeldWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own bookkeeping holds freed memory";
#endif
  MeasuredInstall run;
  ASSERT_NE(run.maven.port(), 0);
  auto& [dir, served, maven, shape] = run;
  for (const std::string& path : shape.paths) test::write_text(served / "maven" / path, library_jar);

  nlohmann::json& artifact = shape.documents.profile["libraries"][0]["downloads"]["artifact"];
  const std::string big_path = artifact["path"];
  const stdfs::path big = served / "maven" / big_path;
  constexpr std::uint64_t big_size = 40u * 1024 * 1024;
  std::vector<test::ZipEntry> own_copies;
  if (GetParam() == BigSource::maven) {
    // Written in pieces: this process never holds it either.
    std::ofstream out(big, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(40);
    std::string piece(1 << 20, '\0');
    for (std::uint64_t written = 0; written < big_size; written += piece.size()) {
      for (char& byte : piece) byte = static_cast<char>(random());
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    out.close();
    artifact["sha1"] = crypto::file_sha1_hex(big).value_or("");
    artifact["size"] = big_size;
  } else {
    stdfs::remove(big);  // only the installer has it
    own_copies.push_back({"maven/" + big_path, "", 8, big_size});
  }
  test::write_text(served / stdfs::path(installer_path).relative_path(),
                   shape.installer(std::move(own_copies)));

  const std::uint64_t before = peak_memory();
  auto info = run.install();
  const std::uint64_t after = peak_memory();
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(stdfs::file_size(dir / "game" / "libraries" / big_path), big_size);
  EXPECT_LT(after, 64u * 1024 * 1024) << "peak before the install: " << before;
  EXPECT_LT(after - before, big_size / 2) << "peak before the install: " << before;
}

// An installer of about 1 MB whose install profile honestly unpacks to 1 GiB
// of white space: refused before it is read, so the install never holds it.
TEST(FreshForgeInstallMemoryOfDocuments, AGigabyteInstallProfileIsRefusedInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own bookkeeping holds freed memory";
#endif
  MeasuredInstall run;
  ASSERT_NE(run.maven.port(), 0);
  test::write_zip(run.served / stdfs::path(installer_path).relative_path(),
                  {{"install_profile.json", run.shape.documents.profile.dump(), 8, std::uint64_t{1} << 30},
                   {"version.json", run.shape.documents.version.dump()}});
  auto info = run.install();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().text(),
            "erreur de parsing: archive illisible: entrée \"install_profile.json\" trop volumineuse (plus de "
            "16777216 octets)");
  EXPECT_LT(peak_memory(), 64u * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Sources, FreshForgeInstallMemory,
                         testing::Values(BigSource::maven, BigSource::installer), [](const auto& info) {
                           return info.param == BigSource::maven ? "Maven" : "InstallersCopy";
                         });

}  // namespace
}  // namespace velmora::forge_install
