// Publishes a synthetic 500 MB modpack folder (several hundred files: jars
// and packs that do not compress, configuration, language and log-like files
// that do) to a loopback code-hosting service twice in the same run: with the
// archive deflated on one thread, then on every core (at most 8). Prints the
// time and the peak resident memory of each publish (goal: a quarter of the
// single thread's time on 8 cores, under 100 MB) and the load average it ran
// under. The service writes each uploaded archive to disk as it arrives; its
// manifest is then checked against the folder's local manifest, byte for
// byte, and the two archives' entries against each other. Beside them, the
// files deflated alone on every core, in any order and written nowhere: what
// the machine's load leaves of the cores, the floor of the parallel writer.
// Exits non-zero when a check fails or either peak reaches 100 MB.
//
//   bench_publish [work folder]   (default: a fresh folder under /tmp)
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "modpacks/sharing/archive.h"
#include "modpacks/sharing/manifest.h"
#include "modpacks/sharing/publish.h"
#include "modpacks/store/records.h"
#include "platform/services/services.h"
#include "platform/zip/reader.h"
#include "platform/zip/writer.h"
#include "support/loopback.h"

namespace {

namespace fsys = std::filesystem;
using velmora::bench::seconds_since;

// Either publish peaking at this much resident memory fails the bench.
constexpr double peak_goal_mb = 100;

// Text that deflate shrinks several times, as configuration and logs do:
// a few hundred distinct words with numbers in between.
void write_text_file(const fsys::path& path, std::size_t size, std::mt19937_64& random) {
  static const char* words[] = {
      "block",    "entity", "render", "chunk",      "biome", "enabled", "true", "false",
      "distance", "client", "server", "minecraft:", "stone", "diamond", "=",    "\n"};
  fsys::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  for (std::size_t written = 0; written < size;) {
    chunk.clear();
    while (chunk.size() < 64 * 1024) {
      chunk += words[random() % std::size(words)];
      chunk += random() % 3 == 0 ? std::to_string(random() % 10000) : " ";
    }
    const std::size_t n = std::min(chunk.size(), size - written);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    written += n;
  }
}

// About 500 MB in 480 files: 400 jars (20 KB to 1.5 MB), 4 resource and
// shader packs of 25 MB, 76 compressible files of about 1.3 MB.
std::size_t build_folder(const fsys::path& folder, velmora::modpacks::InstalledModpack& record) {
  std::mt19937_64 random(20241216);
  std::uniform_int_distribution<std::size_t> jar_size(20'000, 1'500'000);
  std::size_t total = 0;
  auto ignore = [](std::string_view) {};
  for (int i = 0; i < 400; ++i) {
    const std::string name = "mod-" + std::to_string(i) + ".jar";
    const std::size_t size = jar_size(random);
    velmora::bench::write_random_file(folder / "mods" / name, size, random, ignore);
    total += size;
    if (i % 4 == 0)
      record.items.push_back({"item-" + std::to_string(i), "Mod " + std::to_string(i), std::nullopt,
                              std::nullopt, "mod", name, "1.0", "modrinth", std::nullopt, std::nullopt});
  }
  for (int i = 0; i < 4; ++i) {
    const fsys::path pack =
        folder / (i % 2 ? "shaderpacks" : "resourcepacks") / ("pack-" + std::to_string(i) + ".zip");
    velmora::bench::write_random_file(pack, 25'000'000, random, ignore);
    total += 25'000'000;
  }
  for (int i = 0; i < 76; ++i) {
    const fsys::path file = i % 2 ? folder / "config" / ("mod-" + std::to_string(i) + ".toml")
                                  : folder / "resourcepacks/lang" / ("lang-" + std::to_string(i) + ".json");
    write_text_file(file, 1'300'000, random);
    total += 1'300'000;
  }
  return total;
}

// The archive of the `n`th upload.
fsys::path uploaded_archive(const fsys::path& work, int n) {
  return work / ("uploaded-" + std::to_string(n) + ".zip");
}

// The API and the uploads of the service on one loopback origin, in a child
// process of its own; each upload goes to its numbered file as it arrives.
pid_t serve(int port, const std::string& full_name, const fsys::path& work) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child != 0) return child;
  httplib::Server server;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  server.Get("/user", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"login":"bench"})", "application/json");
  });
  server.Post("/user/repos", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content("{}", "application/json");
  });
  server.Put(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server.Post("/repos/" + full_name + "/releases", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(R"({"tag_name":"1.20.1-1","upload_url":")" + base + "/uploads/repos/" + full_name +
                        R"(/releases/1/assets{?name,label}","assets":[]})",
                    "application/json");
  });
  server.Post("/uploads/.*",
              [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
                const auto start = std::chrono::steady_clock::now();
                static int uploads = 0;
                std::ofstream out(uploaded_archive(work, ++uploads), std::ios::binary | std::ios::trunc);
                std::uint64_t received = 0;
                read([&](const char* data, std::size_t size) {
                  out.write(data, static_cast<std::streamsize>(size));
                  received += size;
                  return static_cast<bool>(out);
                });
                std::printf("  upload: %.1f MB received in %.2f s\n", static_cast<double>(received) / 1e6,
                            seconds_since(start));
                std::fflush(stdout);
                res.status = out ? 201 : 500;
                res.set_content("{}", "application/json");
              });
  server.listen("127.0.0.1", port);
  std::_Exit(0);
}

