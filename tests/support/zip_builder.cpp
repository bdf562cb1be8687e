/*
 * Builds zip archives as byte strings, both well-formed ones and ones whose records contradict
 * each other. build_zip packs with libzip and then rewrites header fields in the finished bytes;
 * the functions that alter an archive find the entry to change by walking its central directory.
 * Others run Info-ZIP's zip or Python's zipfile in a child process, and two functions gather the
 * results as named cases. In the builders check() turns a failed step into an exception, while the
 * libzip writer and reader at the end report through gtest.
 */
#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::test {

namespace {

// Zip numbers are little-endian, so they are put together byte by byte, whatever the machine's own
// order: 50 4B 01 02 reads as 0x02014b50. at() throws when an offset runs past the end.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}
std::uint16_t le16(const std::string& bytes, std::size_t at) {
  // Without the unsigned casts a byte of 0x80 or more would be sign-extended where char is signed,
  // and would spoil the high bits.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                    (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}
// Overwrites in place and never grows the string, so the offsets recorded elsewhere in the archive
// stay true.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<char>(value & 0xFF);
  bytes.at(at + 1) = static_cast<char>(value >> 8);
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("zip builder: ") + what);
}

// What the headers must say of an entry handed to libzip already packed. libzip takes the packed
// bytes for the content and records their CRC and size, so the values of the unpacked content wait
// here until the archive is written.
struct Patch {
  std::uint32_t crc;
  std::uint32_t size;
  std::uint16_t method;
};

// Raw deflate data of `content` followed by `blanks` spaces, made of
// self-contained blocks (each flushed in full), so that the block of one
// mebibyte of spaces is packed once and repeated.
struct Packed {
  std::string data;
  std::uint32_t crc;
  std::uint64_t size;
};

std::string deflate_block(z_stream& stream, std::string_view input, int flush) {
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  std::string buffer(64 * 1024, '\0');
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    // Only a stream error is refused. When the output exactly filled the buffer, one more call may
    // find nothing left to write and return Z_BUF_ERROR, which is harmless; the finishing call
    // returns Z_STREAM_END.
    check(deflate(&stream, flush) != Z_STREAM_ERROR, "deflate");
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  } while (stream.avail_out == 0);
  return out;
}

Packed deflate_with_blanks(const std::string& content, std::uint64_t blanks) {
  z_stream stream{};
  // Negative window bits ask for raw deflate without the zlib header and trailer, the form a zip
  // entry holds.
  check(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK,
        "deflate");
  Packed packed{deflate_block(stream, content, Z_FULL_FLUSH), 0, content.size() + blanks};
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
  const std::string mebibyte(1 << 20, ' ');
  // The stream takes in this mebibyte once, though the block may be appended many times or not at
  // all. That works because a full flush ends on a byte boundary and forgets the history, and raw
  // deflate carries no total length or checksum.
  const std::string block = deflate_block(stream, mebibyte, Z_FULL_FLUSH);
  const uLong block_crc = crc32(0L, reinterpret_cast<const Bytef*>(mebibyte.data()), mebibyte.size());
  for (std::uint64_t left = blanks; left > 0;) {
    if (left >= mebibyte.size()) {
      packed.data += block;
      // Gives the CRC of the joined data from the two CRCs and the second length, without reading
      // the spaces again. For 2.5 MiB of blanks this branch runs twice, then the last 524,288
      // spaces are packed below.
      crc = crc32_combine(crc, block_crc, static_cast<z_off_t>(mebibyte.size()));
      left -= mebibyte.size();
      continue;
    }
    const std::string_view rest(mebibyte.data(), left);
    packed.data += deflate_block(stream, rest, Z_FULL_FLUSH);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(rest.size()));
    left = 0;
  }
  // Writes the final block; without it a reader would not find the end of the deflate data.
  packed.data += deflate_block(stream, {}, Z_FINISH);
  deflateEnd(&stream);
  packed.crc = static_cast<std::uint32_t>(crc);
  return packed;
}

