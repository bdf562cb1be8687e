#include "forge_install/library_record.h"

namespace velmora::forge_install {

namespace {

json::Result<ForgeArtifact> read_artifact(const json::Node& node) {
  static const auto record = json::Record<ForgeArtifact>("ForgeArtifact")
                                 .text("url", &ForgeArtifact::url)
                                 .optional("sha1", [](const json::Node& value, ForgeArtifact& artifact) {
                                   if (value.kind == json::Kind::string) artifact.sha1 = value.string;
                                   return json::Status{};
                                 });
  return record.read(node);
}

json::Result<ForgeLibraryDownloads> read_downloads(const json::Node& node) {
  static const auto record =
      json::Record<ForgeLibraryDownloads>("ForgeLibraryDownloads")
          .optional("artifact", [](const json::Node& value, ForgeLibraryDownloads& downloads) {
            return json::Record<ForgeLibraryDownloads>::assign(
                json::read_optional<ForgeArtifact>(value, read_artifact), downloads.artifact);
          });
  return record.read(node);
}

}  // namespace

const ForgeArtifact* ForgeLibrary::artifact() const {
  if (!downloads || !downloads->artifact) return nullptr;
  return &*downloads->artifact;
}

json::Result<ForgeLibrary> read_forge_library(const json::Node& node) {
  static const auto record =
      json::Record<ForgeLibrary>("ForgeLibrary")
          .text("name", &ForgeLibrary::name)
          .optional_text("url", &ForgeLibrary::url)
          .optional("downloads", [](const json::Node& value, ForgeLibrary& library) {
            return json::Record<ForgeLibrary>::assign(
                json::read_optional<ForgeLibraryDownloads>(value, read_downloads), library.downloads);
          });
  return record.read(node);
}

}  // namespace velmora::forge_install
