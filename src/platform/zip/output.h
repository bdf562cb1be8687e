// The file the writer's archive is built in (writer.h), and the libzip source
// that writes into it.
//
// The file is a nameless atomic file (fs/atomic_file.h) beside the target:
// an archive cut short by a failure, a dropped writer or the end of the
// process leaves nothing, and only a complete archive is put in place.
#pragma once

#include <zip.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/fs/atomic_file.h"

namespace velmora::zip {

class Output {
 public:
  static std::expected<std::unique_ptr<Output>, std::error_code> create(const std::filesystem::path& target);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // A libzip source writing into the file; it refers to this value, which
  // must outlive it.
  zip_source_t* source(zip_error_t* error);
  // Once libzip has written the archive: the file under the target's name.
  std::expected<void, std::error_code> put_in_place();

 private:
  explicit Output(fs::AtomicFile file);
  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command);
  zip_int64_t fail(const std::error_code& error);

  fs::AtomicFile file_;
  zip_uint64_t size_ = 0;
  zip_uint64_t position_ = 0;
  bool removed_ = false;  // libzip writes no archive without entries
  zip_error_t error_{};
};

}  // namespace velmora::zip
