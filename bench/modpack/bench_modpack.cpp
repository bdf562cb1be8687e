// Installs synthetic Modrinth modpacks from a loopback nginx and compares
// the time with `curl --parallel` fetching the same index files into the same
// disk, and with the floor of what the install does: that curl run with the
// SHA-512 of the same bytes computed beside it in 4 processes, plus renaming
// every file into place. Three shapes of pack:
//
//   pack   300 files, about 100 MB (mods of 20 KB to 1.8 MB, five packs of 3 to 5 MB)
//   many   3,000 files of the same spread, about 1 GB
//   large  300 files, about 1 GB, five of them 30 to 50 MB
//
// Each shape runs three rounds (a fresh install, then curl, then the floor)
// and prints every figure, the medians of the ratios and the install's peak
// resident memory.
//
//   bench_modpack [work folder [shape...]]   (default: a fresh folder under /tmp, every shape)
//
// A work folder given keeps its mirrors; the files each round fetched are
// removed after it, so that the 1 GB shapes do not fill the disk.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
using velmora::bench::seconds_since;

std::size_t between(double low, double high, std::mt19937_64& random) {
  std::uniform_real_distribution<double> pick(0, 1);
  return static_cast<std::size_t>(low + (high - low) * pick(random));
}

// Most mods are small, libraries and content mods larger, a few packs big;
// `scale` multiplies every size but the packs'.
std::size_t mod_size(double scale, std::mt19937_64& random) {
  std::uniform_real_distribution<double> pick(0, 1);
  const double p = pick(random);
  if (p < 0.60) return between(20'000 * scale, 200'000 * scale, random);
  if (p < 0.92) return between(200'000 * scale, 600'000 * scale, random);
  return between(600'000 * scale, 1'800'000 * scale, random);
}

struct Shape {
  const char* name;
  std::size_t files;
  std::function<std::size_t(std::size_t i, std::mt19937_64& random)> size;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"pack", 300,
       [](std::size_t i, std::mt19937_64& random) {
         return i % 60 == 0 ? between(3'000'000, 5'000'000, random) : mod_size(1, random);
       }},
      {"many", 3000,
       [](std::size_t i, std::mt19937_64& random) {
         return i % 60 == 0 ? between(3'000'000, 5'000'000, random) : mod_size(1, random);
       }},
      {"large", 300,
       [](std::size_t i, std::mt19937_64& random) {
         return i % 60 == 0 ? between(30'000'000, 50'000'000, random) : mod_size(10, random);
       }},
  };
  return all;
}

std::string folder_of(std::size_t i) {
  if (i % 60 == 0) return i % 120 == 0 ? "resourcepacks/" : "shaderpacks/";
  return "mods/";
}

