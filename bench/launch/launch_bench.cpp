// How much the launcher adds before the game speaks.
//
// With everything installed, measures the time from `launch_game` to the first
// line the game writes, and the time from starting the same JVM directly with
// the same arguments to its first line, and prints their ratio. The launch
// still fetches its three documents (manifest, version, asset index) from a
// loopback mirror and probes the Java runtimes, as every launch does.
//
// The loader case: a Forge modpack of the same game version, its loader
// installed by a first launch, launched again against the vanilla launch (goal:
// a ratio of at most 1.1). Its installer is shaped like the real Forge 1.20.1
// one: the real install profile and version JSON (their libraries served by
// the mirror, as small jars), about 6 MB and 600 entries; the version JSON
// starts the fake loader and keeps only its "-D" JVM options, as the fake game
// has no modules. The loader's own step of such a launch is also timed alone.
// Then a fresh install of that loader (installer and libraries, about 20 MB,
// from the mirror) beside the same install whose libraries are first fetched
// one at a time, held whole, as the previous main did.
//
//   launch_bench [ROUNDS]      (default 5)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "forge_install/driver.h"
#include "launch/command_line.h"
#include "launch/game_log.h"
#include "launch/launch_game.h"
#include "mirror.h"
#include "platform/fs/files.h"
#include "platform/http/client.h"
#include "platform/process/child.h"
#include "support/forge_installer.h"
#include "support/modpack_state.h"
#include "support/zip_builder.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;
namespace stdfs = std::filesystem;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The launch, timed until the game's log holds its first line.
double time_launch(app::AppState& state, const stdfs::path& log,
                   std::optional<std::string> modpack = std::nullopt) {
  std::error_code ignored;
  stdfs::remove(log, ignored);
  std::atomic<bool> seen{false};
  double first_line = -1;
  const Clock::time_point start = Clock::now();
  std::thread watcher([&] {
    while (!seen) {
      if (test::read_text(log).find('\n') != std::string::npos) {
        first_line = ms_since(start);
        seen = true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  auto launched = launch::launch_game(state, nullptr, {"p-1", "1.20.1", std::move(modpack)});
  if (!launched) std::fprintf(stderr, "launch failed: %s\n", launched.error().text().c_str());
  const auto give_up = Clock::now() + std::chrono::seconds(30);
  while (!seen && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  seen = true;
  watcher.join();
  return first_line;
}

// The same JVM and arguments started directly, timed until its first line.
double time_direct(const launch::LaunchParams& params) {
  std::vector<std::string> argv{params.java_path.string()};
  for (std::string& arg : launch::game_arguments(params)) argv.push_back(std::move(arg));
  const Clock::time_point start = Clock::now();
  auto child = process::start(argv, {params.working_dir});
  if (!child) return -1;
  fs::Fd out = child->take_stdout();
  fs::Fd err = child->take_stderr();
  std::thread drain_err([fd = std::move(err)] {
    char buffer[4096];
    while (::read(fd.get(), buffer, sizeof buffer) > 0) {
    }
  });
  double first_line = -1;
  char buffer[4096];
  for (ssize_t count; (count = ::read(out.get(), buffer, sizeof buffer)) > 0;) {
    if (first_line < 0 && std::find(buffer, buffer + count, '\n') != buffer + count)
      first_line = ms_since(start);
  }
  child->wait_for(std::chrono::seconds(30));
  drain_err.join();
  return first_line;
}

constexpr const char* forge_version = "47.2.0";
constexpr const char* forge_libraries = "/forge-libraries/";

// A jar of about a library's real size, the same bytes for the same path
// (an incompressible stored entry, as the content of jars is).
std::string library_bytes(const std::string& path, std::uint64_t size) {
  std::seed_seq seed(path.begin(), path.end());
  std::mt19937_64 random(seed);
  std::string blob(size, '\0');
  for (char& byte : blob) byte = static_cast<char>(random());
  return test::build_zip(
      {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, {"blob.bin", std::move(blob), 0}});
}

// Every library of both documents with an artifact, served from `root` by
// the mirror's `forge_libraries` folder; a path both list is one file (made
// at the size the first one names).
void serve_libraries(test::ForgeDocuments& documents, const stdfs::path& root, const std::string& base) {
  std::map<std::string, std::string> made;
  const auto bytes = [&made](const std::string& path, std::uint64_t size) {
    auto [file, fresh] = made.try_emplace(path);
    if (fresh) file->second = library_bytes(path, size);
    return file->second;
  };
  for (nlohmann::json* libraries : {&documents.profile["libraries"], &documents.version["libraries"]})
    test::point_libraries_at(*libraries, base + forge_libraries, bytes);
  for (const auto& [path, file] : made) test::write_text(root / path, file);
}

// A Forge 1.20.1 installer shaped as the real one, on the mirror; gives its
// documents.
test::ForgeDocuments publish_forge(test::Mirror& mirror, const stdfs::path& served) {
  const std::string base = mirror.server.url();
  test::ForgeDocuments documents = test::forge_1_20_1_documents();
  nlohmann::json& profile = documents.profile;
  nlohmann::json& version = documents.version;
  profile["processors"] = nlohmann::json::array();  // they need the real tools
  serve_libraries(documents, served, base);
  const std::string loader_path = "velmora/test/fake-loader/1/fake-loader-1.jar";
  test::write_text(served / loader_path, test::read_text(VELMORA_FAKE_LOADER_JAR));
  version["libraries"].push_back({{"name", "velmora.test:fake-loader:1"}, {"url", base + forge_libraries}});
  version["mainClass"] = "velmora.fakeloader.Knot";
  nlohmann::json jvm = nlohmann::json::array();
  for (const nlohmann::json& arg : version["arguments"]["jvm"])
    if (arg.is_string() && arg.get<std::string>().starts_with("-D")) jvm.push_back(arg);
  version["arguments"]["jvm"] = jvm;
  mirror.server.serve_folder(forge_libraries, served.string());

  std::vector<test::ZipEntry> entries{{"install_profile.json", profile.dump(4)},
                                      {"version.json", version.dump(4)}};
  std::mt19937 random(1201);
  std::string patches(5'800'000, '\0');
  for (char& byte : patches) byte = static_cast<char>(random());
  entries.push_back({"data/client.lzma", std::move(patches), 0});
  for (int i = 0; i < 600; ++i)
    entries.push_back(
        {"net/minecraftforge/installer/Part" + std::to_string(i) + ".class", std::string(200, 'c')});
  mirror.publish_forge_installer("forge", "1.20.1", forge_version, test::build_zip(entries));
  return documents;
}

// The previous main's library fetch, kept as the reference: one library after
// the other through one client, each body held whole, its SHA-1 compared,
// then written.
void fetch_one_at_a_time(const test::ForgeDocuments& documents, const stdfs::path& libraries) {
  http::Client client;
  for (const nlohmann::json* list : {&documents.profile["libraries"], &documents.version["libraries"]})
    for (const nlohmann::json& library : *list) {
      if (!library.contains("downloads")) continue;
      const nlohmann::json& artifact = library["downloads"]["artifact"];
      const stdfs::path target = libraries / artifact["path"].get<std::string>();
      std::error_code error;
      if (stdfs::exists(target, error)) continue;
      auto response = client.get(artifact["url"].get<std::string>());
      if (!response || !response->ok() || crypto::sha1_hex(response->body) != artifact["sha1"]) {
        std::fprintf(stderr, "reference fetch failed: %s\n", artifact["url"].get<std::string>().c_str());
        continue;
      }
      stdfs::create_directories(target.parent_path(), error);
      if (!fs::write_file_atomic(target, response->body)) std::fprintf(stderr, "reference write failed\n");
    }
}

// A first install of the loader into an empty game folder, its libraries from
// the mirror; with `reference`, they are fetched the previous main's way first.
double time_fresh_install(const test::Mirror& mirror, const stdfs::path& game,
                          const test::ForgeDocuments* reference) {
  const forge_install::ForgeLikeRequest request{
      game, "1.20.1", "forge", forge_version, "java", game / "versions/1.20.1/natives", nullptr};
  const Clock::time_point start = Clock::now();
  if (reference) fetch_one_at_a_time(*reference, game / "libraries");
  auto info = forge_install::ensure_forge_like_installed(mirror.services(), request);
  if (!info) std::fprintf(stderr, "fresh install failed: %s\n", info.error().text().c_str());
  return ms_since(start);
}

// The installed loader's own step of a launch, timed alone.
double time_loader_step(const test::Mirror& mirror, const stdfs::path& game) {
  const forge_install::ForgeLikeRequest request{
      game, "1.20.1", "forge", forge_version, "java", game / "versions/1.20.1/natives", nullptr};
  const Clock::time_point start = Clock::now();
  auto info = forge_install::ensure_forge_like_installed(mirror.services(), request);
  if (!info) std::fprintf(stderr, "loader step failed: %s\n", info.error().text().c_str());
  return ms_since(start);
}

// The distinct library files of both documents, and their total size.
std::map<std::string, std::uint64_t> library_files(const test::ForgeDocuments& documents) {
  std::map<std::string, std::uint64_t> files;
  for (const nlohmann::json* list : {&documents.profile["libraries"], &documents.version["libraries"]})
    for (const nlohmann::json& library : *list)
      if (library.contains("downloads"))
        files[library["downloads"]["artifact"]["path"]] = library["downloads"]["artifact"]["size"];
  return files;
}
std::size_t library_count(const test::ForgeDocuments& documents) { return library_files(documents).size(); }
double library_megabytes(const test::ForgeDocuments& documents) {
  double bytes = 0;
  for (const auto& [path, size] : library_files(documents)) bytes += static_cast<double>(size);
  return bytes / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  test::TempDir dir;
  test::Mirror mirror;
  app::AppSettings settings;
  settings.ram_mb = 1024;
  settings.game_dir = (dir / "game").string();
  app::PersistedState profiles;
  profiles.profiles = {
      {"p-1", "Steve", "8667ba71-b85a-4004-af54-457a9734eed7", app::AuthKind::Offline, std::nullopt}};
  const test::ForgeDocuments documents = publish_forge(mirror, dir / "served");
  const stdfs::path pack_dir = dir / "data" / "modpacks" / "forge-pack";
  app::AppState state(
      app::Environment{dir / "config", dir / "data", mirror.services(),
                       crypto::Sealer(dir / "keys" / "seal.key")},
      settings,
      modpacks::PersistedModpacks{{test::custom_modpack("forge-pack", "forge", forge_version, pack_dir)},
                                  (dir / "config" / "modpacks.json").string()},
      profiles);

  const stdfs::path game = dir / "game";
  for (std::optional<std::string> modpack :
       {std::optional<std::string>(), std::optional<std::string>("forge-pack")})
    if (auto first = launch::launch_game(state, nullptr, {"p-1", "1.20.1", modpack}); !first) {
      std::fprintf(stderr, "install failed: %s\n", first.error().text().c_str());
      return 1;
    }

  launch::LaunchParams params;
  params.profile = profiles.profiles.front();
  params.version_id = "1.20.1";
  params.main_class = "net.minecraft.client.main.Main";
  params.classpath = {game / "versions/1.20.1/1.20.1.jar"};
  params.assets_dir = game / "assets";
  params.asset_index_id = "5";
  params.natives_dir = game / "versions/1.20.1/natives";
  params.java_path = "java";
  params.game_dir = game;
  params.working_dir = dir / "direct";
  params.ram_mb = settings.ram_mb;
  stdfs::create_directories(params.working_dir);

  std::vector<double> launched, direct, forge, loader_step, fresh, fresh_reference;
  for (int i = 0; i < rounds; ++i) {
    const stdfs::path fresh_dir = dir / "fresh" / std::to_string(i);
    fresh.push_back(time_fresh_install(mirror, fresh_dir / "jobs", nullptr));
    fresh_reference.push_back(time_fresh_install(mirror, fresh_dir / "reference", &documents));
    launched.push_back(time_launch(state, game / launch::stdout_log_name));
    direct.push_back(time_direct(params));
    forge.push_back(time_launch(state, pack_dir / launch::stdout_log_name, "forge-pack"));
    loader_step.push_back(time_loader_step(mirror, game));
  }
  if (test::read_text(pack_dir / launch::stdout_log_name).rfind("fake-loader started\n", 0) != 0) {
    std::fprintf(stderr, "the Forge launch did not start the loader\n");
    return 1;
  }
  const double l = median(launched), d = median(direct), f = median(forge);
  std::printf("launch_game to first line: %.1f ms (median of %d)\n", l, rounds);
  std::printf("direct JVM to first line:  %.1f ms (median of %d)\n", d, rounds);
  std::printf("ratio: %.2f\n", d > 0 ? l / d : 0.0);
  std::printf("Forge %s, installed, to first line: %.1f ms (median of %d)\n", forge_version, f, rounds);
  std::printf("ratio Forge/vanilla: %.2f (goal: at most 1.1)\n", l > 0 ? f / l : 0.0);
  std::printf("of which the installed loader's own step: %.1f ms (median of %d)\n", median(loader_step),
              rounds);
  const double n = median(fresh), r = median(fresh_reference);
  std::printf("Forge %s, fresh install (%zu libraries, %.1f MB, from the mirror): %.1f ms (median of %d)\n",
              forge_version, library_count(documents), library_megabytes(documents), n, rounds);
  std::printf("  the same with the previous one-at-a-time library fetch: %.1f ms; ratio %.2f\n", r,
              n > 0 ? r / n : 0.0);
  return 0;
}
