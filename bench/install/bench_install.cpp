// Installs a synthetic modern version from a loopback mirror (nginx serving a
// folder) and compares the time with `curl --parallel` fetching the same
// files into the same disk. Prints: fresh install, curl, ratio, second run,
// requests of the second run, peak resident memory of the install.
//
//   bench_install [work folder]   (default: a fresh folder under /tmp)
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/json/json.h"
#include "support/loopback.h"
#include "versions/installer.h"

namespace {

namespace fsys = std::filesystem;
using velmora::bench::free_port;
using velmora::bench::run;
using velmora::bench::seconds_since;
using velmora::bench::spawn;
using velmora::json::Value;

// One record serves both sides of the comparison: the path and digest go into the documents the
// install reads, the path also into curl's list, and the size only into the printed total.
struct File {
  std::string path;  // under the mirror root, starting with "/"
  std::string sha1;
  std::size_t size = 0;
};

// Writes `size` pseudo-random bytes (incompressible, like textures and sounds).
File make_file(const fsys::path& root, const std::string& path, std::size_t size, std::mt19937_64& random) {
  // The leading slash is cut because joining a path with an absolute one drops the left side: root
  // / "/client.jar" would be "/client.jar" at the top of the disk.
  fsys::create_directories((root / path.substr(1)).parent_path());
  std::ofstream out(root / path.substr(1), std::ios::binary);
  velmora::crypto::Hasher hasher(velmora::crypto::Algorithm::sha1);
  std::string chunk(64 * 1024, '\0');
  for (std::size_t left = size; left > 0;) {
    std::size_t n = std::min(left, chunk.size());
    for (std::size_t i = 0; i < n; i += 8) {
      std::uint64_t v = random();
      // The last word of a chunk may be cut short: with n = 300 the step at i = 296 copies 4
      // bytes, so nothing is written past n.
      std::memcpy(chunk.data() + i, &v, std::min<std::size_t>(8, n - i));
    }
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    hasher.update(std::string_view(chunk.data(), n));
    left -= n;
  }
  // The digest was fed chunk by chunk while writing, so the file is not read back. The stream
  // closes on return, which lets a caller rename the file at once.
  return {path, hasher.finish_hex(), size};
}

// A size drawn like the objects of a real index: mostly small textures and
// texts, some sounds, a few long music tracks.
std::size_t asset_size(std::mt19937_64& random) {
  std::uniform_real_distribution<double> pick(0, 1);
  // The first draw picks the class and a second one, inside `between`, the size in it: 0.80 and
  // then 0.50 give 12,000 + 108,000 * 0.50 = 66,000 bytes.
  double p = pick(random);
  auto between = [&](double low, double high) {
    return static_cast<std::size_t>(low + (high - low) * pick(random));
  };
  if (p < 0.70) return between(300, 12'000);
  if (p < 0.97) return between(12'000, 120'000);
  return between(500'000, 3'000'000);
}

// Counts requests when given nginx's access log, which gets one line per request. A file that
// cannot be opened counts as 0.
std::size_t lines_of(const fsys::path& file) {
  std::ifstream in(file);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

void drop_caches_if_root() {
  // Same starting point for both fetchers: written pages flushed to disk.
  ::sync();
}

}  // namespace

int main(int argc, char** argv) {
  const fsys::path work = argc > 1
                              ? fsys::path(argv[1])
                              : fsys::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()));
  const fsys::path mirror = work / "mirror";
  // Everything already in the folder is deleted, also when it was named on the command line. A
  // leftover "game" folder would otherwise turn the fresh install into a second run.
  fsys::remove_all(work);
  fsys::create_directories(mirror);
  // Chosen before any document is written, because the port is part of each URL inside them; nginx
  // must later listen on this same one.
  const int port = free_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // The fixed seed repeats the same sizes and bytes from run to run. Sizes and contents share this
  // generator, so changing one file changes all those made after it.
  std::mt19937_64 random(20240601);

  // The mirror: client jar, libraries, asset objects, index, document, manifest.
  std::printf("building the mirror in %s ...\n", mirror.c_str());
  // Holds the client, the libraries and the objects. The three JSON documents are not added, so
  // curl's list and the printed total leave them out.
  std::vector<File> fetched;  // every file a fresh install downloads
  File client = make_file(mirror, "/client.jar", 25 * 1024 * 1024, random);
  fetched.push_back(client);
  Value libraries = Value::array();
  for (int i = 0; i < 60; ++i) {
    // The first six grow from 1.5 MB to 3 MB; the others are spread by the remainder: i = 19 gives
    // 20,000 + 703,000 % 700,000 = 23,000 bytes.
    std::size_t size = i < 6 ? 1'500'000 + 300'000 * static_cast<std::size_t>(i)
                             : 20'000 + (static_cast<std::size_t>(i) * 37'000) % 700'000;
    const std::string name = "org.bench:lib" + std::to_string(i) + ":1.0";
    File jar = make_file(
        mirror, "/libraries/org/bench/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar",
        size, random);
    fetched.push_back(jar);
    libraries.push_back(
        {{"name", name},
         {"downloads", {{"artifact", {{"url", base + jar.path}, {"sha1", jar.sha1}, {"size", size}}}}}});
  }
  Value objects = Value::object();
  std::size_t asset_bytes = 0;
  for (int i = 0; i < 4000; ++i) {
    std::size_t size = asset_size(random);
    // Name the file after its content's digest, as the real service does.
    File temp = make_file(mirror, "/pending", size, random);
    const std::string path = "/objects/" + temp.sha1.substr(0, 2) + "/" + temp.sha1;
    fsys::create_directories((mirror / path.substr(1)).parent_path());
    // The final name is known only once the bytes are hashed, hence the fixed temporary name,
    // which is free again for the next object.
    fsys::rename(mirror / "pending", mirror / path.substr(1));
    fetched.push_back({path, temp.sha1, size});
    objects["minecraft/asset/" + std::to_string(i)] = {{"hash", temp.sha1}, {"size", size}};
    asset_bytes += size;
  }
  std::ofstream(mirror / "index.json") << velmora::json::compact({{"objects", objects}});
  Value document = {{"id", "bench"},
                    {"mainClass", "net.minecraft.client.main.Main"},
                    {"assetIndex", {{"id", "bench"}, {"url", base + "/index.json"}}},
                    {"downloads", {{"client", {{"url", base + client.path}, {"sha1", client.sha1}}}}},
                    {"libraries", libraries},
                    {"javaVersion", {{"majorVersion", 21}}}};
  std::ofstream(mirror / "bench.json") << velmora::json::compact(document);
  fsys::create_directories(mirror / "mc/game");
  // The lookup starts here: the id "bench" leads to bench.json, which gives the URLs of the index,
  // the client and the libraries.
  std::ofstream(mirror / "mc/game/version_manifest_v2.json") << velmora::json::compact(
      {{"versions",
        Value::array(
            {{{"id", "bench"}, {"type", "release"}, {"url", base + "/bench.json"}, {"releaseTime", "r"}}})}});
  std::size_t total = 0;
  for (const File& f : fetched) total += f.size;
  std::printf("mirror: %zu files, %.1f MB (assets %.1f MB in 4000 objects, 60 libraries, 25 MB client)\n",
              fetched.size(), static_cast<double>(total) / 1e6, static_cast<double>(asset_bytes) / 1e6);

