// What run_capture keeps of one output stream of a child: a child may write
// without end, and an error text needs only how the output began and ended.
// Internal to the process layer; capture.h says what callers get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::process::detail {

class KeptOutput {
 public:
  // Keeps the first and the last `keep` bytes (more than 0) of the stream.
  explicit KeptOutput(std::size_t keep) : keep_(keep) {}

  void append(std::string_view bytes);

  // The whole stream when nothing was left out; otherwise its first bytes,
  // the line "[... N octets omis ...]" and its last bytes.
  std::string text() &&;

 private:
  void overwrite_oldest(std::string_view bytes);

  std::size_t keep_;
  std::string head_;
  // The bytes after the head, a ring once it holds `keep_` of them: `oldest_`
  // is where the earliest one lies.
  std::string tail_;
  std::size_t oldest_ = 0;
  std::uint64_t left_out_ = 0;
};

}  // namespace velmora::process::detail
