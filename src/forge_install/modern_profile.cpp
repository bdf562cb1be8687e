#include "forge_install/modern_profile.h"

#include <algorithm>

#include "forge_install/record_fields.h"

namespace velmora::forge_install {

namespace {

using json::Node;

json::Result<DataEntry> read_data_entry(const Node& node) {
  static const auto record = json::Record<DataEntry>("DataEntry").text("client", &DataEntry::client);
  return record.read(node);
}

json::Result<ProcessorEntry> read_processor(const Node& node) {
  static const auto record =
      json::Record<ProcessorEntry>("ProcessorEntry")
          .optional("sides",
                    [](const Node& value, ProcessorEntry& entry) {
                      return json::Record<ProcessorEntry>::assign(
                          json::read_optional<std::vector<std::string>>(value, read_texts), entry.sides);
                    })
          .text("jar", &ProcessorEntry::jar)
          .optional("classpath",
                    list_of<ProcessorEntry, std::string>(&ProcessorEntry::classpath, json::read_string))
          .optional("args", list_of<ProcessorEntry, std::string>(&ProcessorEntry::args, json::read_string))
          .optional("outputs",
                    map_of<ProcessorEntry, std::string>(&ProcessorEntry::outputs, json::read_string));
  return record.read(node);
}

json::Result<ModernInstallProfile> read_profile(const Node& node) {
  using P = ModernInstallProfile;
  static const auto record =
      json::Record<P>("ModernInstallProfile")
          .text("version", &P::version)
          .text("json", &P::json)
          .optional("data", map_of<P, DataEntry>(&P::data, read_data_entry))
          .optional("processors", list_of<P, ProcessorEntry>(&P::processors, read_processor))
          .optional("libraries", list_of<P, ForgeLibrary>(&P::libraries, read_forge_library));
  return record.read(node);
}

}  // namespace

bool ProcessorEntry::runs_on_client() const {
  return !sides || std::find(sides->begin(), sides->end(), "client") != sides->end();
}

json::Result<ModernInstallProfile> parse_modern_install_profile(std::string_view text) {
  return json::decode<ModernInstallProfile>(text, read_profile);
}

}  // namespace velmora::forge_install