// Visits each central directory record: its offset and its name.
template <class F>
void for_each_central_record(const std::string& archive, F visit) {
  // Searches from the back, so where several end records exist the walk follows the last one. Its
  // entry count stands at byte 10 and the directory's offset at byte 16.
  std::size_t eocd = archive.rfind(std::string("PK\x05\x06", 4));
  check(eocd != std::string::npos, "no end of central directory");
  std::size_t count = le16(archive, eocd + 10);
  std::size_t at = le32(archive, eocd + 16);
  for (std::size_t i = 0; i < count; ++i) {
    check(le32(archive, at) == 0x02014b50, "bad central record");
    std::size_t name_length = le16(archive, at + 28);
    // A copy, because a visitor may overwrite the name in the archive: build_zip does so and then
    // still looks up its patch by the old name.
    std::string name = archive.substr(at + 46, name_length);
    visit(at, name);
    // A record is 46 fixed bytes, then the name, the extra field and the comment; a 9-byte name
    // alone puts the next record 55 bytes on. Two of the lengths are read after the visit, so a
    // visitor must leave them and the archive's size as they are.
    at += 46 + name_length + le16(archive, at + 30) + le16(archive, at + 32);
  }
}

}  // namespace

// Works in two passes: libzip writes all entries, then the headers of those that came packed are
// corrected from `patches`, whose key is the name an entry was stored under. Entries that are
// neither zstd nor padded with blanks go to libzip unpacked, and it applies their method itself.
std::string build_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  check(target, "buffer");
  // zip_close gives up the archive's hold on the source. This second reference keeps the buffer
  // alive to be read back, until zip_source_free below.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  check(archive, "open");
  std::vector<std::string> kept;
  // The sources point at the bytes of these strings, and libzip reads them only in zip_close.
  // Without the reservation a growing vector would move its strings, and a short one, whose bytes
  // lie inside the string object, would leave its source dangling.
  kept.reserve(entries.size());
  std::map<std::string, Patch> patches;
  // libzip refuses a name twice; a repeated name is added under a stand-in of
  // the same length and written back over it afterwards.
  std::map<std::string, std::string> renames;
  std::map<std::string, int> seen;
  for (const ZipEntry& entry : entries) {
    std::uint16_t method = entry.method;
    std::string stored_name = entry.name;
    if (seen[entry.name]++ > 0) {
      check(!entry.name.empty(), "empty repeated name");
      stored_name = std::string(entry.name.size(), static_cast<char>('A' + seen[entry.name]));
      renames[stored_name] = entry.name;
    }
    if (entry.blanks > 0) {
      check(entry.method == 8, "blanks need deflate");
      Packed packed = deflate_with_blanks(entry.content, entry.blanks);
      // The size fields patched below are 32 bits wide.
      check(packed.size <= 0xFFFFFFFFu, "blanks past 4 GiB");
      kept.push_back(std::move(packed.data));
      // The packed size needs no patch: libzip stores these bytes as they are, so the length it
      // records is already the right one.
      patches[stored_name] = {packed.crc, static_cast<std::uint32_t>(packed.size), 8};
      method = ZIP_CM_STORE;
    } else if (entry.method == 93) {
      std::string packed(ZSTD_compressBound(entry.content.size()), '\0');
      // The buffer has zstd's worst-case size, so the result fits, and it is cut to the real
      // length afterwards.
      std::size_t size =
          ZSTD_compress(packed.data(), packed.size(), entry.content.data(), entry.content.size(), 3);
      check(!ZSTD_isError(size), "zstd");
      packed.resize(size);
      kept.push_back(std::move(packed));
      uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(entry.content.data()),
                        static_cast<uInt>(entry.content.size()));
      patches[stored_name] = {static_cast<std::uint32_t>(crc),
                              static_cast<std::uint32_t>(entry.content.size()), 93};
      method = ZIP_CM_STORE;
    } else {
      kept.push_back(entry.content);
    }
    zip_source_t* source = zip_source_buffer(archive, kept.back().data(), kept.back().size(), 0);
    check(source, "source");
    zip_int64_t index = zip_file_add(archive, stored_name.c_str(), source, ZIP_FL_ENC_UTF_8);
    check(index >= 0, "add");
    // Set for each entry, since libzip's default could deflate the packed payloads a second time.
    check(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) == 0, "method");
  }
  check(zip_close(archive) == 0, "close");

  check(zip_source_open(target) == 0, "reopen");
  zip_stat_t stat;
  zip_stat_init(&stat);
  check(zip_source_stat(target, &stat) == 0, "stat");
  std::string bytes(stat.size, '\0');
  check(zip_source_read(target, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size()),
        "read");
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);

  // Turn the stored zstd and deflate payloads into entries of their method, in both headers.
  for_each_central_record(bytes, [&](std::size_t at, const std::string& name) {
    if (auto rename = renames.find(name); rename != renames.end()) {
      std::size_t local = le32(bytes, at + 42);
      bytes.replace(at + 46, name.size(), rename->second);
      bytes.replace(local + 30, name.size(), rename->second);
    }
    auto patch = patches.find(name);
    if (patch == patches.end()) return;
    std::size_t local = le32(bytes, at + 42);
    // With this flag the CRC and the sizes follow the data in a descriptor, which the patch does
    // not touch.
    check((le16(bytes, local + 6) & 0x08) == 0, "data descriptor");
    // The same three values stand at different places in the two headers: method at 10 and 8, CRC
    // at 16 and 14, unpacked size at 24 and 22.
    put16(bytes, at + 10, patch->second.method);
    put32(bytes, at + 16, patch->second.crc);
    put32(bytes, at + 24, patch->second.size);
    put16(bytes, local + 8, patch->second.method);
    put32(bytes, local + 14, patch->second.crc);
    put32(bytes, local + 22, patch->second.size);
  });
  return bytes;
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  write_text(path, build_zip(entries));
}

