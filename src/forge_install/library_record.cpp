/*
 * Describes how a Forge library entry is read from JSON: its name, its URL and, under "downloads",
 * an artifact with its own URL, digest and size. The tables nest in that order, and artifact()
 * walks the two optional levels for source_of. Digest and size have lenient readers, so a value of
 * the wrong kind there does not refuse the document.
 */
#include "forge_install/library_record.h"

namespace velmora::forge_install {

namespace {

// Only a text counts as a digest; another value is skipped like an unknown key.
json::Result<std::optional<std::string>> read_digest(const json::Node& node) {
  // A null or a number succeeds with no value, and job_of then sets no digest for that artifact.
  if (node.kind == json::Kind::string) return std::optional<std::string>(std::string(node.string()));
  return std::optional<std::string>();
}

// Only an unsigned integer counts as a length; another value is skipped too.
json::Result<std::optional<std::uint64_t>> read_size(const json::Node& node) {
  // Both -1 and the text "12" give none, which leaves the job's size unset.
  if (node.kind == json::Kind::unsigned_integer) return std::optional<std::uint64_t>(node.unsigned_integer());
  return std::optional<std::uint64_t>();
}

}  // namespace

const json::Table<ForgeArtifact>& json_table(json::For<ForgeArtifact>) {
  // Only the reading half of the two codecs is special; writing goes through json::write_as.
  static const json::Table<ForgeArtifact> table(
      "ForgeArtifact", {
                           json::field("url", &ForgeArtifact::url),
                           json::field("sha1", &ForgeArtifact::sha1,
                                       json::Codec<std::optional<std::string>>{
                                           read_digest, json::write_as<std::optional<std::string>>}),
                           json::field("size", &ForgeArtifact::size,
                                       json::Codec<std::optional<std::uint64_t>>{
                                           read_size, json::write_as<std::optional<std::uint64_t>>}),
                       });
  return table;
}

const json::Table<ForgeLibraryDownloads>& json_table(json::For<ForgeLibraryDownloads>) {
  static const json::Table<ForgeLibraryDownloads> table(
      "ForgeLibraryDownloads", {json::field("artifact", &ForgeLibraryDownloads::artifact)});
  return table;
}

const json::Table<ForgeLibrary>& json_table(json::For<ForgeLibrary>) {
  static const json::Table<ForgeLibrary> table("ForgeLibrary",
                                               {
                                                   json::field("name", &ForgeLibrary::name),
                                                   json::field("url", &ForgeLibrary::url),
                                                   json::field("downloads", &ForgeLibrary::downloads),
                                               });
  return table;
}

const ForgeArtifact* ForgeLibrary::artifact() const {
  // The pointer leads into this record and must not outlive it. On null, source_of leaves the
  // artifact URL, digest and size unset, and download_url turns to the repository.
  if (!downloads || !downloads->artifact) return nullptr;
  return &*downloads->artifact;
}

}  // namespace velmora::forge_install
