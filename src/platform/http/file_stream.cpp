/*
 * Writes a response body to a file chunk by chunk while counting it against a bound, then reports
 * a write error first, an exceeded bound next and a network error last.
 */
#include "platform/http/file_stream.h"

#include <fcntl.h>

#include <system_error>

#include "platform/fs/fd.h"
#include "platform/fs/whole_io.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/file_writers.h"

namespace velmora::http {

std::expected<Response, DownloadError> stream_to_file(Client& client, const Request& request,
                                                      const StreamedFile& file) {
  using detail::disk_error;
  using detail::network_error;
  fs::Fd out(::open(file.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out) return std::unexpected(disk_error(fs::last_error()));
  const std::uint64_t bound = body_bound(file.size, file.max_size);
  std::uint64_t received = 0;
  std::optional<std::error_code> write_error;
  auto response = client.stream(request, [&](std::string_view chunk) {
    // Counted before the check, so a refused chunk still shows: with a bound of 100 and 90
    // received, a chunk of 20 gives 110 and is not written.
    received += chunk.size();
    if (received > bound) return false;
    auto written = fs::write_all(out.get(), chunk);
    if (!written) write_error = written.error();
    return written.has_value();
  });
  // A stop by the sink also makes `response` a failure, so the sink's own causes are checked
  // first.
  if (write_error) return std::unexpected(disk_error(*write_error));
  if (received > bound)
    return std::unexpected(network_error(past_bound_text(request.url, file.size, file.max_size, received)));
  if (!response) return std::unexpected(network_error(response.error().cause));
  if (auto closed = out.close(); !closed) return std::unexpected(disk_error(closed.error()));
  return std::move(*response);
}

}  // namespace velmora::http
