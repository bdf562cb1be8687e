/*
 * Maps the keys of an install profile onto its structs through one field table per type, and
 * decodes a text with them. The profile's table leads to those of its data items, processors and
 * libraries, so a single decode call fills the whole tree. Each table is a function-local static:
 * built on the first call, then shared by reference.
 */
#include "forge_install/modern_profile.h"

#include <algorithm>

namespace velmora::forge_install {

const json::Table<DataEntry>& json_table(json::For<DataEntry>) {
  static const json::Table<DataEntry> table("DataEntry", {json::field("client", &DataEntry::client)});
  return table;
}

const json::Table<ProcessorEntry>& json_table(json::For<ProcessorEntry>) {
  using P = ProcessorEntry;
  // "sides" needs no default because its optional member already holds absence, while "jar" has
  // none and so must be given.
  static const json::Table<P> table("ProcessorEntry", {
                                                          json::field("sides", &P::sides),
                                                          json::field("jar", &P::jar),
                                                          json::field("classpath", &P::classpath).otherwise(),
                                                          json::field("args", &P::args).otherwise(),
                                                          json::field("outputs", &P::outputs).otherwise(),
                                                      });
  return table;
}

const json::Table<ModernInstallProfile>& json_table(json::For<ModernInstallProfile>) {
  using P = ModernInstallProfile;
  static const json::Table<P> table("ModernInstallProfile",
                                    {
                                        json::field("version", &P::version),
                                        json::field("json", &P::json),
                                        json::field("data", &P::data).otherwise(),
                                        json::field("processors", &P::processors).otherwise(),
                                        json::field("libraries", &P::libraries).otherwise(),
                                    });
  return table;
}

// An empty "sides" list is not the same as an absent one: [] or ["server"] gives false, no "sides"
// gives true. The match is exact, so "Client" does not count.
bool ProcessorEntry::runs_on_client() const {
  return !sides || std::find(sides->begin(), sides->end(), "client") != sides->end();
}

json::Result<ModernInstallProfile> parse_modern_install_profile(std::string_view text) {
  return json::decode<ModernInstallProfile>(text);
}

}  // namespace velmora::forge_install
