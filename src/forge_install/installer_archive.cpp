/*
 * Reads installer, natives and processor jars and turns the zip layer's failures into install
 * errors. An Installer is built by listing(), which records the entry names and then takes over
 * the archive; extract and read_document look a name up in that archive again. Documents go
 * through read_document_entry with a size bound, while files are streamed to disk. How far a read
 * got decides its error: an entry that is absent or cannot be opened is a parse error, and data
 * that fails afterwards is a disk error.
 */
#include "forge_install/installer_archive.h"

#include "forge_install/folders.h"
#include "platform/fs/beneath.h"
#include "platform/http/client.h"
#include "platform/text/utf8.h"
#include "platform/zip/extract.h"
#include "versions/natives.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

ForgeInstallError unreadable(const zip::Error& error) {
  return ForgeInstallError::parse("archive illisible: " + error.text());
}

// A jar read where it lies: one that cannot be opened is the disk error.
std::expected<zip::Archive, ForgeInstallError> open_jar(const stdfs::path& path) {
  auto archive = zip::Archive::open_file(path);
  // Only a failure of the file itself carries a system error worth showing; the other kinds mean
  // the bytes are not a readable archive and become parse errors.
  if (!archive && archive.error().kind == zip::Error::Kind::file)
    return std::unexpected(ForgeInstallError::disk(archive.error().system));
  if (!archive) return std::unexpected(unreadable(archive.error()));
  return std::move(*archive);
}

// A document's content, refused past 16 MB before it is read: `missing` when
// it cannot even be opened, a disk error when its data fails on the way (a
// checksum at the end, say).
std::expected<std::string, ForgeInstallError> read_document_entry(const zip::Archive& archive,
                                                                  std::string_view name,
                                                                  const ForgeInstallError& missing) {
  const auto index = archive.find(name);
  if (!index) return std::unexpected(missing);
  // Set by read_bounded, and the one thing that tells an entry that could not be opened from one
  // whose data failed later.
  bool opened = false;
  auto content = archive.read_bounded(*index, http::max_document_bytes, opened);
  // Tested before `opened`, so an oversized document is reported as such and not as a missing
  // entry, whatever the flag says.
  if (!content && content.error().kind == zip::Error::Kind::too_large)
    return std::unexpected(unreadable(content.error()));
  if (!content && !opened) return std::unexpected(missing);
  if (!content) return std::unexpected(ForgeInstallError::disk(content.error().text()));
  return std::move(*content);
}

// An entry streamed out: the reader's damage is the disk error, as it is for
// a document.
ForgeInstallError extract_error(const zip::ExtractError& error) {
  // A failed write has a system error code, while the other kinds have just the reader's text in
  // `cause`. Callers deal with not_opened first, because it needs a parse error instead.
  if (error.kind == zip::ExtractError::Kind::disk) return ForgeInstallError::disk(error.system);
  return ForgeInstallError::disk(error.cause);
}

// White space at either end of a UTF-8 text, as Unicode counts it.
bool white_space_at(std::string_view text, std::size_t at, std::size_t& length) {
  // The white space beyond ASCII, as UTF-8 byte sequences of two or three bytes. trim_white_space
  // relies on three being the longest.
  static constexpr std::string_view wide[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
                                              "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
                                              "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
                                              "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                              "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  // `at` must lie inside the text. `length` is written only when the result is true.
  const char c = text[at];
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    length = 1;
    return true;
  }
  for (std::string_view sequence : wide)
    if (text.substr(at).starts_with(sequence)) {
      length = sequence.size();
      return true;
    }
  return false;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && white_space_at(text, 0, length)) text.remove_prefix(length);
  // Each pass removes one white space character from the end, and the loop stops at the first pass
  // that removes none.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    // A character's start is not known from the end, so each possible width is tried. The match
    // must also reach the end exactly: in "a x", size 2 finds the space before "x", but its length
    // 1 is not 2, so nothing is cut.
    for (std::size_t size = 1; size <= 3 && size <= text.size(); ++size)
      if (white_space_at(text, text.size() - size, length) && length == size) {
        text.remove_suffix(size);
        trimmed = true;
        break;
      }
  }
  return text;
}

}  // namespace

Installer Installer::listing(zip::Archive archive) {
  Installer installer;
  // An entry that cannot be read from the listing is left out of names_, so contains() answers
  // false for it.
  for (std::size_t index = 0; index < archive.size(); ++index)
    if (auto entry = archive.entry(index)) installer.names_.insert(entry->name);
  // Moved last, because the loop above still reads from the archive.
  installer.archive_ = std::move(archive);
  return installer;
}

