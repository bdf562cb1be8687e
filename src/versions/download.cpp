/*
 * Puts one file in place by handing the download code a list with a single job, and reports that
 * job's failure as a VersionError.
 */
#include "versions/download.h"


namespace velmora::versions {

std::expected<void, VersionError> download_file(http::TransferPool& pool, const std::string& url,
                                                const std::filesystem::path& path,
                                                const std::optional<std::string>& sha1) {
  downloads::Job job;
  job.url = url;
  job.destination = path;
  if (sha1) job.digest = crypto::Digest{crypto::Algorithm::sha1, *sha1};
  std::vector<downloads::Job> jobs;
  jobs.push_back(std::move(job));
  auto done = downloads::fetch_all(pool, std::move(jobs));
  // The outer error describes the failed job; the one inside it is converted to this module's
  // type.
  if (!done) return std::unexpected(done.error().error.as<VersionError>());
  return {};
}

}  // namespace velmora::versions
