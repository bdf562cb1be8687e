// Putting one file of the game installation in place.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "downloads/download_jobs.h"
#include "platform/http/transfer_pool.h"
#include "versions/manifest.h"

namespace velmora::versions {

// A failed download job as the version installer reports it: `disk` for
// the disk side, `network` for everything else.

// Keeps a present file when no digest is given or its SHA-1 equals `sha1`
// (compared without regard to case);
// otherwise fetches `url` through `pool` into a temporary sibling (parent
// folders made first) and keeps it only for a 2xx answer whose digest is
// `sha1` when one is given. The old file stays on any failure.
std::expected<void, VersionError> download_file(http::TransferPool& pool, const std::string& url,
                                                const std::filesystem::path& path,
                                                const std::optional<std::string>& sha1);

}  // namespace velmora::versions
