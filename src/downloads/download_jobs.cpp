/*
 * Plans a list of downloads up front, then hands out their outcomes one by one in list order.
 * Building a JobWalk tests the files present and starts the missing transfers; next() mostly just
 * waits for one, but a deferred job is tested and started at its turn. One State holds the plan of
 * each job, the position, the first failure and the pool group used to cancel. fetch_all is the
 * plain loop over next().
 */
#include "downloads/download_jobs.h"

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "downloads/present_files.h"
#include "platform/fs/files.h"

namespace velmora::downloads {

namespace fsys = std::filesystem;

std::size_t default_hashing_threads() {
  // hardware_concurrency() may return 0 when the count is unknown, which becomes 1 here; 16
  // becomes 8.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

namespace {

bool same_digest(const std::optional<crypto::Digest>& a, const std::optional<crypto::Digest>& b) {
  // Two missing digests count as the same expectation; one missing and one given do not.
  if (!a || !b) return !a && !b;
  return a->algorithm == b->algorithm && crypto::same_hex(a->hex, b->hex);
}

PresenceCheck check_of(const Job& job) { return {job.destination.native(), job.digest, job.trust_present}; }

// What the walk does at a job's turn.
struct Plan {
  // A deferred job shares its destination with an earlier job but expects other content, so it
  // must wait until that file is settled.
  enum class Kind { in_place, transfer, shared, deferred } kind = Kind::transfer;
  std::optional<std::future<http::DownloadResult>> transfer;
  std::optional<http::DownloadError> failed;  // known before any transfer (its folder)
};

}  // namespace

struct JobWalk::State {
  http::TransferPool& pool;
  // Must stay declared before `plans`: members are initialised in declaration order, and plans
  // takes its length from the filled list.
  std::vector<Job> jobs;
  std::vector<Plan> plans;
  // The walk's own group, so cancelling it leaves the pool's other transfers alone.
  std::uint64_t group;
  std::size_t next = 0;
  std::optional<Failure> failure;
  std::set<fsys::path> made_folders;

  State(http::TransferPool& chosen, std::vector<Job> list)
      : pool(chosen), jobs(std::move(list)), plans(jobs.size()), group(pool.new_group()) {}

  void plan(std::size_t hashing_threads) {
    // The first job of each destination is tested; later ones follow it.
    // Keyed by text: a path keeps a copy of each of its components.
    std::map<std::string, std::size_t> first_of;
    std::vector<PresenceCheck> checks;
    // The job index behind each check: for destinations a, a, b it holds 0 and 2, so in_place[1]
    // speaks for job 2.
    std::vector<std::size_t> checked;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      auto [first, fresh] = first_of.emplace(jobs[i].destination.native(), i);
      if (fresh) {
        checks.push_back(check_of(jobs[i]));
        checked.push_back(i);
      } else {
        const Job& earlier = jobs[first->second];
        // The further accepted digests count too, since the earlier job may have kept a body the
        // later one would refuse.
        const bool same =
            same_digest(earlier.digest, jobs[i].digest) && earlier.also_accepted == jobs[i].also_accepted;
        plans[i].kind = same ? Plan::Kind::shared : Plan::Kind::deferred;
      }
    }
    const std::vector<bool> in_place = files_in_place(checks, hashing_threads);
    for (std::size_t c = 0; c < checked.size(); ++c) {
      const std::size_t i = checked[c];
      if (in_place[c]) {
        plans[i].kind = Plan::Kind::in_place;
        continue;
      }
      start(i);
      // The walk stops at this job: nothing after it needs to run.
      if (plans[i].failed) break;
    }
  }

  void start(std::size_t i) {
    const Job& job = jobs[i];
    const fsys::path folder = job.destination.parent_path();
    if (!folder.empty() && !made_folders.contains(folder)) {
      std::error_code error;
      fsys::create_directories(folder, error);
      if (error) {
        // Recorded rather than reported at once, so that the jobs before this one still give their
        // outcomes first.
        plans[i].failed = http::DownloadError{http::DownloadError::Side::disk, fs::disk_error_text(error)};
        return;
      }
      made_folders.insert(folder);
    }
    plans[i].transfer = pool.download({.url = job.url,
                                       .target = job.destination,
                                       .digest = job.digest,
                                       .size = job.size,
                                       .headers = job.headers,
                                       .group = group,
                                       .max_size = job.max_size,
                                       .also_accepted = job.also_accepted});
  }

  std::expected<Outcome, Failure> turn(std::size_t i) {
    Plan& plan = plans[i];
    switch (plan.kind) {
      case Plan::Kind::in_place:
        return Outcome::in_place;
      case Plan::Kind::shared:
        return Outcome::shared;
      case Plan::Kind::deferred:
        // Every earlier job has ended by now, so no transfer of this walk is still writing to the
        // destination.
        if (files_in_place({check_of(jobs[i])}, 1).front()) return Outcome::in_place;
        start(i);
        break;
      case Plan::Kind::transfer:
        break;
    }
    if (plan.failed) return std::unexpected(Failure{i, *plan.failed});
    if (!plan.transfer)
      return std::unexpected(
          Failure{i, {http::DownloadError::Side::network, std::string(http::cancelled_text)}});
    auto result = plan.transfer->get();
    // get() can be called once per future; clearing it makes cancel_rest pass over this job.
    plan.transfer.reset();
    if (!result) return std::unexpected(Failure{i, result.error()});
    return Outcome::fetched;
  }

  // Stops every transfer still out and waits for each to end, so that no
  // temporary file outlives the walk.
  void cancel_rest() {
    // Cancelling comes before waiting, otherwise each remaining transfer would run to its natural
    // end.
    pool.cancel_group(group);
    for (Plan& plan : plans) {
      if (plan.transfer && plan.transfer->valid()) plan.transfer->wait();
      plan.transfer.reset();
    }
  }
};

JobWalk::JobWalk(http::TransferPool& pool, std::vector<Job> jobs, std::size_t hashing_threads)
    : state_(std::make_unique<State>(pool, std::move(jobs))) {
  state_->plan(hashing_threads);
}

JobWalk::~JobWalk() {
  // Only a walk left midway has something to stop: next() has already cancelled the rest after a
  // failure, and a finished walk has collected each transfer.
  if (state_->next < state_->jobs.size() && !state_->failure) state_->cancel_rest();
}

std::size_t JobWalk::size() const { return state_->jobs.size(); }
std::size_t JobWalk::position() const { return state_->next; }

std::expected<Outcome, Failure> JobWalk::next() {
  State& state = *state_;
  if (state.failure) return std::unexpected(*state.failure);
  if (state.next >= state.jobs.size())
    return std::unexpected(
        Failure{state.next, {http::DownloadError::Side::network, std::string(http::cancelled_text)}});
  // Advanced first, so position() already names the following job while on_turn runs.
  const std::size_t i = state.next++;
  if (state.jobs[i].on_turn) state.jobs[i].on_turn();
  auto outcome = state.turn(i);
  if (!outcome) {
    state.failure = outcome.error();
    state.cancel_rest();
  }
  return outcome;
}

std::expected<std::vector<Outcome>, Failure> fetch_all(http::TransferPool& pool, std::vector<Job> jobs) {
  JobWalk walk(pool, std::move(jobs));
  std::vector<Outcome> outcomes;
  outcomes.reserve(walk.size());
  // An empty list skips the loop and gives an empty vector, not a failure.
  while (walk.position() < walk.size()) {
    auto outcome = walk.next();
    if (!outcome) return std::unexpected(outcome.error());
    outcomes.push_back(*outcome);
  }
  return outcomes;
}

}  // namespace velmora::downloads