// Changes the declared unpacked size in both headers, for each entry of that name. The data, its
// CRC and its packed size stay, so the headers contradict the data unless `size` is the true one.
void declare_size(std::string& archive, const std::string& name, std::uint32_t size) {
  bool found = false;
  for_each_central_record(archive, [&](std::size_t at, const std::string& entry) {
    if (entry != name) return;
    const std::size_t local = le32(archive, at + 42);
    check((le16(archive, local + 6) & 0x08) == 0, "data descriptor");
    put32(archive, at + 24, size);
    put32(archive, local + 22, size);
    found = true;
  });
  check(found, "no such entry");
}

// Points the central record of `name` at the local entry of `shared`, under its own name. The
// former local entry of `name` stays in the bytes, but this record no longer leads to it. The
// lookup comes first, so a missing `shared` throws before anything changes.
void share_local_entry(std::string& archive, const std::string& name, const std::string& shared) {
  std::size_t from = std::string::npos;
  for_each_central_record(archive, [&](std::size_t at, const std::string& entry) {
    if (entry == shared) from = at;
  });
  check(from != std::string::npos, "no such entry");
  bool found = false;
  for_each_central_record(archive, [&](std::size_t at, const std::string& entry) {
    if (entry != name) return;
    // Method (10), time and date, CRC, both sizes (up to 28); the offset (42).
    archive.replace(at + 10, 18, archive, from + 10, 18);
    archive.replace(at + 42, 4, archive, from + 42, 4);
    found = true;
  });
  check(found, "no such entry");
}

// The copies are first packed as small entries, so that each has a central record to redirect.
// Afterwards ten records lead to one packed mebibyte of spaces: together they declare 10 MiB,
// while the data is there once.
std::string build_zip_sharing_one_entry(std::vector<ZipEntry> entries, const std::string& folder) {
  entries.push_back({folder + "big.txt", "", 8, 1024 * 1024});
  for (int i = 0; i < 9; ++i) entries.push_back({folder + "copy" + std::to_string(i) + ".txt", "x"});
  std::string archive = build_zip(entries);
  for (int i = 0; i < 9; ++i)
    share_local_entry(archive, folder + "copy" + std::to_string(i) + ".txt", folder + "big.txt");
  return archive;
}

// The offset is not checked against the archive's size. The directory walk still works afterwards,
// as it never follows this field, but declare_size and entry_data_offset do follow it.
void set_local_offset(std::string& archive, const std::string& name, std::uint32_t offset) {
  bool found = false;
  for_each_central_record(archive, [&](std::size_t at, const std::string& entry) {
    if (entry != name) return;
    put32(archive, at + 42, offset);
    found = true;
  });
  check(found, "no such entry");
}

// The central record keeps `name`, so later lookups here still go by the old name. Equal lengths
// keep every offset in the archive valid.
void rename_local_header(std::string& archive, const std::string& name, const std::string& other) {
  check(other.size() == name.size(), "names of different lengths");
  bool found = false;
  for_each_central_record(archive, [&](std::size_t at, const std::string& entry) {
    if (entry != name) return;
    archive.replace(le32(archive, at + 42) + 30, other.size(), other);
    found = true;
  });
  check(found, "no such entry");
}

