// Installs a synthetic Modrinth modpack (300 index files, about 100 MB, sizes
// spread like a real pack's mods, resource packs and shader packs) from a
// loopback nginx and compares the time with `curl --parallel` fetching the
// same files into the same disk. Prints three rounds of fresh install and
// curl, the median ratio and the install's peak resident memory.
//
//   bench_modpack [work folder]   (default: a fresh folder under /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "modpacks/install/install_modpack.h"
#include "progress/progress.h"
#include "support/loopback.h"
#include "support/modrinth_mirror.h"

namespace {

namespace fsys = std::filesystem;

using velmora::bench::MirrorFile;

// Most mods are small, libraries and content mods larger, a few packs big.
std::size_t pack_file_size(std::size_t i, std::mt19937_64& random) {
  std::uniform_real_distribution<double> pick(0, 1);
  auto between = [&](double low, double high) {
    return static_cast<std::size_t>(low + (high - low) * pick(random));
  };
  if (i % 60 == 0) return between(3'000'000, 5'000'000);  // resource and shader packs
  const double p = pick(random);
  if (p < 0.60) return between(20'000, 200'000);
  if (p < 0.92) return between(200'000, 600'000);
  return between(600'000, 1'800'000);
}

// Prints when each step of the install began, so that a slow run shows where.
class StepClock : public velmora::progress::EventSink {
 public:
  void emit(std::string_view, std::string text) override {
    if (text.rfind("Fichier ", 0) == 0 && seen_file_) return;
    seen_file_ = seen_file_ || text.rfind("Fichier ", 0) == 0;
    std::printf("  %6.3f s  %s\n", velmora::bench::seconds_since(start_), text.c_str());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool seen_file_ = false;
};

std::string folder_of(std::size_t i) {
  if (i % 60 == 0) return i % 120 == 0 ? "resourcepacks/" : "shaderpacks/";
  return "mods/";
}

}  // namespace

int main(int argc, char** argv) {
  const fsys::path work =
      argc > 1 ? fsys::path(argv[1])
               : fsys::temp_directory_path() / ("velmora-bench-modpack-" + std::to_string(::getpid()));
  const fsys::path mirror = work / "mirror";
  fsys::remove_all(work);
  fsys::create_directories(mirror);
  const int port = velmora::bench::free_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::mt19937_64 random(20240601);

  std::printf("building the mirror in %s ...\n", mirror.c_str());
  std::vector<MirrorFile> files;
  std::size_t total = 0;
  for (std::size_t i = 0; i < 300; ++i) {
    files.push_back(velmora::bench::write_mirror_file(
        mirror, folder_of(i) + "file-" + std::to_string(i) + ".jar", pack_file_size(i, random), random));
    total += files.back().size;
  }
  std::vector<std::pair<std::string, std::string>> overrides;
  for (int i = 0; i < 40; ++i)
    overrides.emplace_back("config/mod-" + std::to_string(i) + ".toml", std::string(2'000, 'c'));
  velmora::bench::write_modrinth_pack(mirror, base, files, overrides);
  std::printf("mirror: %zu index files, %.1f MB\n", files.size(), static_cast<double>(total) / 1e6);

  velmora::bench::LoopbackNginx nginx(work, mirror, port);
  nginx.wait_for("/pack.mrpack");

  // Three rounds, each a fresh install then curl, so that a busy machine
  // shows in the spread; the median ratio is the figure.
  std::vector<double> ratios;
  long peak_kb = 0;
  bool all_ok = true;
  for (int round = 1; round <= 3; ++round) {
    const fsys::path data = work / ("data-" + std::to_string(round));
    // The install, in a child process so its peak memory is its own.
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);  // the child must not print the parent's buffered lines again
    const pid_t child = ::fork();
    if (child == 0) {
      velmora::services::Services services = velmora::services::Services::defaults();
      services.modrinth_api = base + "/v2";
      const velmora::progress::Window steps = round == 1 ? std::make_shared<StepClock>() : nullptr;
      velmora::modpacks::UnfinishedModpacks unfinished(data);
      auto installed =
          velmora::modpacks::install_modpack(services, unfinished, steps, {"bench", "Bench", std::nullopt});
      if (!installed) std::fprintf(stderr, "install failed: %s\n", installed.error().text().c_str());
      std::fflush(stdout);
      std::_Exit(installed ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double install = velmora::bench::seconds_since(start);
    const bool install_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    peak_kb = std::max(peak_kb, usage.ru_maxrss);

    // The same index files with curl (the version list and the archive are
    // two small requests more for the install, counted against it).
    std::vector<std::pair<std::string, fsys::path>> downloads;
    for (const MirrorFile& file : files)
      downloads.emplace_back(base + "/cdn/" + file.path,
                             work / ("curl-" + std::to_string(round)) / file.path);
    rusage curl_usage{};
    const double curl = velmora::bench::curl_parallel(work / "curl.txt", downloads, &curl_usage);
    all_ok = all_ok && install_ok && curl >= 0;
    ratios.push_back(install / std::abs(curl));
    std::printf("round %d: install %.2f s%s, curl --parallel (16) %.2f s%s, ratio %.2f\n", round, install,
                install_ok ? "" : " (FAILED)", std::abs(curl), curl < 0 ? " (curl failed)" : "",
                ratios.back());
    std::printf("  install: %s\n  curl:    %s\n", velmora::bench::usage_text(usage).c_str(),
                velmora::bench::usage_text(curl_usage).c_str());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio install/curl: %.2f\n", ratios[1]);
  std::printf("peak resident memory:      %.1f MB\n", static_cast<double>(peak_kb) / 1024.0);
  if (argc <= 1) fsys::remove_all(work);
  return all_ok ? 0 : 1;
}
