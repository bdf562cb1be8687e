// Putting a list of files in place, many at once: library jars (the game's,
// Fabric's and Quilt's, Forge's and NeoForge's, with their installer jars),
// mod files, asset objects. Every installer that knows its files in advance
// goes through here, so that presence tests, digests, size bounds,
// concurrency and the order of texts and errors are the same everywhere.
//
// The file downloads that do not, and why:
//   - one file at a time straight to the transfer pool, which streams and
//     checks it the same way (modpacks/content/item_files.cpp: download_to):
//     a modpack item added by hand (from Modrinth or CurseForge), one file;
//     and, in a CurseForge import, each mod whose author refuses other
//     programs' downloads and that is found on Modrinth
//     (modpacks/curseforge/modrinth_fallback.cpp), looked up and fetched one
//     by one, as each can fail alone and then only leaves its mod unresolved;
//   - the ".mrpack" archive (modpacks/install/install_modpack.cpp), a shared
//     modpack's archive for an install or an update
//     (modpacks/sharing/client.cpp, through the code-hosting client, whose
//     credentials must never follow a redirect to another origin) and a
//     CurseForge modpack archive (modpacks/curseforge/archive_sources.cpp):
//     streamed to a scratch file whatever their status (http/file_stream.h:
//     stream_to_file), as an error page must fail as an invalid archive, and
//     read there, never kept;
//   - the update package (shell/updater/updater.cpp): read into memory,
//     bounded, because it is signature-checked before anything of it is
//     written.
// Every streamed file is bounded: by the size its service announces, never
// past `http::max_file_bytes`.
// Documents (manifests, version JSONs, profiles, API answers) are read into
// memory through the HTTP client; they are no files.
//
// A job names one file: where it comes from, where it goes, and how to tell
// that the file there is the right one. One call (`fetch_all`) or one walk
// (`JobWalk`, for callers that do work between jobs) does this:
//
//   1. Tests in parallel which files are already in place: with a digest, the
//      present file must hash to it (hex compared without regard to case);
//      without one, or with `trust_present`, it must merely exist. Those are
//      not fetched.
//   2. Makes the missing files' parent folders and starts their transfers at
//      once through the pool (bounded, connections reused). Each body streams
//      into a temporary sibling with its digest computed on the way and is
//      renamed over the destination only on a 2xx answer whose digest (and,
//      without a digest, size) is the expected one; a body that passes the
//      expected size or `max_size` stops at once. A failure
//      leaves the old file or none.
//   3. Walks the jobs in their order: calls the job's `on_turn` (e.g. its
//      progress text) once every earlier job has ended well, then waits for
//      its outcome. The first failure in job order is the one reported; the
//      transfers still running are cancelled and their temporary files gone
//      before the call returns.
//
// Two jobs with the same destination: the later one is served by the
// earlier one's file (`Outcome::shared`) when they expect the same digest;
// with another digest it is tested, and fetched if needed, only at its turn.
//
// Example (a mod list with a User-Agent):
//
//   http::TransferPool pool(16);
//   std::vector<downloads::Job> jobs;
//   for (const auto& file : files) {
//     downloads::Job job;
//     job.url = file.url;
//     job.destination = mods / file.name;  // a name tested with fs::join_inside first
//     job.digest = crypto::Digest{crypto::Algorithm::sha512, file.sha512};
//     job.size = file.size;
//     job.headers = {{"User-Agent", agent}};
//     job.on_turn = [&, i = jobs.size()] { say(i + 1, files.size()); };
//     jobs.push_back(std::move(job));
//   }
//   auto outcome = downloads::fetch_all(pool, std::move(jobs));
//   if (!outcome) return failure(outcome.error());  // .index, .error.side, .text()
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/http/transfer_pool.h"

namespace velmora::downloads {

struct Job {
  std::string url;
  std::filesystem::path destination;     // missing parent folders are made
  std::optional<crypto::Digest> digest;  // SHA-1, SHA-256 or SHA-512 hex, any case
  // Further hex digests of that algorithm a fetched body may have instead; a
  // present file is tested against `digest` alone.
  std::vector<std::string> also_accepted = {};
  std::optional<std::uint64_t> size;              // expected length in bytes, when known
  std::uint64_t max_size = http::max_file_bytes;  // the bound, whatever `size` says
  std::vector<http::Header> headers;              // sent with this job's request only
  // A present file is kept without being read (asset objects, named by their
  // digest); the digest still checks a fetched body.
  bool trust_present = false;
  std::function<void()> on_turn;  // called in job order, before its outcome is awaited
};

enum class Outcome {
  in_place,  // the file was already there and passed its test
  fetched,   // downloaded now
  shared,    // an earlier job with the same destination and digest put it there
};

// The failing job's position in the list and why: `error.side` tells the
// network (HTTP texts, status, digest or size) from the disk.
struct Failure {
  std::size_t index = 0;
  http::DownloadError error;
  const std::string& text() const { return error.text(); }
};

// Presence tests run on up to this many threads.
std::size_t default_hashing_threads();

// The jobs started, walked one at a time in order.
class JobWalk {
 public:
  JobWalk(http::TransferPool& pool, std::vector<Job> jobs,
          std::size_t hashing_threads = default_hashing_threads());
  // Cancels the transfers still running and waits until they have ended.
  ~JobWalk();
  JobWalk(const JobWalk&) = delete;
  JobWalk& operator=(const JobWalk&) = delete;

  std::size_t size() const;
  std::size_t position() const;  // of the next job
  // The next job: its `on_turn`, then its outcome. After a failure every
  // later transfer is cancelled and further calls give the same failure.
  std::expected<Outcome, Failure> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Walks every job; one outcome per job, in order, or the first failure.
std::expected<std::vector<Outcome>, Failure> fetch_all(http::TransferPool& pool, std::vector<Job> jobs);

}  // namespace velmora::downloads
