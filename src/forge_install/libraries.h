// Making a loader library present under the game's "libraries" folder.
//
// `ensure_library` looks, in this order, at:
//   1. the file already there (anything at the path counts; never examined),
//   2. the installer's own copy, entry "maven/{relative path}",
//   3. the library's artifact URL,
//   4. its repository (or the default one) + "/" + the relative path
//      (a base that already ends in "/" gets no second one).
// A download is written atomically and only for a 2xx answer; any other
// status is the parse error "library {coordinate} introuvable ({url}, code
// {status})" and writes nothing. When the library names a SHA-1, a download
// with another digest is refused and nothing is kept. Nothing is retried and
// no other source is tried after a failure. A coordinate without a relative
// path, or whose path would leave "libraries", has no path: nothing happens.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forge_install/error.h"
#include "forge_install/installer_archive.h"
#include "forge_install/library_record.h"
#include "platform/http/client.h"

namespace velmora::forge_install {

// What one install run's library work shares.
struct LibraryContext {
  std::filesystem::path libraries_dir;
  std::string default_repository;
  http::Client* client = nullptr;  // one client for the whole run
  const Installer* installer = nullptr;
};

// Where a library may be fetched from; a present URL is used as it is.
struct LibrarySource {
  std::optional<std::string> repository;
  std::optional<std::string> artifact_url;
  std::optional<std::string> sha1;  // of the artifact, when the document gives one
};

// The source a library record names: its "url" and artifact, even when empty.
LibrarySource source_of(const ForgeLibrary& library);
// The first profile library named exactly `coordinate`; its empty URLs count
// as absent. Nothing matching: no source.
LibrarySource find_source(const std::vector<ForgeLibrary>& libraries, std::string_view coordinate);

// The library's path once it is present, or none when the coordinate has no
// path inside "libraries".
std::expected<std::optional<std::filesystem::path>, ForgeInstallError> ensure_library(
    const LibraryContext& context, std::string_view coordinate, const LibrarySource& source);

// "[g:a:v]" -> the absolute path of that library as text, made present when
// the profile gives it a URL or the installer holds it; otherwise only its
// folder is prepared (a processor will write the file). Any other text, and a
// coordinate without a path inside "libraries", comes back unchanged.
std::expected<std::string, ForgeInstallError> resolve_artifact_ref(
    const LibraryContext& context, std::string_view text, const std::vector<ForgeLibrary>& libraries);

}  // namespace velmora::forge_install
