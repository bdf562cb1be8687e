/*
 * Builds a zip archive whose entries are deflated by worker jobs and handed to libzip as finished
 * data. Adding an entry stores its input in a slot and registers that slot with libzip as a
 * callback source. Closing starts the jobs over the live slots, in archive order, and calls
 * zip_close, which pulls each entry through its slot: stat and open wait for the job, read copies
 * the deflated bytes, close releases them. The slots share one record of the first failure, which
 * is reported ahead of libzip's own error.
 */
#include "platform/zip/writer.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/fs/atomic_file.h"
#include "platform/fs/fd.h"
#include "platform/fs/files.h"
#include "platform/zip/deflate_jobs.h"
#include "platform/zip/output.h"

namespace velmora::zip {

namespace {

// The message belongs to the zip_error_t, so it is copied into the Error at once.
Error archive_error(zip_t* archive) { return Error{zip_error_strerror(zip_get_error(archive))}; }

}  // namespace

unsigned all_cores_threads() {
  // The processors this process may run on, which a container or `taskset` may limit.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int count = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  return static_cast<unsigned>(std::clamp(count, 1, 8));
}

// One entry with content, as libzip sees it: a source that hands over the
// data the jobs deflated, so libzip writes it as it is instead of deflating.
struct Slot {
  DeflateInput input;
  DeflateJobs* jobs = nullptr;  // set by close()
  std::size_t job = 0;          // the entry's place among the jobs
  Deflated* data = nullptr;     // between open and close
  zip_stat_t stat{};
  // Stays set after the data is released, so that a later stat is answered from `stat` without
  // going back to the jobs.
  bool known = false;  // `stat` is filled
  std::uint64_t position = 0;
  zip_error_t error{};
  std::optional<WriteError>* failure = nullptr;  // the writer's first failure

  Slot() { zip_error_init(&error); }
  ~Slot() { zip_error_fini(&error); }

  // Leaves the failure in two places: the slot's zip error, which libzip asks for through
  // ZIP_SOURCE_ERROR, and the writer's shared record, which keeps the first one only, with the
  // system's error code when a source is to blame.
  zip_int64_t fail(int zip_code, const DeflateFailure& why) {
    zip_error_set(&error, zip_code, why.error.value());
    if (!*failure)
      *failure =
          WriteError{why.source ? fs::disk_error_text(why.error) : std::string(zip_error_strerror(&error)),
                     why.source ? why.error : std::error_code()};
    return -1;
  }

  // The deflated data, waited for once.
  zip_int64_t fetch() {
    if (data || known) return 0;
    // `jobs` is set only while write_entries() runs; a stat or open at another moment, with no
    // stored result, fails here instead of dereferencing null.
    if (!jobs) {
      zip_error_set(&error, ZIP_ER_INTERNAL, 0);
      return -1;
    }
    auto got = jobs->wait(job);
    if (!got) return fail(got.error().source ? ZIP_ER_READ : ZIP_ER_WRITE, got.error());
    data = *got;
    zip_stat_init(&stat);
    // Everything is declared up front: data that says it is already deflated, on an entry set to
    // deflate, is copied by libzip without another pass.
    stat.valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
    stat.size = data->size;
    stat.comp_size = data->packed;
    stat.crc = data->crc;
    stat.comp_method = ZIP_CM_DEFLATE;
    stat.mtime = data->mtime;
    known = true;
    return 0;
  }

