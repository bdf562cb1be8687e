// Publishes a synthetic 500 MB modpack folder (several hundred files: jars
// and packs that do not compress, configuration, language and log-like files
// that do) to a loopback code-hosting service twice in the same run: with the
// archive deflated on one thread, then on every core (at most 8). Prints the
// time and the peak resident memory of each publish (goal: a quarter of the
// single thread's time on 8 cores, under 100 MB), the serial tail of the
// parallel one (the time at its end when it kept fewer than two cores busy:
// the archive's last writes, the release and the upload), and the load
// average it ran under. The service's uploads go to a receiver of their own
// origin, as the real service's do, which writes each archive to disk as it
// arrives; its manifest is then checked against the folder's local
// manifest, byte for byte, and the two archives' entries against each
// other. Beside them: the files deflated alone on every core, in any order
// and written nowhere (what the machine's load leaves of the cores, the
// floor of the parallel writer), and `tar | pigz -6` of the folder with as
// many threads into a file (goal: the publish at most 0.85 of it).
// Exits non-zero when a check fails or either peak reaches 100 MB.
//
//   bench_publish [work folder]   (default: a fresh folder under /tmp)
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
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

// Reads one request's head from `fd`; its body's length, or none when the
// connection ends first.
std::optional<std::uint64_t> read_head(int fd) {
  std::string head;
  char c = 0;
  while (head.size() < 64 * 1024 && ::recv(fd, &c, 1, 0) == 1) {
    head += c;
    if (!head.ends_with("\r\n\r\n")) continue;
    std::string lower;
    for (char h : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(h)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::stoull(lower.substr(at + 17));
  }
  return std::nullopt;
}

// The uploads' origin, in a child process of its own: each request's body
// goes to its numbered file as it arrives, read in large pieces so that the
// receiver costs little beside the publish, then the answer of an asset made.
pid_t receive_uploads(int port, const fsys::path& work) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child != 0) return child;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0)
    std::_Exit(1);
  std::vector<char> buffer(1024 * 1024);
  for (int uploads = 0;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    while (const auto length = read_head(fd)) {
      const auto start = std::chrono::steady_clock::now();
      const fsys::path path = uploaded_archive(work, ++uploads);
      const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      std::uint64_t received = 0;
      bool ok = out >= 0;
      while (received < *length) {
        const ssize_t count =
            ::recv(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), *length - received), 0);
        if (count <= 0) break;
        ok = ok && ::write(out, buffer.data(), static_cast<std::size_t>(count)) == count;
        received += static_cast<std::uint64_t>(count);
      }
      if (out >= 0) ::close(out);
      std::printf("  upload: %.1f MB received in %.2f s\n", static_cast<double>(received) / 1e6,
                  seconds_since(start));
      std::fflush(stdout);
      const std::string answer = ok && received == *length
                                     ? "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                                       "Content-Length: 2\r\n\r\n{}"
                                     : "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
      if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(fd);
  }
}

// The API of the service on one loopback origin, in a child process of its
// own; its releases send uploads to `uploads`.
// When each release was asked for, on the steady clock every process
// shares: the moment its archive was whole.
fsys::path releases_file(const fsys::path& work) { return work / "releases.txt"; }

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

pid_t serve(int port, const std::string& full_name, const std::string& uploads, const fsys::path& work) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child != 0) return child;
  httplib::Server server;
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
    std::ofstream(releases_file(work), std::ios::app) << std::to_string(steady_seconds()) << "\n";
    res.status = 201;
    res.set_content(R"({"tag_name":"1.20.1-1","upload_url":")" + uploads + "/repos/" + full_name +
                        R"(/releases/1/assets{?name,label}","assets":[]})",
                    "application/json");
  });
  server.listen("127.0.0.1", port);
  std::_Exit(0);
}

