#include "forge_install/libraries.h"

#include <system_error>

#include "loaders/maven.h"
#include "platform/crypto/digest.h"
#include "platform/fs/files.h"
#include "platform/fs/presence.h"
#include "platform/fs/safe_path.h"
#include "platform/http/transfer_pool.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

std::optional<std::string> non_empty(const std::optional<std::string>& text) {
  if (text && !text->empty()) return text;
  return std::nullopt;
}

std::expected<void, ForgeInstallError> write(const stdfs::path& target, std::string_view bytes) {
  if (auto written = fs::write_file_atomic(target, bytes); !written)
    return std::unexpected(ForgeInstallError::disk(written.error()));
  return {};
}

std::expected<void, ForgeInstallError> download(const LibraryContext& context, std::string_view coordinate,
                                                const std::string& url,
                                                const std::optional<std::string>& sha1,
                                                const stdfs::path& target) {
  auto response = context.client->get(url);
  if (!response) return std::unexpected(ForgeInstallError::network(response.error().text()));
  if (!response->ok())
    return std::unexpected(ForgeInstallError::parse("library " + std::string(coordinate) + " introuvable (" +
                                                    url + ", code " + std::to_string(response->status) +
                                                    ")"));
  if (sha1) {
    const std::string received = crypto::sha1_hex(response->body);
    if (received != text::ascii_lower(*sha1))
      return std::unexpected(ForgeInstallError::network(
          http::digest_mismatch_text(crypto::Algorithm::sha1, url, text::ascii_lower(*sha1), received)));
  }
  return write(target, response->body);
}

std::optional<stdfs::path> library_path(const LibraryContext& context, std::string_view coordinate,
                                        std::string& relative) {
  auto maven = loaders::maven_path(coordinate);
  if (!maven) return std::nullopt;
  relative = std::move(*maven);
  return fs::join_inside(context.libraries_dir, relative);
}

std::expected<void, ForgeInstallError> make_parent(const stdfs::path& target) {
  std::error_code error;
  stdfs::create_directories(target.parent_path(), error);
  if (error) return std::unexpected(ForgeInstallError::disk(error));
  return {};
}

}  // namespace

LibrarySource source_of(const ForgeLibrary& library) {
  LibrarySource source{library.url, std::nullopt, std::nullopt};
  if (const ForgeArtifact* artifact = library.artifact()) {
    source.artifact_url = artifact->url;
    source.sha1 = artifact->sha1;
  }
  return source;
}

LibrarySource find_source(const std::vector<ForgeLibrary>& libraries, std::string_view coordinate) {
  for (const ForgeLibrary& library : libraries) {
    if (library.name != coordinate) continue;
    LibrarySource source = source_of(library);
    source.repository = non_empty(source.repository);
    source.artifact_url = non_empty(source.artifact_url);
    return source;
  }
  return {};
}

std::expected<std::optional<stdfs::path>, ForgeInstallError> ensure_library(const LibraryContext& context,
                                                                            std::string_view coordinate,
                                                                            const LibrarySource& source) {
  std::string relative;
  const auto target = library_path(context, coordinate, relative);
  if (!target) return std::optional<stdfs::path>{};
  if (fs::is_present(target->c_str())) return target;
  if (auto made = make_parent(*target); !made) return std::unexpected(made.error());

  const std::string copy = "maven/" + relative;
  if (context.installer && context.installer->contains(copy)) {
    auto bytes = context.installer->read(copy);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = write(*target, *bytes); !written) return std::unexpected(written.error());
    return target;
  }

  std::string url;
  if (source.artifact_url) {
    url = *source.artifact_url;
  } else {
    url = source.repository.value_or(context.default_repository);
    if (!url.ends_with('/')) url += '/';
    url += relative;
  }
  if (auto fetched = download(context, coordinate, url, source.sha1, *target); !fetched)
    return std::unexpected(fetched.error());
  return target;
}

std::expected<std::string, ForgeInstallError> resolve_artifact_ref(
    const LibraryContext& context, std::string_view text, const std::vector<ForgeLibrary>& libraries) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::string(text);
  const std::string_view coordinate = text.substr(1, text.size() - 2);
  std::string relative;
  const auto target = library_path(context, coordinate, relative);
  if (!target) return std::string(text);
  if (fs::is_present(target->c_str())) return text::path_text(*target);

  const LibrarySource source = find_source(libraries, coordinate);
  const bool fetchable = source.repository || source.artifact_url ||
                         (context.installer && context.installer->contains("maven/" + relative));
  if (!fetchable) {
    // A processor's output: only its folder is made ready.
    if (auto made = make_parent(*target); !made) return std::unexpected(made.error());
    return text::path_text(*target);
  }
  if (auto present = ensure_library(context, coordinate, source); !present)
    return std::unexpected(present.error());
  return text::path_text(*target);
}

}  // namespace velmora::forge_install
