// The file the writer's archive is built in (writer.h), and the libzip source
// that writes into it.
//
// The file has no name while it is written (O_TMPFILE in the target's
// folder), so an archive cut short by a failure, a dropped writer or the end
// of the process leaves nothing. Only a complete archive is given a name: a
// temporary sibling linked to the file, then renamed over the target. Where
// the file system has no unnamed files, the file is made under that temporary
// sibling name from the start and removed unless put in place.
#pragma once

#include <zip.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/fs/fd.h"

namespace velmora::zip {

class Output {
 public:
  static std::expected<std::unique_ptr<Output>, std::error_code> create(const std::filesystem::path& target);
  ~Output();  // removes the file's name, if it has one and was not put in place
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // A libzip source writing into the file; it refers to this value, which
  // must outlive it.
  zip_source_t* source(zip_error_t* error);
  // Once libzip has written the archive: the file under the target's name.
  std::expected<void, std::error_code> put_in_place();

 private:
  Output(std::filesystem::path target, fs::Fd file, std::filesystem::path named);
  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command);
  zip_int64_t fail(const std::error_code& error);

  std::filesystem::path target_;
  fs::Fd file_;
  std::filesystem::path named_;  // the sibling name, when the file has one
  zip_uint64_t size_ = 0;
  zip_uint64_t position_ = 0;
  bool removed_ = false;  // libzip writes no archive without entries
  zip_error_t error_{};
};

}  // namespace velmora::zip
