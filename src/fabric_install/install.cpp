#include "fabric_install/install.h"

#include <cctype>
#include <system_error>

#include "loaders/fabric_profile.h"
#include "loaders/maven.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/http/client.h"
#include "platform/http/url.h"

namespace velmora::fabric_install {

namespace {

namespace stdfs = std::filesystem;
using loaders::FabricInstallError;

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool is_web_address(std::string_view url) {
  return starts_with_no_case(url, "http://") || starts_with_no_case(url, "https://");
}

std::string with_final_slash(std::string base) {
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

std::expected<loaders::FabricProfile, FabricInstallError> fetch_profile(http::Client& client, const std::string& url,
                                                                        std::string_view game_version,
                                                                        std::string_view loader,
                                                                        std::string_view loader_version) {
  auto response = client.get(url);
  if (!response) return std::unexpected(FabricInstallError::network(response.error().text()));
  if (!response->ok())
    return std::unexpected(FabricInstallError::not_published(std::string(loader), std::string(loader_version),
                                                             std::string(game_version)));
  auto profile = loaders::parse_fabric_profile(response->body);
  if (!profile) return std::unexpected(FabricInstallError::network(http::decode_error().text()));
  return std::move(*profile);
}

// Fetches one missing library and writes it whole, or not at all.
std::expected<void, FabricInstallError> download_library(http::Client& client, const std::string& url,
                                                         const stdfs::path& target) {
  if (!is_web_address(url)) return std::unexpected(FabricInstallError::network("builder error"));
  std::error_code error;
  stdfs::create_directories(target.parent_path(), error);
  if (error) return std::unexpected(FabricInstallError::disk(fs::disk_error_text(error)));
  auto response = client.get(url);
  if (!response) return std::unexpected(FabricInstallError::network(response.error().text()));
  if (auto status = http::check_status(*response)) return std::unexpected(FabricInstallError::network(status->text()));
  if (auto written = fs::write_file_atomic(target, response->body); !written)
    return std::unexpected(FabricInstallError::disk(fs::disk_error_text(written.error())));
  return {};
}

bool is_present(const stdfs::path& path) {
  std::error_code error;
  return stdfs::exists(path, error);  // follows links, like a metadata query
}

}  // namespace

std::string profile_url(const Services& services, std::string_view game_version, std::string_view loader,
                        std::string_view loader_version) {
  std::string base;
  if (loader == "fabric") {
    base = services.fabric_meta + "/v2/versions/loader/";
  } else if (loader == "quilt") {
    base = services.quilt_meta + "/v3/versions/loader/";
  } else {
    return {};
  }
  return base + http::encode_component(game_version) + "/" + http::encode_component(loader_version) + "/profile/json";
}

std::expected<loaders::LoaderLaunchInfo, FabricInstallError> ensure_fabric_like_installed(
    const Window& window, const Services& services, const stdfs::path& game_dir, std::string_view game_version,
    std::string_view loader, std::string_view loader_version) {
  const std::string name(loader);
  const std::string version(loader_version);
  emit_progress(window, "Récupération du profil " + name + " " + version + "...");
  const std::string url = profile_url(services, game_version, loader, loader_version);
  if (url.empty())
    return std::unexpected(FabricInstallError::not_published(name, version, std::string(game_version)));

  http::Client client;  // shared by the profile and every library of this call
  auto profile = fetch_profile(client, url, game_version, loader, loader_version);
  if (!profile) return std::unexpected(profile.error());

  const stdfs::path libraries_dir = game_dir / "libraries";
  const std::size_t count = profile->libraries.size();
  loaders::LoaderLaunchInfo result{.main_class = profile->client_main_class()};
  for (std::size_t i = 0; i < count; ++i) {
    const loaders::FabricLibrary& library = profile->libraries[i];
    const auto relative = loaders::maven_path(library.name);
    if (!relative) continue;
    const auto path = fs::join_inside(libraries_dir, *relative);
    if (!path) continue;
    if (!is_present(*path)) {
      const std::string base = with_final_slash(library.url.value_or(services.maven_central));
      emit_progress(window, "Bibliothèque " + name + " " + std::to_string(i + 1) + "/" + std::to_string(count) + "...");
      if (auto fetched = download_library(client, base + *relative, *path); !fetched)
        return std::unexpected(fetched.error());
    }
    result.extra_classpath.push_back(*path);
  }
  emit_progress(window, name + " " + version + " installé.");
  return result;
}

}  // namespace velmora::fabric_install
