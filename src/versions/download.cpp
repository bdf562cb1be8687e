#include "versions/download.h"


namespace velmora::versions {

VersionError from_download(const downloads::Failure& failure) {
  if (failure.error.side == http::DownloadError::Side::disk) return VersionError::disk(failure.error.cause);
  return VersionError::network(failure.error.cause);
}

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
  if (!done) return std::unexpected(from_download(done.error()));
  return {};
}

}  // namespace velmora::versions