// Prints when each step of the install began, so that a slow run shows where.
class StepClock : public velmora::progress::EventSink {
 public:
  void emit(std::string_view, std::string text) override {
    if (text.rfind("Fichier ", 0) == 0 && seen_file_) return;
    seen_file_ = seen_file_ || text.rfind("Fichier ", 0) == 0;
    std::printf("  %6.3f s  %s\n", seconds_since(start_), text.c_str());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool seen_file_ = false;
};

// The install, in a child process so that its peak memory is its own;
// negative when it failed.
double install_once(const std::string& base, const fsys::path& data, bool show_steps, rusage& usage) {
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);  // the child must not print the parent's buffered lines again
  const pid_t child = ::fork();
  if (child == 0) {
    velmora::services::Services services = velmora::services::Services::defaults();
    services.modrinth_api = base + "/v2";
    const velmora::progress::Window steps = show_steps ? std::make_shared<StepClock>() : nullptr;
    velmora::modpacks::UnfinishedModpacks unfinished(data);
    auto installed =
        velmora::modpacks::install_modpack(services, unfinished, steps, {"bench", "Bench", std::nullopt});
    if (!installed) std::fprintf(stderr, "install failed: %s\n", installed.error().text().c_str());
    std::fflush(stdout);
    std::_Exit(installed ? 0 : 1);
  }
  int status = 0;
  ::wait4(child, &status, 0, &usage);
  const double took = seconds_since(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -took;
}

struct Floor {
  double seconds = 0;  // negative when curl or a digest failed
  double together = 0;
  double renames = 0;
};

// curl fetching the files while 4 processes compute the SHA-512 of the same
// bytes, then every file renamed as the install renames its temporary one.
Floor floor_once(const fsys::path& config, const std::vector<std::pair<std::string, fsys::path>>& downloads,
                 const std::vector<fsys::path>& sources, rusage& curl_usage) {
  velmora::bench::write_curl_config(config, downloads);
  std::vector<std::vector<std::string>> digests(4, {"openssl", "dgst", "-sha512", "-out", "/dev/null"});
  for (std::size_t i = 0; i < sources.size(); ++i) digests[i % 4].push_back(sources[i].string());
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  const pid_t curl = velmora::bench::spawn(velmora::bench::curl_parallel_command(config));
  std::vector<pid_t> hashing;
  for (const auto& argv : digests) hashing.push_back(velmora::bench::spawn(argv));
  bool ok = curl > 0;
  int status = 0;
  ok = ::wait4(curl, &status, 0, &curl_usage) == curl && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  for (const pid_t pid : hashing)
    ok = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  Floor floor;
  floor.together = seconds_since(start);
  const auto renaming = std::chrono::steady_clock::now();
  for (const auto& [url, target] : downloads) {
    fsys::path kept = target;
    kept += ".kept";
    ok = ::rename(target.c_str(), kept.c_str()) == 0 && ok;
  }
  floor.renames = seconds_since(renaming);
  floor.seconds = (floor.together + floor.renames) * (ok ? 1 : -1);
  return floor;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One shape: its mirror, its nginx, three rounds. False when anything failed.
bool run_shape(const Shape& shape, const fsys::path& work) {
  const fsys::path mirror = work / "mirror";
  fsys::remove_all(work);
  fsys::create_directories(mirror);
  const int port = velmora::bench::free_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::mt19937_64 random(20240601);

  std::printf("shape %s: building the mirror in %s ...\n", shape.name, mirror.c_str());
  std::vector<MirrorFile> files;
  std::size_t total = 0;
  for (std::size_t i = 0; i < shape.files; ++i) {
    files.push_back(velmora::bench::write_mirror_file(
        mirror, folder_of(i) + "file-" + std::to_string(i) + ".jar", shape.size(i, random), random));
    total += files.back().size;
  }
  std::vector<std::pair<std::string, std::string>> overrides;
  for (int i = 0; i < 40; ++i)
    overrides.emplace_back("config/mod-" + std::to_string(i) + ".toml", std::string(2'000, 'c'));
  velmora::bench::write_modrinth_pack(mirror, base, files, overrides);
  std::printf("shape %s: %zu index files, %.1f MB\n", shape.name, files.size(),
              static_cast<double>(total) / 1e6);
  std::vector<fsys::path> sources;
  for (const MirrorFile& file : files) sources.push_back(mirror / "cdn" / file.path);

  velmora::bench::LoopbackNginx nginx(work, mirror, port);
  nginx.wait_for("/pack.mrpack");

  std::vector<double> installs, curls, floors, to_curl, to_floor;
  long peak_kb = 0;
  bool all_ok = true;
  for (int round = 1; round <= 3; ++round) {
    const fsys::path data = work / "data";
    rusage usage{};
    const double install = install_once(base, data, round == 1, usage);
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
    fsys::remove_all(data);

    // The same index files with curl (the version list and the archive are
    // two small requests more for the install, counted against it).
    std::vector<std::pair<std::string, fsys::path>> downloads;
    for (const MirrorFile& file : files)
      downloads.emplace_back(base + "/cdn/" + file.path, work / "curl" / file.path);
    rusage curl_usage{};
    const double curl = velmora::bench::curl_parallel(work / "curl.txt", downloads, &curl_usage);
    fsys::remove_all(work / "curl");
    rusage floor_curl_usage{};
    const Floor floor = floor_once(work / "curl.txt", downloads, sources, floor_curl_usage);
    fsys::remove_all(work / "curl");

    all_ok = all_ok && install >= 0 && curl >= 0 && floor.seconds >= 0;
    installs.push_back(std::abs(install));
    curls.push_back(std::abs(curl));
    floors.push_back(std::abs(floor.seconds));
    to_curl.push_back(installs.back() / curls.back());
    to_floor.push_back(installs.back() / floors.back());
    std::printf(
        "round %d: install %.3f s%s, curl --parallel (16) %.3f s%s, floor %.3f s%s (curl beside SHA-512 "
        "%.3f s, renames %.3f s); install/curl %.2f, install/floor %.2f\n",
        round, installs.back(), install < 0 ? " (FAILED)" : "", curls.back(),
        curl < 0 ? " (curl failed)" : "", floors.back(), floor.seconds < 0 ? " (FAILED)" : "", floor.together,
        floor.renames, to_curl.back(), to_floor.back());
    std::printf("  install: %s\n  curl:    %s\n", velmora::bench::usage_text(usage).c_str(),
                velmora::bench::usage_text(curl_usage).c_str());
  }
  std::printf("shape %s medians: install %.3f s, curl %.3f s, floor %.3f s\n", shape.name, median(installs),
              median(curls), median(floors));
  std::printf(
      "shape %s median ratios: install/curl %.2f (goal: at most 1.0), install/floor %.2f (goal: at most "
      "1.05)\n",
      shape.name, median(to_curl), median(to_floor));
  std::printf("shape %s peak resident memory: %.1f MB (goal: under 100 MB)\n", shape.name,
              static_cast<double>(peak_kb) / 1024.0);
  return all_ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool kept = argc > 1;
  const fsys::path work =
      kept ? fsys::path(argv[1])
           : fsys::temp_directory_path() / ("velmora-bench-modpack-" + std::to_string(::getpid()));
  std::vector<const Shape*> chosen;
  for (int i = 2; i < argc; ++i) {
    auto found = std::find_if(shapes().begin(), shapes().end(),
                              [&](const Shape& shape) { return std::strcmp(shape.name, argv[i]) == 0; });
    if (found == shapes().end()) {
      std::fprintf(stderr, "unknown shape %s (pack, many, large)\n", argv[i]);
      return 2;
    }
    chosen.push_back(&*found);
  }
  if (chosen.empty())
    for (const Shape& shape : shapes()) chosen.push_back(&shape);
  bool all_ok = true;
  for (const Shape* shape : chosen) {
    all_ok = run_shape(*shape, work / shape->name) && all_ok;
    if (!kept) fsys::remove_all(work / shape->name);
  }
  if (!kept) fsys::remove_all(work);
  return all_ok ? 0 : 1;
}
