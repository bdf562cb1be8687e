// Making loader libraries present under the game's "libraries" folder.
//
// Each library is looked for, in this order, at:
//   1. the file already there (anything at the path counts; never examined),
//   2. the installer's own copy, entry "maven/{relative path}",
//   3. the library's artifact URL,
//   4. its repository (or the default one) + "/" + the relative path
//      (a base that already ends in "/" gets no second one).
// The downloads of one call go through the shared job list
// (downloads/download_jobs.h): they run at once, each body streams into a
// temporary sibling and is renamed into place only for a 2xx answer whose
// SHA-1 and size are the ones the document gives, when it gives them (a SHA-1
// among its "checksums", for a legacy library that lists them). Any
// other status is the parse error "library {coordinate} introuvable ({url},
// code {status})"; a refused body keeps nothing. The libraries are settled in
// list order and the first failure in that order is the one reported (the
// downloads still running are then stopped). Nothing is retried and no other
// source is tried after a failure. A coordinate without a relative path, or
// whose path would leave "libraries", has no path: nothing happens.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forge_install/error.h"
#include "forge_install/installer_archive.h"
#include "forge_install/library_record.h"
#include "platform/http/transfer_pool.h"

namespace velmora::forge_install {

// What one install run's library work shares.
struct LibraryContext {
  std::filesystem::path libraries_dir;
  std::string default_repository;
  http::TransferPool* pool = nullptr;  // one pool for the whole run
  const Installer* installer = nullptr;
};

// Where a library may be fetched from; a present URL is used as it is.
struct LibrarySource {
  std::optional<std::string> repository = {};
  std::optional<std::string> artifact_url = {};
  std::optional<std::string> sha1 = {};    // of the artifact, when the document gives one
  std::optional<std::uint64_t> size = {};  // likewise
  // A legacy library's "checksums": without `sha1`, a download is kept only
  // when its SHA-1 is one of them.
  std::vector<std::string> checksums = {};
};

// One library an install needs.
struct WantedLibrary {
  std::string coordinate;
  LibrarySource source;
};

// The source a library record names: its "url" and artifact, even when empty.
LibrarySource source_of(const ForgeLibrary& library);
// The first profile library named exactly `coordinate`; its empty URLs count
// as absent. Nothing matching: no source.
LibrarySource find_source(const std::vector<ForgeLibrary>& libraries, std::string_view coordinate);

// Where the library `coordinate` lies below `libraries_dir`; none when it has
// no Maven path or that path would leave the folder.
std::optional<std::filesystem::path> library_file(const std::filesystem::path& libraries_dir,
                                                  std::string_view coordinate);

// Each library's path once every one is present (none for a coordinate
// without a path inside "libraries"), in the order asked.
std::expected<std::vector<std::optional<std::filesystem::path>>, ForgeInstallError> ensure_libraries(
    const LibraryContext& context, const std::vector<WantedLibrary>& wanted);

// One library, as ensure_libraries.
std::expected<std::optional<std::filesystem::path>, ForgeInstallError> ensure_library(
    const LibraryContext& context, std::string_view coordinate, const LibrarySource& source);

// "[g:a:v]" -> the absolute path of that library as text, made present when
// the profile gives it a URL or the installer holds it; otherwise only its
// folder is prepared (a processor will write the file). Any other text, and a
// coordinate without a path inside "libraries", comes back unchanged.
std::expected<std::string, ForgeInstallError> resolve_artifact_ref(
    const LibraryContext& context, std::string_view text, const std::vector<ForgeLibrary>& libraries);

}  // namespace velmora::forge_install