std::expected<Installer, ForgeInstallError> Installer::open_file(const stdfs::path& path) {
  auto archive = open_jar(path);
  if (!archive) return std::unexpected(archive.error());
  return listing(std::move(*archive));
}

std::expected<Installer, ForgeInstallError> Installer::open(std::string bytes) {
  auto archive = zip::Archive::open_memory(std::move(bytes));
  if (!archive) return std::unexpected(unreadable(archive.error()));
  return listing(std::move(*archive));
}

// Leaves archive_ unset, which extract and read_document test before use; both then answer with
// the missing entry error.
Installer Installer::none() { return Installer(); }

std::string_view Installer::entry_name(std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  return name;
}

std::expected<void, ForgeInstallError> Installer::extract(std::string_view name,
                                                          const stdfs::path& target) const {
  name = entry_name(name);
  // An installer made by none() takes the same path as an unknown name. Past the next check
  // archive_ is known to be set, so it can be dereferenced.
  const auto index = archive_ ? archive_->find(name) : std::nullopt;
  if (!index) return std::unexpected(ForgeInstallError::missing_entry(name));
  auto extracted = zip::extract_entry(*archive_, *index, target);
  if (!extracted && extracted.error().kind == zip::ExtractError::Kind::not_opened)
    return std::unexpected(ForgeInstallError::missing_entry(name));
  if (!extracted) return std::unexpected(extract_error(extracted.error()));
  return {};
}

std::expected<void, ForgeInstallError> Installer::extract_below(std::string_view name,
                                                                const stdfs::path& folder,
                                                                std::string_view relative) const {
  // The folder has to exist before it can be opened as the root that `relative` is resolved
  // against.
  if (auto made = make_folders(folder); !made) return made;
  auto root = fs::open_folder(folder);
  if (!root) return std::unexpected(ForgeInstallError::disk(root.error()));
  // `place` keeps the parent folder open until this function returns, and the path given to
  // extract() below depends on that open descriptor.
  auto place = fs::file_place_beneath(*root, relative, fs::Missing::make);
  if (!place) return std::unexpected(ForgeInstallError::disk(place.error()));
  // The file is reached through its opened folder, never through the folders' names again.
  return extract(name, fs::descriptor_path(place->folder) / place->name);
}

std::expected<std::string, ForgeInstallError> Installer::read_document(std::string_view name) const {
  name = entry_name(name);
  // Built from the name without its leading slashes, so the text quotes the name that was really
  // looked up.
  const ForgeInstallError missing = ForgeInstallError::missing_entry(name);
  if (!archive_) return std::unexpected(missing);
  return read_document_entry(*archive_, name, missing);
}

std::expected<void, ForgeInstallError> extract_legacy_natives(const stdfs::path& jar,
                                                              const stdfs::path& natives_dir,
                                                              const std::vector<std::string>& exclude) {
  auto archive = open_jar(jar);
  if (!archive) return std::unexpected(archive.error());
  // The filter sees each name as the archive gives it and decides alone what is unpacked;
  // `exclude` is captured by reference, which is enough because it is used during this call.
  auto extracted = zip::extract_files(*archive, natives_dir, [&](std::string_view name) {
    return versions::is_extracted_native(name, exclude);
  });
  if (!extracted && extracted.error().kind == zip::ExtractError::Kind::not_opened)
    return std::unexpected(ForgeInstallError::parse("entrée de jar illisible: " + extracted.error().cause));
  if (!extracted) return std::unexpected(extract_error(extracted.error()));
  return {};
}

std::expected<std::string, ForgeInstallError> read_main_class(const stdfs::path& jar) {
  auto archive = open_jar(jar);
  if (!archive) return std::unexpected(archive.error());
  auto manifest =
      read_document_entry(*archive, "META-INF/MANIFEST.MF",
                          ForgeInstallError::parse("MANIFEST.MF manquant dans " + text::path_text(jar)));
  if (!manifest) return std::unexpected(manifest.error());
  // The whole manifest is checked, not just the line wanted: one invalid byte anywhere in it fails
  // the lookup.
  if (!text::is_valid_utf8(*manifest))
    return std::unexpected(ForgeInstallError::disk("stream did not contain valid UTF-8"));

  std::string_view text = *manifest;
  while (!text.empty()) {
    // On a last line without a newline `end` is npos: the line is then all that remains, and
    // `text` becomes empty, which ends the loop.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // 11 is the length of "Main-Class:". The line "Main-Class: a.B" followed by CR LF has lost its
    // CR above, leaves " a.B" here and returns "a.B".
    if (line.starts_with("Main-Class:")) return std::string(trim_white_space(line.substr(11)));
  }
  return std::unexpected(
      ForgeInstallError::parse("Main-Class manquant dans le manifest de " + text::path_text(jar)));
}

}  // namespace velmora::forge_install
