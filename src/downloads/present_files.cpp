/*
 * Runs one check per file on several threads, the calling thread among them, and gathers the
 * answers in input order. Threads claim indexes from a shared atomic counter, so one large file
 * being hashed holds up only its own thread.
 */
#include "downloads/present_files.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/fs/presence.h"

namespace velmora::downloads {

namespace {

bool in_place(const PresenceCheck& check) {
  if (!fs::is_present(check.path.c_str())) return false;
  if (!check.digest || check.trust_present) return true;
  // An unreadable file counts as a mismatch: it is fetched again.
  auto digest = crypto::file_digest_hex(check.digest->algorithm, check.path);
  return digest && crypto::same_hex(*digest, check.digest->hex);
}

}  // namespace

std::vector<bool> files_in_place(const std::vector<PresenceCheck>& checks, std::size_t threads) {
  // Not std::vector<bool>: it packs elements into shared bytes, so threads writing neighbouring
  // verdicts would race.
  std::vector<char> verdicts(checks.size(), 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < checks.size(); i = next++) verdicts[i] = in_place(checks[i]) ? 1 : 0;
  };
  // With no checks the upper bound is still 1, because clamp needs its low bound not above its
  // high one.
  const std::size_t count = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, checks.size()));
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  return {verdicts.begin(), verdicts.end()};
}

}  // namespace velmora::downloads
