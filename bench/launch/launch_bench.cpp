// How much the launcher adds before the game speaks.
//
// With everything installed, measures the time from `launch_game` to the first
// line the game writes, and the time from starting the same JVM directly with
// the same arguments to its first line, and prints their ratio. The launch
// still fetches its three documents (manifest, version, asset index) from a
// loopback mirror and probes the Java runtimes, as every launch does.
//
//   launch_bench [ROUNDS]      (default 5)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launch/command_line.h"
#include "launch/game_log.h"
#include "launch/launch_game.h"
#include "mirror.h"
#include "platform/process/child.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;
namespace stdfs = std::filesystem;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The launch, timed until the game's log holds its first line.
double time_launch(AppState& state, const stdfs::path& log) {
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
  auto launched = launch::launch_game(state, nullptr, {"p-1", "1.20.1", std::nullopt});
  if (!launched) std::fprintf(stderr, "launch failed: %s\n", launched.error().c_str());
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
    if (first_line < 0 && std::find(buffer, buffer + count, '\n') != buffer + count) first_line = ms_since(start);
  }
  child->wait_for(std::chrono::seconds(30));
  drain_err.join();
  return first_line;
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
  AppSettings settings;
  settings.ram_mb = 1024;
  settings.game_dir = (dir / "game").string();
  PersistedState profiles;
  profiles.profiles = {{"p-1", "Steve", "8667ba71-b85a-4004-af54-457a9734eed7", AuthKind::Offline, std::nullopt}};
  AppState state(Environment{dir / "config", dir / "data", mirror.services(), crypto::Sealer(dir / "keys" / "seal.key")},
                 settings, PersistedModpacks{{}, (dir / "config" / "modpacks.json").string()}, profiles);

  const stdfs::path game = dir / "game";
  if (auto first = launch::launch_game(state, nullptr, {"p-1", "1.20.1", std::nullopt}); !first) {
    std::fprintf(stderr, "install failed: %s\n", first.error().c_str());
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

  std::vector<double> launched, direct;
  for (int i = 0; i < rounds; ++i) {
    launched.push_back(time_launch(state, game / launch::stdout_log_name));
    direct.push_back(time_direct(params));
  }
  const double l = median(launched), d = median(direct);
  std::printf("launch_game to first line: %.1f ms (median of %d)\n", l, rounds);
  std::printf("direct JVM to first line:  %.1f ms (median of %d)\n", d, rounds);
  std::printf("ratio: %.2f\n", d > 0 ? l / d : 0.0);
  return 0;
}