struct Publish {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system, all threads
  double peak_mb = 0;
  double tail = 0;  // the time at the end with fewer than two cores busy
  bool ok = false;
  double ended = 0;  // on the steady clock
};

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The CPU time `pid` used so far, in seconds; negative once it is gone.
double cpu_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One publish with the archive deflated on `threads` threads, in a child
// process so that its peak memory is its own. Its CPU is read every 50 ms:
// the last stretch that kept two cores or more busy ends its parallel part.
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
  double last_cpu = 0;
  double last_busy = 0;
  auto last_sample = start;
  while (::wait4(child, &status, WNOHANG, &usage) == 0) {
    ::usleep(50'000);
    const auto now = std::chrono::steady_clock::now();
    const double cpu = cpu_of(child);
    if (cpu < 0) continue;
    if (cpu - last_cpu >= 2 * std::chrono::duration<double>(now - last_sample).count())
      last_busy = seconds_since(start);
    last_cpu = cpu;
    last_sample = now;
  }
  const double took = seconds_since(start);
  return {took,
          seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0,
          took - last_busy,
          WIFEXITED(status) && WEXITSTATUS(status) == 0,
          steady_seconds()};
}

// `tar | pigz -6 -p threads` of the folder into a file: what the usual tools
// take to pack it on as many threads.
double tar_pigz_seconds(const fsys::path& folder, const fsys::path& out, unsigned threads) {
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  const int status = velmora::bench::run({"sh", "-c",
                                          "tar -C '" + folder.string() + "' -cf - . | pigz -6 -p " +
                                              std::to_string(threads) + " > '" + out.string() + "'"});
  const double took = seconds_since(start);
  return status == 0 ? took : -took;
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
  const int upload_port = velmora::bench::free_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string uploads = "http://127.0.0.1:" + std::to_string(upload_port) + "/uploads";
  const std::string full_name = "bench/velmora-modpack-bench-5f0c2a1e";
  const pid_t server = serve(port, full_name, uploads, work);
  const pid_t receiver = receive_uploads(upload_port, work);
  for (int i = 0;
       i < 200 && velmora::bench::run({"curl", "-s", "-f", "-o", "/dev/null", base + "/user"}) != 0; ++i)
    ::usleep(20'000);
  velmora::services::Services services = velmora::services::Services::defaults();
  services.github_api = base;
  services.github_uploads = uploads;

  const unsigned cores = velmora::zip::all_cores_threads();
  std::printf("load average before: %s (%u cores used by the parallel writer)\n", load_average().c_str(),
              cores);
  const Publish single = publish_once(services, work, record, 1);
  const bool single_ok = single.ok && archive_matches_folder(uploaded_archive(work, 1), record);
  const Publish parallel = publish_once(services, work, record, cores);
  const bool parallel_ok = parallel.ok && archive_matches_folder(uploaded_archive(work, 2), record);
  const double plain = plain_deflate_seconds(record.mods_dir, cores);
  const double pigz = tar_pigz_seconds(record.mods_dir, work / "folder.tar.gz", cores);
  fsys::remove(work / "folder.tar.gz");
  std::printf("load average after:  %s\n", load_average().c_str());
  for (const pid_t pid : {server, receiver}) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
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
  std::vector<double> released;
  std::ifstream releases(releases_file(work));
  for (double at = 0; releases >> at;) released.push_back(at);
  const double after_archive = released.size() == 2 ? parallel.ended - released[1] : -1;
  std::printf(
      "  serial tail:  %6.2f s from the archive whole (the release asked for) to the end; %.2f s at the "
      "end on fewer than two cores\n",
      after_archive, parallel.tail);
  std::printf(
      "tar | pigz -6 -p %u of the folder: %.2f s%s; the publish on %u threads is %.2f of it (goal: at most "
      "0.85)\n",
      cores, std::abs(pigz), pigz < 0 ? " (FAILED)" : "", cores, parallel.seconds / std::abs(pigz));
  std::printf("the files deflated alone on %u threads, in any order, written nowhere: %.2f s\n", cores,
              plain);
  std::printf("uploaded archive:          %.1f MB (%.0f MB/s of folder on %u threads), same entries: %s\n",
              static_cast<double>(error ? 0 : archive_size) / 1e6,
              static_cast<double>(total) / 1e6 / parallel.seconds, cores, same ? "yes" : "NO");
  std::printf("files left beside folder:  %zu\n", left_beside);
  const bool bounded = single.peak_mb < peak_goal_mb && parallel.peak_mb < peak_goal_mb;
  std::printf("goal for the peak memory:  under %.0f MB%s\n", peak_goal_mb, bounded ? "" : " (FAILED)");
  if (argc <= 1) fsys::remove_all(work);
  return same && left_beside == 0 && bounded && pigz >= 0 ? 0 : 1;
}
