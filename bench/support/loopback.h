// What the benchmarks share: incompressible test files, a loopback nginx
// serving a folder, child processes and timing.
#pragma once

#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::bench {

// Writes `size` pseudo-random bytes (incompressible, like jars and textures)
// and hands each piece to `seen` (for digests).
template <class Seen>
void write_random_file(const std::filesystem::path& path, std::size_t size, std::mt19937_64& random,
                       Seen seen) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string chunk(64 * 1024, '\0');
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    for (std::size_t i = 0; i < n; i += 8) {
      const std::uint64_t v = random();
      std::memcpy(chunk.data() + i, &v, std::min<std::size_t>(8, n - i));
    }
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    seen(std::string_view(chunk.data(), n));
    left -= n;
  }
}

inline int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

inline pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Runs `argv` to its end; `usage`, when given, receives what it used.
inline int run(const std::vector<std::string>& argv, rusage* usage = nullptr) {
  const pid_t pid = spawn(argv);
  int status = 0;
  ::wait4(pid, &status, 0, usage);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "CPU 0.21 s, 3012 page faults, 845 context switches": what a child used.
inline std::string usage_text(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  char text[128];
  std::snprintf(text, sizeof text, "CPU %.2f s, %ld page faults, %ld context switches",
                seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt,
                usage.ru_nvcsw + usage.ru_nivcsw);
  return text;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// nginx serving `root` on 127.0.0.1:port, its files kept in `work`; stopped
// when the value goes.
class LoopbackNginx {
 public:
  LoopbackNginx(const std::filesystem::path& work, const std::filesystem::path& root, int port)
      : base_("http://127.0.0.1:" + std::to_string(port)) {
    const std::filesystem::path conf = work / "nginx.conf";
    std::ofstream(conf) << (::geteuid() == 0 ? "user root;\n" : "") << "worker_processes 2;\npid "
                        << (work / "nginx.pid").string() << ";\nerror_log " << (work / "error.log").string()
                        << ";\nevents { worker_connections 1024; }\n"
                        << "http { access_log " << (work / "access.log").string()
                        << "; sendfile on; keepalive_requests 100000;\n"
                        << "  server { listen 127.0.0.1:" << port << "; root " << root.string() << "; } }\n";
    pid_ = spawn({"nginx", "-p", work.string(), "-c", conf.string(), "-g", "daemon off;"});
  }
  ~LoopbackNginx() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  LoopbackNginx(const LoopbackNginx&) = delete;
  LoopbackNginx& operator=(const LoopbackNginx&) = delete;

  const std::string& base() const { return base_; }
  // Waits until `path` answers.
  void wait_for(const std::string& path) const {
    for (int i = 0; i < 200 && run({"curl", "-s", "-f", "-o", "/dev/null", base_ + path}) != 0; ++i)
      ::usleep(20'000);
  }

 private:
  std::string base_;
  pid_t pid_ = -1;
};

// The config file of `curl -K` that fetches every URL to its output path.
inline void write_curl_config(const std::filesystem::path& config,
                              const std::vector<std::pair<std::string, std::filesystem::path>>& downloads) {
  std::ofstream out(config);
  for (const auto& [url, target] : downloads) {
    std::filesystem::create_directories(target.parent_path());
    out << "url = \"" << url << "\"\noutput = \"" << target.string() << "\"\n";
  }
}

// `curl --parallel --parallel-max 16` on the files of a config.
inline std::vector<std::string> curl_parallel_command(const std::filesystem::path& config) {
  return {"curl", "-s", "--no-progress-meter", "--parallel", "--parallel-max", "16", "-K", config.string()};
}

// `curl --parallel --parallel-max 16` fetching every URL to its output path;
// the time it took, negative when curl failed. `usage`: as for run().
inline double curl_parallel(const std::filesystem::path& config,
                            const std::vector<std::pair<std::string, std::filesystem::path>>& downloads,
                            rusage* usage = nullptr) {
  write_curl_config(config, downloads);
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  const int status = run(curl_parallel_command(config), usage);
  const double took = seconds_since(start);
  return status == 0 ? took : -took;
}

}  // namespace velmora::bench
