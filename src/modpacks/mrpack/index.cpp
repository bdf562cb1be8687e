#include "modpacks/mrpack/index.h"

#include <utility>

namespace velmora::modpacks {
namespace {

using json::Node;
using json::Record;

const Record<MrpackFileEnv>& env_record() {
  static const Record<MrpackFileEnv> record = [] {
    Record<MrpackFileEnv> r("MrpackFileEnv");
    r.text("client", &MrpackFileEnv::client).optional_text("server", &MrpackFileEnv::server);
    return r;
  }();
  return record;
}

// "hashes" is a map of algorithm names to hex texts; only two names are used.
json::Status read_hashes(const Node& node, MrpackFile& target) {
  if (node.kind == json::Kind::null) return {};
  auto hashes = json::read_map<std::string>(node, json::read_string);
  if (!hashes) return std::unexpected(hashes.error());
  if (auto found = hashes->find("sha1"); found != hashes->end()) target.hashes.sha1 = found->second;
  if (auto found = hashes->find("sha512"); found != hashes->end()) target.hashes.sha512 = found->second;
  return {};
}

const Record<MrpackFile>& file_record() {
  static const Record<MrpackFile> record = [] {
    Record<MrpackFile> r("MrpackFile");
    r.text("path", &MrpackFile::path);
    r.required("downloads", [](const Node& node, MrpackFile& target) {
      return Record<MrpackFile>::assign(json::read_list<std::string>(node, json::read_string),
                                        target.downloads);
    });
    r.optional("env", [](const Node& node, MrpackFile& target) {
      return Record<MrpackFile>::assign(
          json::read_optional<MrpackFileEnv>(node, [](const Node& env) { return env_record().read(env); }),
          target.env);
    });
    r.optional("hashes", read_hashes);
    r.optional("fileSize", [](const Node& node, MrpackFile& target) {
      return Record<MrpackFile>::assign(json::read_optional<std::uint64_t>(node, json::read_u64),
                                        target.file_size);
    });
    return r;
  }();
  return record;
}

const Record<MrpackIndex>& index_record() {
  static const Record<MrpackIndex> record = [] {
    Record<MrpackIndex> r("MrpackIndex");
    r.required("files", [](const Node& node, MrpackIndex& target) {
      return Record<MrpackIndex>::assign(
          json::read_list<MrpackFile>(node, [](const Node& file) { return file_record().read(file); }),
          target.files);
    });
    r.required("dependencies", [](const Node& node, MrpackIndex& target) {
      return Record<MrpackIndex>::assign(json::read_map<std::string>(node, json::read_string),
                                         target.dependencies);
    });
    return r;
  }();
  return record;
}

}  // namespace

json::Result<MrpackIndex> parse_mrpack_index(std::string_view text) {
  return json::decode<MrpackIndex>(text, [](const Node& node) { return index_record().read(node); });
}

}  // namespace velmora::modpacks