  // Gives at most `length` bytes and returns the count, 0 at the end. One call never crosses from
  // the head into the work file: with a head of 100 bytes, position 90 and length 50, it gives 10,
  // and the next call starts at offset 0 of the file.
  zip_int64_t read(void* buffer, zip_uint64_t length) {
    if (!data) {
      zip_error_set(&error, ZIP_ER_INTERNAL, 0);
      return -1;
    }
    char* out = static_cast<char*>(buffer);
    std::size_t given = 0;
    const std::string& head = data->head;
    if (position < head.size()) {
      given = static_cast<std::size_t>(std::min<std::uint64_t>(length, head.size() - position));
      std::memcpy(out, head.data() + position, given);
    } else if (position < data->packed) {
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(length, data->packed - position));
      const ssize_t count =
          ::pread(data->rest.get(), out, wanted, static_cast<off_t>(position - head.size()));
      // `packed` promised more bytes here, so an early end of file is an error too; having no
      // errno, it becomes io_error.
      if (count <= 0)
        return fail(ZIP_ER_READ, {count < 0 ? fs::last_error() : std::make_error_code(std::errc::io_error)});
      given = static_cast<std::size_t>(count);
    }
    position += given;
    return static_cast<zip_int64_t>(given);
  }

  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    Slot& slot = *static_cast<Slot*>(self);
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      case ZIP_SOURCE_STAT: {
        if (slot.fetch() < 0) return -1;
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &slot.error);
        if (!stat) return -1;
        *stat = slot.stat;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_OPEN:
        slot.position = 0;
        return slot.fetch();
      case ZIP_SOURCE_READ:
        return slot.read(data, length);
      case ZIP_SOURCE_CLOSE:
        // Written: the data goes, the workers run on.
        if (slot.data) slot.jobs->release(slot.job);
        slot.data = nullptr;
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&slot.error, data, length);
      case ZIP_SOURCE_FREE:
        return 0;  // the writer owns the slot
      default:
        zip_error_set(&slot.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

struct Writer::Impl {
  std::unique_ptr<Output> output;  // outlives the archive, whose source writes into it
  zip_t* archive = nullptr;
  std::filesystem::path target;
  WriterOptions options;
  std::deque<Slot> slots;             // kept alive until the archive is gone
  std::vector<Slot*> by_index;        // libzip's entry index -> its slot (none: a folder)
  std::optional<WriteError> failure;  // the first failure of an entry
  // The body runs before the members are destroyed, so the output and the slots still exist while
  // zip_discard frees the sources that use them.
  ~Impl() {
    if (archive) zip_discard(archive);
  }

  Result<void> add_entry(std::string_view name, DeflateInput input) {
    const std::string text(name);
    if (auto dropped = drop_entry(text); !dropped) return dropped;
    // A deque does not move its elements when it grows at the end, which matters because libzip
    // keeps this slot's address as the callback's argument.
    Slot& slot = slots.emplace_back();
    slot.input = std::move(input);
    slot.failure = &failure;
    zip_source_t* source = zip_source_function(archive, &Slot::call, &slot);
    if (!source) return std::unexpected(archive_error(archive));
    zip_int64_t index = zip_file_add(archive, text.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes over the source only on success, so after a failure it must be freed
      // here.
      zip_source_free(source);
      return std::unexpected(archive_error(archive));
    }
    place(static_cast<zip_uint64_t>(index), &slot);
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(options.compression_level)) != 0)
      return std::unexpected(archive_error(archive));
    return apply_entry_options(static_cast<zip_uint64_t>(index));
  }

  // A name added again goes after every entry added before it, not in the
  // first one's place: an entry produced last stays last. The first entry is
  // deleted (libzip then adds anew at the end) and its slot is never read.
  Result<void> drop_entry(const std::string& name) {
    const zip_int64_t old = zip_name_locate(archive, name.c_str(), 0);
    if (old < 0) return {};
    if (zip_delete(archive, static_cast<zip_uint64_t>(old)) != 0)
      return std::unexpected(archive_error(archive));
    // Deleting does not renumber: adding a, b and a again gives indexes 0, 1 and 2, and by_index
    // holds null, b's slot and the new a's slot. The null keeps the first a out of the jobs.
    place(static_cast<zip_uint64_t>(old), nullptr);
    return {};
  }

  void place(zip_uint64_t index, Slot* slot) {
    if (by_index.size() <= index) by_index.resize(index + 1, nullptr);
    by_index[index] = slot;
  }

  Result<void> apply_entry_options(zip_uint64_t index) {
    if (options.modification_time && zip_file_set_mtime(archive, index, *options.modification_time, 0) != 0)
      return std::unexpected(archive_error(archive));
    // For Unix the mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81A4
    // and becomes 0x81A40000.
    if (options.unix_mode &&
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *options.unix_mode << 16) != 0)
      return std::unexpected(archive_error(archive));
    return {};
  }

  // Writes every entry, deflated ahead by the jobs.
  std::expected<void, WriteError> write_entries() {
    std::vector<DeflateInput*> inputs;
    for (Slot* slot : by_index) {
      if (!slot) continue;
      // Job numbers skip folders and deleted entries: for a file, a folder and a file, the two
      // jobs are 0 and 1.
      slot->job = inputs.size();
      inputs.push_back(&slot->input);
    }
    DeflateJobs jobs(std::move(inputs), {options.compression_level, options.threads, fs::folder_of(target)});
    for (Slot* slot : by_index)
      if (slot) slot->jobs = &jobs;
    // Runs the slots' callbacks, which block until their job is done. Success frees the archive;
    // after a failure it is still valid, so its error can be read below and ~Impl discards it.
    const bool closed = zip_close(archive) == 0;
    // The jobs stop before the slots lose them.
    for (Slot* slot : by_index)
      if (slot) slot->jobs = nullptr;
    if (closed) return {};
    if (failure) return std::unexpected(*failure);
    return std::unexpected(WriteError{archive_error(archive).text(), {}});
  }
};

