/*
 * Splits a stream into a head that fills once and a tail ring that later bytes overwrite, counting
 * what is lost. The ring is put in order only when the text is taken.
 */
#include "platform/process/kept_output.h"

#include <algorithm>

#include "platform/text/left_out.h"

namespace velmora::process::detail {

void KeptOutput::append(std::string_view bytes) {
  const std::size_t to_head = std::min(bytes.size(), keep_ - head_.size());
  head_.append(bytes.substr(0, to_head));
  bytes.remove_prefix(to_head);
  // With keep_ 4, a first piece abcdefghij leaves head abcd, tail ghij and 2 left out.
  if (bytes.size() >= keep_) {
    // Only the piece's own last bytes stay.
    left_out_ += tail_.size() + (bytes.size() - keep_);
    tail_.assign(bytes.substr(bytes.size() - keep_));
    oldest_ = 0;
    return;
  }
  const std::size_t to_tail = std::min(bytes.size(), keep_ - tail_.size());
  tail_.append(bytes.substr(0, to_tail));
  overwrite_oldest(bytes.substr(to_tail));
}

void KeptOutput::overwrite_oldest(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), keep_ - oldest_);
    tail_.replace(oldest_, count, bytes.substr(0, count));
    oldest_ = (oldest_ + count) % keep_;
    left_out_ += count;
    bytes.remove_prefix(count);
  }
}

std::string KeptOutput::text() && {
  if (left_out_ == 0) return std::move(head_) + tail_;
  // With keep_ 4, ij written over efgh gives ijgh and oldest_ 2; rotating restores ghij.
  std::rotate(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(oldest_), tail_.end());
  return std::move(head_) + "\n" + text::left_out_line(left_out_) + "\n" + tail_;
}

}  // namespace velmora::process::detail
