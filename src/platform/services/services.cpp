#include "platform/services/services.h"

#include "platform/fs/regular_file.h"
#include "platform/json/fields.h"

namespace velmora::services {

// Every key of "services.json" may be absent (its member keeps the default);
// a present key must hold the right kind, or the whole file is set aside.
const json::Table<Services>& json_table(json::For<Services>) {
  const auto setting = [](const char* key, auto member) -> json::Field<Services> {
    return json::field(key, member).otherwise_initialised();
  };
  // clang-format off
  static const json::Table<Services> table("Services", {
#define VELMORA_SERVICE_FIELD(key) setting(#key, &Services::key),
      VELMORA_SERVICE_TEXTS(VELMORA_SERVICE_FIELD)
#undef VELMORA_SERVICE_FIELD
      setting("java_roots", &Services::java_roots),
  });
  // clang-format on
  return table;
}

Services load_services(const std::filesystem::path& config_dir) {
  auto bytes = fs::read_document_file(config_dir / "services.json");
  if (!bytes) return Services::defaults();
  auto loaded = json::decode<Services>(*bytes);
  return loaded ? std::move(*loaded) : Services::defaults();
}

}  // namespace velmora::services