// Lays out the entries' data once, then two directories, each with an end record and the same
// entry count. The first lists the caller's entries and then big.txt twenty times, which declares
// 200 MiB; the second lists the caller's entries and the twenty small files. A reader that starts
// from the last end record sees only the second.
std::string build_zip_with_two_directories(std::vector<ZipEntry> entries, const std::string& folder) {
  const std::size_t own = entries.size();
  constexpr std::size_t copies = 20;
  for (std::size_t i = 0; i < copies; ++i)
    entries.push_back({folder + "file" + std::to_string(i) + ".txt", "x"});
  entries.push_back({folder + "big.txt", "", 8, 10 * 1024 * 1024});
  const std::string built = build_zip(entries);
  std::vector<std::string> records;
  std::size_t directory = 0;
  for_each_central_record(built, [&](std::size_t at, const std::string&) {
    if (records.empty()) directory = at;
    const std::size_t length = 46 + le16(built, at + 28) + le16(built, at + 30) + le16(built, at + 32);
    records.push_back(built.substr(at, length));
  });
  // Local headers and data keep their place at the front, so the offsets in the copied records
  // hold for both directories.
  std::string archive = built.substr(0, directory);
  const auto add_directory = [&](std::size_t first, std::size_t last, const std::string& repeated) {
    const std::size_t offset = archive.size();
    for (std::size_t i = 0; i < own; ++i) archive += records[i];
    for (std::size_t i = first; i < last; ++i) archive += repeated.empty() ? records[i] : repeated;
    std::string end("PK\x05\x06", 4);
    // An end record without a comment is 22 bytes. The zeros left in place are the disk numbers
    // and the comment length.
    end.resize(22, '\0');
    put16(end, 8, static_cast<std::uint16_t>(own + copies));
    put16(end, 10, static_cast<std::uint16_t>(own + copies));
    // Taken before the end record is appended, since the directory's size covers its records
    // alone.
    put32(end, 12, static_cast<std::uint32_t>(archive.size() - offset));
    put32(end, 16, static_cast<std::uint32_t>(offset));
    archive += end;
  };
  add_directory(0, copies, records.back());
  add_directory(own, own + copies, "");
  return archive;
}

