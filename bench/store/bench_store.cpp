// The window's synchronous commands while 50 modpack installs run in the
// same process: each install saves "modpacks.json" as it ends, and the
// commands that read the stores answer on the window's thread meanwhile.
// Prints the answer times (p50, p99, max) of each read command, quiet and
// during the installs, through the real command table; a loopback nginx
// serves the version list, the archive and its files.
//
//   bench_store [work folder]   (default: a fresh folder under /tmp)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "bridge/command.h"
#include "platform/json/json.h"
#include "support/loopback.h"
#include "support/modrinth_mirror.h"
#include "wiring/register_all.h"

namespace {

namespace fsys = std::filesystem;
using velmora::json::Value;
using Clock = std::chrono::steady_clock;

constexpr int installs = 50;
constexpr int files_per_pack = 20;
// The read commands of the window, each answered on its thread.
const std::vector<std::string> reads = {"list_installed_modpacks", "get_settings", "list_profiles",
                                        "get_active_profile"};

// The mirror: a version list, one archive of `files_per_pack` small files.
void build_mirror(const fsys::path& mirror, const std::string& base) {
  std::mt19937_64 random(20240601);
  std::vector<velmora::bench::MirrorFile> files;
  for (int i = 0; i < files_per_pack; ++i)
    files.push_back(
        velmora::bench::write_mirror_file(mirror, "mods/file-" + std::to_string(i) + ".jar", 50'000, random));
  velmora::bench::write_modrinth_pack(mirror, base, files, {{"config/a.toml", "a=1"}});
}

// The time one synchronous command takes to answer, in milliseconds.
double answer_ms(velmora::bridge::Bridge& bridge, const std::string& name) {
  const auto start = Clock::now();
  bool answered = false;
  bridge.dispatch(name, "{}", nullptr, [&](velmora::bridge::Outcome) { answered = true; });
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!answered) std::fprintf(stderr, "%s did not answer at once\n", name.c_str());
  return took;
}

void print_times(const char* when, const std::string& name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const auto at = [&](double share) {
    return times[std::min(times.size() - 1,
                          static_cast<std::size_t>(share * static_cast<double>(times.size())))];
  };
  std::printf("  %-8s %-24s %6zu answers  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", when, name.c_str(),
              times.size(), at(0.50), at(0.99), times.back());
}

}  // namespace

int main(int argc, char** argv) {
  const fsys::path work =
      argc > 1 ? fsys::path(argv[1])
               : fsys::temp_directory_path() / ("velmora-bench-store-" + std::to_string(::getpid()));
  const fsys::path mirror = work / "mirror";
  fsys::remove_all(work);
  fsys::create_directories(mirror);
  const int port = velmora::bench::free_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  build_mirror(mirror, base);
  velmora::bench::LoopbackNginx nginx(work, mirror, port);
  nginx.wait_for("/pack.mrpack");

  velmora::services::Services services = velmora::services::Services::defaults();
  services.modrinth_api = base + "/v2";
  auto state = velmora::app::make_app_state(velmora::app::load_app_state(velmora::app::Environment{
      work / "config", work / "data", services, velmora::crypto::Sealer(work / "keys" / "seal.key")}));
  velmora::bridge::Bridge bridge(*state, velmora::wiring::all_commands());

  // Quiet: the same reads with nothing else running.
  std::map<std::string, std::vector<double>> quiet, busy;
  for (int round = 0; round < 200; ++round)
    for (const std::string& name : reads) quiet[name].push_back(answer_ms(bridge, name));

  std::atomic<int> ended{0}, failed{0};
  const auto start = Clock::now();
  for (int i = 0; i < installs; ++i) {
    const Value args = {
        {"projectId", "bench"}, {"title", "Bench " + std::to_string(i)}, {"iconUrl", nullptr}};
    bridge.dispatch("install_modpack", args.dump(), nullptr, [&](velmora::bridge::Outcome outcome) {
      if (!outcome) {
        ++failed;
        std::fprintf(stderr, "install failed: %s\n", outcome.error().c_str());
      }
      ++ended;
    });
  }
  // The window's thread: a read every millisecond or so until every install has answered.
  while (ended.load() < installs) {
    for (const std::string& name : reads) busy[name].push_back(answer_ms(bridge, name));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double took = velmora::bench::seconds_since(start);

  double load[3] = {0, 0, 0};
  ::getloadavg(load, 3);
  std::printf("%d installs of %d files each in %.2f s (%d failed), load average %.2f %.2f %.2f\n", installs,
              files_per_pack, took, failed.load(), load[0], load[1], load[2]);
  for (const std::string& name : reads) print_times("quiet", name, quiet[name]);
  std::vector<double> all;
  for (const std::string& name : reads) {
    print_times("installs", name, busy[name]);
    all.insert(all.end(), busy[name].begin(), busy[name].end());
  }
  print_times("installs", "all reads", all);
  std::printf("modpacks stored: %zu\n", state->modpacks.list().size());
  if (argc <= 1) fsys::remove_all(work);
  return failed.load() == 0 ? 0 : 1;
}
