// Test archives built over libzip: stored, deflate and bzip2 entries as
// libzip writes them, and zstd entries (method 93), which libzip cannot write,
// compressed with libzstd and patched into a stored entry's place.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {

struct ZipEntry {
  std::string name;
  std::string content;
  std::uint16_t method = 8;  // 0 stored, 8 deflate, 12 bzip2, 93 zstd
  // That many spaces after `content`, deflated (method 8 only) without ever
  // being held whole: a small archive whose entry honestly unpacks to
  // gigabytes. 1 GiB packs to about 1 MB.
  std::uint64_t blanks = 0;
};

// The archive's bytes, entries in the given order.
std::string build_zip(const std::vector<ZipEntry>& entries);
// Writes build_zip's bytes to `path` (parents created).
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// Overwrites the uncompressed size that both headers of entry `name` declare,
// leaving its data as it is: an archive whose entry lies about its size.
void declare_size(std::string& archive, const std::string& name, std::uint32_t size);

// Makes the central record of entry `name` name the local entry (header and
// data) of entry `shared`: its method, CRC, sizes and offset copied, its own
// local entry left unnamed. Two names then unpack the same bytes.
void share_local_entry(std::string& archive, const std::string& name, const std::string& shared);
// `entries`, then a 1 MiB entry "{folder}big.txt" and nine names
// "{folder}copy0.txt".. "{folder}copy8.txt" whose central records all name
// its local entry: ten names unpacking the same bytes.
std::string build_zip_sharing_one_entry(std::vector<ZipEntry> entries, const std::string& folder);
// Moves the local offset that the central record of entry `name` gives.
void set_local_offset(std::string& archive, const std::string& name, std::uint32_t offset);

// Writes `other` (as long as `name`) over the name that the local header of
// entry `name` gives, its central record left as it is.
void rename_local_header(std::string& archive, const std::string& name, const std::string& other);

// `entries`, twenty small files "{folder}file0.txt".."{folder}file19.txt"
// and a 10 MiB entry "{folder}big.txt" (about 10 KB deflated), under two
// central directories of as many records, each with its end record. The last
// one names `entries` and the small files; the one before it names `entries`
// and "{folder}big.txt" twenty times over its one local entry. libzip reads
// the directory whose entries span the most bytes: the one before.
std::string build_zip_with_two_directories(std::vector<ZipEntry> entries, const std::string& folder);

// `entries` with "{folder}a.txt", followed by a small archive of
// "{folder}b.txt" (`cat a.zip b.zip`): libzip reads the first, zipfile and
// UnZip the second.
std::string build_glued_zips(std::vector<ZipEntry> entries, const std::string& folder);

// The archive Info-ZIP's zip makes of `entries` (files only, their method
// left to zip), in their order, with `options` (such as "-fz", which writes
// zip64 end records whose 32-bit record gives the directory's offset as
// "see zip64").
std::string build_with_info_zip(const std::vector<ZipEntry>& entries,
                                const std::vector<std::string>& options = {});

// The value `width` bytes wide at `at` of the archive's last end record, and
// one to overwrite it (8 and 10 the entry counts, 12 the directory's size,
// 16 its offset).
std::uint64_t end_record_value(const std::string& archive, std::size_t at, std::size_t width);
void set_end_record_value(std::string& archive, std::size_t at, std::size_t width, std::uint64_t value);

// The 22 bytes of an empty zip file as Python's zipfile writes it.
std::string empty_zip_by_zipfile();
// `entries` (files only) and "{folder}resourcepacks/empty.zip" last, holding
// empty_zip_by_zipfile(), packed by Info-ZIP's zip, which stores a ".zip"
// file as it is: an honest archive with a second end record, the empty
// zip's, in its last 64 KiB.
std::string build_zip_holding_an_empty_zip(const std::vector<ZipEntry>& entries, const std::string& folder);

// Honest archives of `entries` (files only) below `folder`, each with the
// entries it holds, which libzip, zipfile and UnZip read alike:
// "an_empty_zip_inside" (build_zip_holding_an_empty_zip), "a_comment"
// (Python's zipfile, with an archive comment) and "zip64" (Info-ZIP's zip
// -fz).
struct HonestArchive {
  std::string label;
  std::string bytes;
  std::vector<ZipEntry> entries;
};
std::vector<HonestArchive> honest_archives(const std::vector<ZipEntry>& entries, const std::string& folder);

// Archives of `entries` (files only) and more below `folder` whose entries
// lie out of place or whose records readers would take differently, each
// with the zip reader's text for it: "shared" (build_zip_sharing_one_entry),
// "past_the_end" and "on_the_directory" (an entry "{folder}a.txt" whose
// offset lies there), "two_directories" (build_zip_with_two_directories),
// "glued" (build_glued_zips), "glued_of_one_layout" (two archives by
// Info-ZIP's zip whose "{folder}a.txt" holds "aaaa" in the first, "bbbb" in
// the second, glued: libzip reads the first, zipfile and UnZip the second),
// "end_record_in_the_comment" (by Python's zipfile, whose archive comment
// is a copy of its end record: libzip reads the directory, zipfile looks for
// it 22 bytes further and refuses the archive), "zip64_locator_elsewhere"
// (the same glued pair by zip -fz: the last zip64 locator points to the
// first archive's zip64 record, which libzip and UnZip read, while zipfile
// reads the second's), "zip64_disagreeing" (by zip -fz, its 32-bit end
// record counting one entry less than its zip64 record: libzip takes the
// zip64 record, UnZip the 32-bit one) and "foreign_local_header" (the local
// header of "{folder}a.txt" names "{folder}z.txt").
struct MisplacedArchive {
  std::string label;
  std::string bytes;
  std::string reader_text;
};
std::vector<MisplacedArchive> misplaced_archives(const std::vector<ZipEntry>& entries,
                                                 const std::string& folder);

// One entry of write_with_libzip: a folder when its name ends in "/", else
// the file `source` when set, else `bytes`.
struct LibzipEntry {
  std::string name;
  std::filesystem::path source = {};
  std::string bytes = {};
};
// The archive libzip writes alone for `entries`, deflating each file entry
// itself at level 6, every entry with the time `time` and the Unix mode
// 100644: the bytes the launcher's writer gives for the same entries.
void write_with_libzip(const std::filesystem::path& path, const std::vector<LibzipEntry>& entries,
                       std::time_t time);

// What libzip reads back of each entry of a written archive: time, Unix
// mode, method, packed size; every entry must be marked as made on Unix.
struct WrittenEntry {
  std::time_t mtime;
  std::uint32_t mode;
  std::uint16_t method;
  std::uint64_t packed;
};
std::map<std::string, WrittenEntry> written_entries(const std::filesystem::path& path);

// The offset of an entry's compressed data inside `archive` (from its local header).
std::size_t entry_data_offset(const std::string& archive, const std::string& name);

}  // namespace velmora::test
