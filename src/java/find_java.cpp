/*
 * Picks an installed Java runtime for a required major version. find_java resolves the program
 * name on PATH, probes it and returns at once on an exact match; otherwise it probes bin/java
 * under the root entries and lets choose decide. One Prober serves the whole search, so its set of
 * real paths covers the PATH hit and the roots alike. Candidates stay in probe order, which choose
 * relies on to settle ties.
 */
#include "java/find_java.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

namespace velmora::java {

namespace {

namespace stdfs = std::filesystem;

// Where a PATH lookup of `program` lands, as exec would find it; none when
// nothing executable is there.
std::optional<stdfs::path> resolve_on_path(const std::string& program) {
  // A name with a slash skips the PATH search, as in exec; whether it exists is found out later,
  // by canonical in probe.
  if (program.find('/') != std::string::npos) return stdfs::path(program);
  const char* env = std::getenv("PATH");
  const std::string_view dirs = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t begin = 0;
  // `<=` lets a trailing ":" yield one last empty entry, read as the current folder. With no ":"
  // left, end is dirs.size() and begin then passes it, which ends the loop.
  while (begin <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
    const std::string_view dir = dirs.substr(begin, end - begin);
    const stdfs::path path = (dir.empty() ? stdfs::path(".") : stdfs::path(dir)) / program;
    std::error_code error;
    if (stdfs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0) return path;
    begin = end + 1;
  }
  return std::nullopt;
}

// Probes each real file once; a name that leads nowhere is no candidate.
class Prober {
 public:
  explicit Prober(std::chrono::milliseconds limit) : limit_(limit) {}

  std::optional<std::uint32_t> probe(const stdfs::path& run_as, const stdfs::path& lookup) {
    std::error_code error;
    const stdfs::path real = stdfs::canonical(lookup, error);
    if (error) return std::nullopt;
    // Recorded before the run, so a file that gave no answer is not tried again under another
    // name.
    if (!seen_.insert(real).second) return std::nullopt;
    return java_major_version(run_as, limit_);
  }

 private:
  std::chrono::milliseconds limit_;
  std::set<stdfs::path> seen_;
};

std::vector<stdfs::path> root_entries(const std::vector<stdfs::path>& roots) {
  std::vector<stdfs::path> paths;
  for (const stdfs::path& root : roots) {
    std::error_code error;
    stdfs::directory_iterator it(root, error);
    if (error) continue;
    for (const stdfs::directory_iterator end; it != end; it.increment(error)) {
      // A failed step ends this root only; the entries gathered so far are kept.
      if (error) break;
      paths.push_back(it->path() / "bin" / "java");
    }
  }
  return paths;
}

std::optional<JavaRuntime> choose(const std::vector<JavaRuntime>& candidates, std::uint32_t required) {
  for (const JavaRuntime& candidate : candidates)
    if (candidate.major == required) return candidate;
  const JavaRuntime* best = nullptr;
  // The strict `<` keeps the earliest on a tie: for a required 17, candidates 25, 21, 21 give the
  // first 21.
  for (const JavaRuntime& candidate : candidates)
    if (candidate.major > required && (best == nullptr || candidate.major < best->major)) best = &candidate;
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace

JavaSearch JavaSearch::from(const services::Services& services) {
  JavaSearch search;
  for (const std::string& root : services.java_roots) search.roots.emplace_back(root);
  return search;
}

std::expected<JavaRuntime, JavaNotFound> find_java(std::uint32_t required, const JavaSearch& search) {
  Prober prober(search.probe_limit);
  std::vector<JavaRuntime> candidates;
  if (const auto on_path = resolve_on_path(search.program)) {
    if (const auto major = prober.probe(search.program, *on_path)) {
      if (*major == required) return JavaRuntime{search.program, *major};
      candidates.push_back({search.program, *major});
    }
  }
  for (const stdfs::path& path : root_entries(search.roots)) {
    if (const auto major = prober.probe(path, path)) candidates.push_back({path, *major});
  }
  if (auto chosen = choose(candidates, required)) return *chosen;
  return std::unexpected(JavaNotFound{required});
}

}  // namespace velmora::java