  // nginx serving the folder on loopback.
  const fsys::path conf = work / "nginx.conf";
  // Started as root, nginx would hand its workers to an unprivileged user who may not be able to
  // read the folder. The keepalive limit lies far above the 4,061 listed files, so it never closes
  // a connection midway.
  std::ofstream(conf) << (::geteuid() == 0 ? "user root;\n" : "") << "worker_processes 2;\npid "
                      << (work / "nginx.pid").string() << ";\nerror_log " << (work / "error.log").string()
                      << ";\nevents { worker_connections 1024; }\n"
                      << "http { access_log " << (work / "access.log").string()
                      << "; sendfile on; keepalive_requests 100000;\n"
                      << "  server { listen 127.0.0.1:" << port << "; root " << mirror.string() << "; } }\n";
  // With the daemon off, nginx stays the spawned process, so the pid kept here is the one to stop
  // and reap at the end.
  pid_t nginx = spawn({"nginx", "-p", work.string(), "-c", conf.string(), "-g", "daemon off;"});
  // Tries until nginx answers, with at most 200 pauses of 20 ms, about 4 s. These probes are
  // logged too.
  for (int i = 0; i < 200 && run({"curl", "-s", "-o", "/dev/null", base + "/index.json"}) != 0; ++i)
    ::usleep(20'000);

  velmora::services::Services services = velmora::services::Services::defaults();
  services.game_meta = base;
  services.game_assets = base + "/objects";

  // Fresh install, in a child process so its peak memory is its own.
  drop_caches_if_root();
  auto install = [&](const fsys::path& game, long& peak_kb, rusage& usage) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
      auto installed = velmora::versions::ensure_version_installed(nullptr, services, game, "bench");
      if (!installed) std::fprintf(stderr, "install failed: %s\n", installed.error().text().c_str());
      // Leaves without flushing stdio, so lines still buffered by the parent are not printed
      // twice; stderr is unbuffered and needs no flush.
      std::_Exit(installed ? 0 : 1);
    }
    int status = 0;
    ::wait4(child, &status, 0, &usage);
    peak_kb = usage.ru_maxrss;
    // A child ended by a signal counts as failed, like one with a non-zero exit code.
    return std::make_pair(seconds_since(start), WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  long fresh_peak = 0;
  rusage fresh_usage{};
  auto [fresh, fresh_ok] = install(work / "game", fresh_peak, fresh_usage);

  // The same files with curl --parallel into the same disk.
  const fsys::path curl_dir = work / "curl";
  {
    // The inner block closes the list before curl reads it. The folders are made here, outside the
    // timed part, as curl does not create them unasked.
    std::ofstream config(work / "curl.txt");
    for (const File& f : fetched) {
      fsys::create_directories((curl_dir / f.path.substr(1)).parent_path());
      config << "url = \"" << base << f.path << "\"\noutput = \"" << (curl_dir / f.path.substr(1)).string()
             << "\"\n";
    }
  }
  drop_caches_if_root();
  auto curl_start = std::chrono::steady_clock::now();
  rusage curl_usage{};
  int curl_status = run({"curl", "-s", "--no-progress-meter", "--parallel", "--parallel-max", "16", "-K",
                         (work / "curl.txt").string()},
                        &curl_usage);
  double curl = seconds_since(curl_start);

  // Second run: everything present.
  const std::size_t before = lines_of(work / "access.log");
  long second_peak = 0;
  rusage second_usage{};
  // Uses the same game folder as the first install, which must therefore have run before.
  auto [second, second_ok] = install(work / "game", second_peak, second_usage);
  const std::size_t second_requests = lines_of(work / "access.log") - before;

  ::kill(nginx, SIGTERM);
  ::waitpid(nginx, nullptr, 0);

  std::printf("fresh install:        %.2f s%s\n", fresh, fresh_ok ? "" : "  (FAILED)");
  std::printf("curl --parallel (16): %.2f s%s\n", curl, curl_status == 0 ? "" : "  (curl failed)");
  // Above 1 the install is slower than curl: 3.0 s against 2.5 s prints 1.20.
  std::printf("ratio install/curl:   %.2f\n", fresh / curl);
  std::printf("  install: %s\n  curl:    %s\n", velmora::bench::usage_text(fresh_usage).c_str(),
              velmora::bench::usage_text(curl_usage).c_str());
  std::printf("second run:           %.2f s, %zu requests%s\n", second, second_requests,
              second_ok ? "" : "  (FAILED)");
  // Linux reports the peak in kilobytes, hence 1024 here, while the mirror's sizes above are
  // divided by 1e6.
  std::printf("peak resident memory: %.1f MB (fresh), %.1f MB (second run)\n",
              static_cast<double>(fresh_peak) / 1024.0, static_cast<double>(second_peak) / 1024.0);
  if (argc <= 1) fsys::remove_all(work);
  // A curl failure is only printed; the exit code depends on the two installs.
  return fresh_ok && second_ok ? 0 : 1;
}