namespace {

// Runs `argv` (a program looked up on PATH) in `folder`, to its successful end.
void run_tool(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
  std::vector<char*> args;
  // execvp wants pointers to non-const but does not write through them. They are gathered before
  // the fork, so the child has nothing to allocate.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t child = ::fork();
  check(child >= 0, "fork");
  if (child == 0) {
    // A failed chdir or exec ends in status 127, which the parent reports under the tool's name.
    // _exit keeps the child from running the destructors and flushing the output buffers it copied
    // from the parent.
    if (::chdir(folder.c_str()) == 0) ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  check(::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        argv[0].c_str());
}

// Writes `entries` as files of a folder and runs `tool` in it, followed by
// the archive's path and the entries' names; gives the archive it made.
std::string pack_with(std::vector<std::string> tool, const std::vector<ZipEntry>& entries) {
  // Only the name and content of an entry count here, not its method or blanks. `entries` must not
  // be empty: the tree folder comes into being when the first file is written, and the tool cannot
  // start without it.
  TempDir dir;
  const std::filesystem::path tree = dir / "tree";
  // Beside the tree and not in it, so the archive never lies among the files being packed.
  const std::filesystem::path made = dir / "out.zip";
  tool.push_back(made.string());
  for (const ZipEntry& entry : entries) {
    write_text(tree / entry.name, entry.content);
    tool.push_back(entry.name);
  }
  run_tool(tool, tree);
  return read_text(made);
}

// Python's zipfile packing the names after the archive's path, its archive
// comment the Python expression `comment` of `plain`, the same archive
// packed without one.
std::string pack_with_zipfile(const std::vector<ZipEntry>& entries, const std::string& comment) {
  // `comment` is spliced in as code and evaluated once `plain` exists: "plain[-22:]" makes the
  // comment a copy of the uncommented archive's end record. As the comment comes after everything
  // else, the offset in that copy fits the commented archive too.
  const std::string script =
      "import io, sys, zipfile\n"
      "def pack(target, comment):\n"
      "    with zipfile.ZipFile(target, 'w') as archive:\n"
      "        for name in sys.argv[2:]: archive.write(name)\n"
      "        archive.comment = comment\n"
      "plain = io.BytesIO()\n"
      "pack(plain, b'')\n"
      "plain = plain.getvalue()\n"
      "pack(sys.argv[1], " +
      comment + ")\n";
  return pack_with({"python3", "-c", script}, entries);
}

// The offset of the archive's last end record.
std::size_t end_record(const std::string& archive) {
  const std::size_t at = archive.rfind(std::string("PK\x05\x06", 4));
  check(at != std::string::npos, "no end of central directory");
  return at;
}

// Two archives of `entries` (files only), one with "{folder}a.txt" holding
// "aaaa", the other "bbbb", packed by Info-ZIP's zip with `options` and
// glued together: the same layout in both.
std::string glue_two_of_one_layout(std::vector<ZipEntry> entries, const std::string& folder,
                                   const std::vector<std::string>& options) {
  entries.push_back({folder + "a.txt", "aaaa"});
  const std::string first = build_with_info_zip(entries, options);
  entries.back().content = "bbbb";
  const std::string second = build_with_info_zip(entries, options);
  // The second archive's offsets count from its own start. Read from the start of the joined
  // bytes, they land on the matching fields of the first archive, which holds only while both have
  // the same layout.
  check(first.size() == second.size(), "layouts differ");
  return first + second;
}

}  // namespace

std::string build_with_info_zip(const std::vector<ZipEntry>& entries,
                                const std::vector<std::string>& options) {
  // -X leaves out extra fields such as user ids and file times. The caller's options must precede
  // the archive's path, which pack_with appends.
  std::vector<std::string> tool{"zip", "-q", "-X"};
  tool.insert(tool.end(), options.begin(), options.end());
  return pack_with(tool, entries);
}

// `at` counts from the start of the last end record: 10 with a width of 2 gives the total entry
// count. A width above 8 would push the high bytes out of the result.
std::uint64_t end_record_value(const std::string& archive, std::size_t at, std::size_t width) {
  const std::size_t end = end_record(archive);
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(archive.at(end + at + i));
  return value;
}

// Writes the low `width` bytes of `value` and drops the rest. Only the 32-bit end record changes;
// a zip64 record keeps its own numbers.
void set_end_record_value(std::string& archive, std::size_t at, std::size_t width, std::uint64_t value) {
  const std::size_t end = end_record(archive);
  for (std::size_t i = 0; i < width; ++i)
    archive.at(end + at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string build_glued_zips(std::vector<ZipEntry> entries, const std::string& folder) {
  entries.push_back({folder + "a.txt", "aaaa"});
  // The last end record belongs to the archive of b.txt alone, and its offset counts from that
  // archive's start, not from the start of the joined bytes.
  return build_zip(entries) + build_zip({{folder + "b.txt", "bbbb"}});
}

// An archive closed without entries is just its 22-byte end record, which makes it useful as
// content that looks like the end of a zip.
std::string empty_zip_by_zipfile() {
  TempDir dir;
  run_tool({"python3", "-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').close()", "empty.zip"},
           dir.path());
  return read_text(dir / "empty.zip");
}

std::string build_zip_holding_an_empty_zip(const std::vector<ZipEntry>& entries, const std::string& folder) {
  const std::string empty = empty_zip_by_zipfile();
  std::vector<ZipEntry> with_it = entries;
  with_it.push_back({folder + "resourcepacks/empty.zip", empty});
  std::string archive = build_with_info_zip(with_it);
  // The case depends on the inner end record standing unpacked among the data, so it is searched
  // for byte by byte, and the match must finish before the archive does.
  const std::size_t stored = archive.find(empty);
  check(stored != std::string::npos && stored + empty.size() < archive.size(),
        "empty zip not stored as it is");
  return archive;
}

std::vector<HonestArchive> honest_archives(const std::vector<ZipEntry>& entries, const std::string& folder) {
  std::vector<ZipEntry> holding = entries;
  // The same name and bytes that build_zip_holding_an_empty_zip adds itself, so the listed entries
  // agree with the archive.
  holding.push_back({folder + "resourcepacks/empty.zip", empty_zip_by_zipfile()});
  return {{"an_empty_zip_inside", build_zip_holding_an_empty_zip(entries, folder), holding},
          {"a_comment", pack_with_zipfile(entries, "b'fait avec zipfile'"), entries},
          {"zip64", build_with_info_zip(entries, {"-fz"}), entries}};
}

std::vector<MisplacedArchive> misplaced_archives(const std::vector<ZipEntry>& entries,
                                                 const std::string& folder) {
  std::vector<ZipEntry> with_one = entries;
  with_one.push_back({folder + "a.txt", "aaaa"});
  std::string past_end = build_zip(with_one);
  // Just under 2 GiB: far beyond these small archives, yet still positive if read as a signed
  // 32-bit number.
  set_local_offset(past_end, folder + "a.txt", 0x7FFFFFF0);
  // Here the offset stays inside the archive but leads to a central record, whose signature
  // differs from that of a local header.
  std::string on_directory = build_zip(with_one);
  // The last central record is the entry's own.
  set_local_offset(on_directory, folder + "a.txt",
                   static_cast<std::uint32_t>(on_directory.rfind(std::string("PK\x01\x02", 4))));
  std::string foreign = build_zip(with_one);
  rename_local_header(foreign, folder + "a.txt", folder + "z.txt");
  // Both counts of the 32-bit end record (this disk's and the total), one
  // less than the zip64 record's.
  std::string zip64_counting_one_less = build_with_info_zip(with_one, {"-fz"});
  // With three entries from the caller and a.txt added, the zip64 record counts 4 and both fields
  // here get 3.
  for (const std::size_t at : {8, 10})
    set_end_record_value(zip64_counting_one_less, at, 2, with_one.size() - 1);
  return {
      {"shared", build_zip_sharing_one_entry(entries, folder), "entrées qui se chevauchent"},
      {"past_the_end", past_end, "Zip archive inconsistent"},
      {"on_the_directory", on_directory, "Zip archive inconsistent"},
      {"two_directories", build_zip_with_two_directories(entries, folder), "plusieurs répertoires centraux"},
      {"glued", build_glued_zips(entries, folder), "plusieurs répertoires centraux"},
      {"glued_of_one_layout", glue_two_of_one_layout(entries, folder, {}), "plusieurs répertoires centraux"},
      {"end_record_in_the_comment", pack_with_zipfile(with_one, "plain[-22:]"),
       "plusieurs répertoires centraux"},
      {"zip64_locator_elsewhere", glue_two_of_one_layout(entries, folder, {"-fz"}),
       "plusieurs répertoires centraux"},
      {"zip64_disagreeing", zip64_counting_one_less, "plusieurs répertoires centraux"},
      {"foreign_local_header", foreign, "en-tête local d'un autre fichier"}};
}

std::size_t entry_data_offset(const std::string& archive, const std::string& name) {
  std::size_t found = std::string::npos;
  for_each_central_record(archive, [&](std::size_t at, const std::string& entry) {
    if (entry != name) return;
    std::size_t local = le32(archive, at + 42);
    // The name and extra lengths come from the local header, because its extra field can differ
    // from the central one. A header at 100 with a 9-byte name and 28 extra bytes puts the data at
    // 167.
    found = local + 30 + le16(archive, local + 26) + le16(archive, local + 28);
  });
  check(found != std::string::npos, "no such entry");
  return found;
}

// ZIP_EXCL makes an existing file at `path` a failure. A failed ASSERT returns from this function
// alone, so the caller goes on unless it checks for it.
void write_with_libzip(const std::filesystem::path& path, const std::vector<LibzipEntry>& entries,
                       std::time_t time) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  ASSERT_NE(archive, nullptr);
  for (const LibzipEntry& entry : entries) {
    const bool folder = entry.name.ends_with('/');
    zip_int64_t index = -1;
    if (folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // Without a source path the entry's own bytes are packed. libzip reads either kind only in
      // zip_close, so `entries` and the source files must last until then.
      zip_source_t* source = entry.source.empty()
                                 ? zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0)
                                 : zip_source_file(archive, entry.source.c_str(), 0, -1);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_GE(index, 0) << entry.name;
    const auto at = static_cast<zip_uint64_t>(index);
    if (!folder) {
      ASSERT_EQ(zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 6), 0);
    }
    ASSERT_EQ(zip_file_set_mtime(archive, at, time, 0), 0);
    // Unix keeps the file mode in the upper 16 bits; 0100644 is a regular file that its owner may
    // write and others may read. written_entries shifts it back down.
    ASSERT_EQ(zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

std::map<std::string, WrittenEntry> written_entries(const std::filesystem::path& path) {
  std::map<std::string, WrittenEntry> out;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  EXPECT_NE(archive, nullptr);
  // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so a
  // failed open leaves here with an empty map.
  if (!archive) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes);
    EXPECT_EQ(opsys, ZIP_OPSYS_UNIX) << stat.name;
    // Keyed by name, so of entries with the same name the last one stays.
    out[stat.name] = {stat.mtime, attributes >> 16, stat.comp_method, stat.comp_size};
  }
  // Closes the archive without writing anything back.
  zip_discard(archive);
  return out;
}

}  // namespace velmora::test
