// What a parsed document costs: peak resident memory against the input's
// size, and the time to parse it.
//
// Each case runs in a child process of its own, so that its peak is its own:
//   numbers   a list of one-digit numbers ("[0,1,2,...]"), the worst case for
//             the tree's size per input byte
//   assets    the asset index of 1.17 repeated in one list (a real shape:
//             objects of short strings and integers)
// then the asset index alone is read into its record, as every install does.
//
//   bench_json [MEGABYTES]   (default 50)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/json/json.h"
#include "versions/version_document.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velmora;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double megabytes(double bytes) { return bytes / (1024.0 * 1024.0); }

// Resident memory now, in bytes.
double resident_now() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double resident_peak() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string numbers(std::size_t bytes) {
  std::string text = "[";
  text.reserve(bytes + 2);
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    if (i) text += ',';
    text += static_cast<char>('0' + i % 10);
  }
  return text + "]";
}

std::string assets(std::size_t bytes) {
  const std::string index = read_file(VELMORA_ASSET_INDEX);
  std::string text = "[";
  text.reserve(bytes + index.size() + 2);
  while (text.size() < bytes) {
    if (text.size() > 1) text += ",\n";
    text += index;
  }
  return text + "]";
}

// One case, in this (child) process: the first parse gives the peak, the
// best of the next ones the time.
int measure(const char* name, const std::function<std::string()>& make) {
  const std::string text = make();
  const double before = resident_now();
  const Clock::time_point start = Clock::now();
  {
    auto tree = json::parse(text);
    if (!tree) {
      std::fprintf(stderr, "%s: %s\n", name, tree.error().text().c_str());
      return 1;
    }
  }
  double best = ms_since(start);
  const double peak = resident_peak();
  for (int round = 0; round < 4; ++round) {
    const Clock::time_point again = Clock::now();
    auto tree = json::parse(text);
    best = std::min(best, ms_since(again));
  }
  const double size = static_cast<double>(text.size());
  std::printf("%-8s input %7.1f MB  peak %8.1f MB = %5.1fx input (tree %5.1fx)  parse %8.1f ms  %6.1f MB/s\n",
              name, megabytes(size), megabytes(peak), peak / size, (peak - before) / size, best,
              megabytes(size) / (best / 1000.0));
  return 0;
}

int decode_index() {
  const std::string text = read_file(VELMORA_ASSET_INDEX);
  constexpr int rounds = 40;
  double best = 1e300;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    auto index = versions::read_asset_index(text);
    if (!index) {
      std::fprintf(stderr, "index: %s\n", index.error().text().c_str());
      return 1;
    }
    best = std::min(best, ms_since(start));
  }
  std::printf("index    %.0f KB read into its record in %.2f ms (best of %d)\n", text.size() / 1024.0, best,
              rounds);
  return 0;
}

int in_child(const std::function<int()>& work) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    int status = work();
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bytes = static_cast<std::size_t>((argc > 1 ? std::atof(argv[1]) : 50.0) * 1024 * 1024);
  int failures = 0;
  failures += in_child([&] { return measure("numbers", [&] { return numbers(bytes); }); });
  failures += in_child([&] { return measure("assets", [&] { return assets(bytes); }); });
  failures += in_child(decode_index);
  return failures == 0 ? 0 : 1;
}