Writer::Writer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Result<Writer> Writer::create(const std::filesystem::path& path, const WriterOptions& options) {
  if (options.compression_level < 0 || options.compression_level > 9)
    return std::unexpected(
        Error{"niveau de compression invalide: " + std::to_string(options.compression_level)});
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->target = path;
  auto output = Output::create(path);
  if (!output) return std::unexpected(Error{fs::disk_error_text(output.error())});
  impl->output = std::move(*output);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = impl->output->source(&error);
  if (source) impl->archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!impl->archive) {
    // The archive takes over the source only when the open succeeds; otherwise it must be freed
    // here, while the output still exists.
    if (source) zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(Error{text});
  }
  zip_error_fini(&error);
  return Writer(std::move(impl));
}

Result<void> Writer::add_bytes(std::string_view name, std::string bytes) {
  DeflateInput input;
  input.size = bytes.size();
  input.bytes = std::move(bytes);
  input.added = std::time(nullptr);
  return impl_->add_entry(name, std::move(input));
}

// A size that cannot be read is passed on as 0, meaning unknown; a missing file is reported when
// its opener runs, during close().
Result<void> Writer::add_file(std::string_view name, const std::filesystem::path& source) {
  std::error_code unknown;
  const std::uintmax_t size = std::filesystem::file_size(source, unknown);
  // The path is captured by value because the opener runs later, when the caller's path may be
  // gone.
  const auto open = [source]() -> std::expected<fs::Fd, std::error_code> {
    fs::Fd file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::unexpected(fs::last_error());
    return file;
  };
  return add_file(name, open, {}, unknown ? 0 : size);
}

Result<void> Writer::add_file(std::string_view name, Opener open, Tap tap, std::uint64_t size) {
  DeflateInput input;
  input.open = std::move(open);
  input.tap = std::move(tap);
  input.size = size;
  return impl_->add_entry(name, std::move(input));
}

Result<void> Writer::add_produced(std::string_view name, Producer produce) {
  DeflateInput input;
  input.produce = std::move(produce);
  return impl_->add_entry(name, std::move(input));
}

// Unlike add_entry(), nothing is dropped first: libzip refuses a folder name that is already
// there. The null slot means that no job is made.
Result<void> Writer::add_directory(std::string_view name) {
  const zip_int64_t index = zip_dir_add(impl_->archive, std::string(name).c_str(), ZIP_FL_ENC_UTF_8);
  if (index < 0) return std::unexpected(archive_error(impl_->archive));
  impl_->place(static_cast<zip_uint64_t>(index), nullptr);
  return impl_->apply_entry_options(static_cast<zip_uint64_t>(index));
}

std::expected<void, WriteError> Writer::close() {
  if (!impl_->archive) return std::unexpected(WriteError{"archive déjà fermée", {}});
  if (auto written = impl_->write_entries(); !written) return written;
  // zip_close has already freed the archive; without the null, ~Impl would discard it again and a
  // second close() would not be refused.
  impl_->archive = nullptr;
  if (auto placed = impl_->output->put_in_place(); !placed)
    return std::unexpected(WriteError{fs::disk_error_text(placed.error()), {}});
  return {};
}

}  // namespace velmora::zip