struct Publish {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system, all threads
  double peak_mb = 0;
  bool ok = false;
};

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// One publish with the archive deflated on `threads` threads, in a child
// process so that its peak memory is its own.
Publish publish_once(const velmora::services::Services& services, const fsys::path& data_dir,
                     const velmora::modpacks::InstalledModpack& record, unsigned threads) {
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    auto published =
        velmora::modpacks::sharing::publish_to_github(services, data_dir, record, "bench-token", {threads});
    if (!published) std::fprintf(stderr, "publish failed: %s\n", published.error().text().c_str());
    std::_Exit(published ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return {seconds_since(start), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// The archive arrived whole: it opens, its manifest is the folder's local one.
bool archive_matches_folder(const fsys::path& uploaded, const velmora::modpacks::InstalledModpack& record) {
  auto archive = velmora::modpacks::sharing::VelmoraArchive::open(uploaded);
  std::ifstream local(fsys::path(record.mods_dir) / velmora::modpacks::sharing::local_manifest_name,
                      std::ios::binary);
  const std::string local_text((std::istreambuf_iterator<char>(local)), std::istreambuf_iterator<char>());
  return archive && velmora::modpacks::sharing::manifest_text(archive->manifest()) == local_text &&
         archive->manifest().entries.size() == 480;
}

// The entries of the two archives, names, sizes and deflated sizes alike
// (their times are those of each publish).
bool same_entries(const fsys::path& a, const fsys::path& b) {
  auto first = velmora::zip::Archive::open_file(a);
  auto second = velmora::zip::Archive::open_file(b);
  if (!first || !second || first->size() != second->size()) return false;
  for (std::size_t i = 0; i < first->size(); ++i) {
    auto x = first->entry(i);
    auto y = second->entry(i);
    if (!x || !y || x->name != y->name || x->size != y->size || x->compressed_size != y->compressed_size)
      return false;
  }
  return true;
}

// The floor the writer is measured against, under the same load: every file
// of the folder deflated as the archive deflates it (level 6, raw, libzip's
// memory level) on `threads` threads taking files in any order, the output
// thrown away.
double plain_deflate_seconds(const fsys::path& folder, unsigned threads) {
  std::vector<fsys::path> files;
  for (const auto& entry : fsys::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      std::vector<char> in(256 * 1024);
      std::vector<char> out(256 * 1024);
      z_stream stream{};
      deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
      for (std::size_t i = next++; i < files.size(); i = next++) {
        deflateReset(&stream);
        std::ifstream file(files[i], std::ios::binary);
        int flush = Z_NO_FLUSH;
        while (flush != Z_FINISH) {
          file.read(in.data(), static_cast<std::streamsize>(in.size()));
          flush = file.gcount() == 0 ? Z_FINISH : Z_NO_FLUSH;
          stream.next_in = reinterpret_cast<Bytef*>(in.data());
          stream.avail_in = static_cast<uInt>(file.gcount());
          do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
          } while (stream.avail_out == 0);
        }
      }
      deflateEnd(&stream);
    });
  for (std::thread& worker : workers) worker.join();
  return seconds_since(start);
}

std::string load_average() {
  double load[3] = {};
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const fsys::path work =
      argc > 1 ? fsys::path(argv[1])
               : fsys::temp_directory_path() / ("velmora-bench-publish-" + std::to_string(::getpid()));
  fsys::remove_all(work);
  velmora::modpacks::InstalledModpack record;
  record.id = "5f0c2a1e-8b7d-4c3a-9e2f-1a2b3c4d5e6f";
  record.title = "Bench";
  record.game_version = "1.20.1";
  record.loader = "fabric";
  record.loader_version = "0.15.11";
  record.mods_dir = (work / "modpacks" / record.id).string();
  std::printf("building the modpack folder in %s ...\n", record.mods_dir.c_str());
  const std::size_t total = build_folder(record.mods_dir, record);
  std::printf("folder: 480 files, %.1f MB\n", static_cast<double>(total) / 1e6);

  const int port = velmora::bench::free_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string full_name = "bench/velmora-modpack-bench-5f0c2a1e";
  const pid_t server = serve(port, full_name, work);
  for (int i = 0;
       i < 200 && velmora::bench::run({"curl", "-s", "-f", "-o", "/dev/null", base + "/user"}) != 0; ++i)
    ::usleep(20'000);
  velmora::services::Services services = velmora::services::Services::defaults();
  services.github_api = base;
  services.github_uploads = base + "/uploads";

  const unsigned cores = velmora::zip::all_cores_threads();
  std::printf("load average before: %s (%u cores used by the parallel writer)\n", load_average().c_str(),
              cores);
  const Publish single = publish_once(services, work, record, 1);
  const bool single_ok = single.ok && archive_matches_folder(uploaded_archive(work, 1), record);
  const Publish parallel = publish_once(services, work, record, cores);
  const bool parallel_ok = parallel.ok && archive_matches_folder(uploaded_archive(work, 2), record);
  const double plain = plain_deflate_seconds(record.mods_dir, cores);
  std::printf("load average after:  %s\n", load_average().c_str());
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  const bool same =
      single_ok && parallel_ok && same_entries(uploaded_archive(work, 1), uploaded_archive(work, 2));
  if (!single_ok || !parallel_ok) std::fprintf(stderr, "an uploaded archive differs from the folder\n");
  if (single_ok && parallel_ok && !same) std::fprintf(stderr, "the two archives' entries differ\n");

  std::size_t left_beside = 0;
  for (const auto& entry : fsys::directory_iterator(work / "modpacks"))
    left_beside += entry.path() != record.mods_dir;

  std::error_code error;
  const auto archive_size = fsys::file_size(uploaded_archive(work, 2), error);
  std::printf("publish (walk, digests, archive, release, upload):\n");
  std::printf("  one thread:   %6.2f s (cpu %5.2f s), peak resident memory %5.1f MB%s\n", single.seconds,
              single.cpu_seconds, single.peak_mb, single_ok ? "" : " (FAILED)");
  std::printf("  %u threads:    %6.2f s (cpu %5.2f s), peak resident memory %5.1f MB%s\n", cores,
              parallel.seconds, parallel.cpu_seconds, parallel.peak_mb, parallel_ok ? "" : " (FAILED)");
  std::printf("  ratio:        %6.2f of the single thread's time (goal: at most 0.25 on 8 cores)\n",
              parallel.seconds / single.seconds);
  std::printf("the files deflated alone on %u threads, in any order, written nowhere: %.2f s\n", cores,
              plain);
  std::printf("uploaded archive:          %.1f MB (%.0f MB/s of folder on %u threads), same entries: %s\n",
              static_cast<double>(error ? 0 : archive_size) / 1e6,
              static_cast<double>(total) / 1e6 / parallel.seconds, cores, same ? "yes" : "NO");
  std::printf("files left beside folder:  %zu\n", left_beside);
  const bool bounded = single.peak_mb < peak_goal_mb && parallel.peak_mb < peak_goal_mb;
  std::printf("goal for the peak memory:  under %.0f MB%s\n", peak_goal_mb, bounded ? "" : " (FAILED)");
  if (argc <= 1) fsys::remove_all(work);
  return same && left_beside == 0 && bounded ? 0 : 1;
}
