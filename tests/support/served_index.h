// A real asset index (tests/fixtures/game/assets/indexes) as a fake asset
// service serves it: its own flags ("virtual", "map_to_resources") and names,
// each object given a small body of its own, whose SHA-1 and size the index
// then names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/crypto/digest.h"
#include "support/temp_dir.h"

namespace velmora::test {

struct ServedIndex {
  nlohmann::ordered_json index;
  std::map<std::string, std::string> bodies;  // object name -> body

  // Where the asset service and the game folder keep a body: "ab/ab12...".
  static std::string object_path(const std::string& body) {
    const std::string hash = crypto::sha1_hex(body);
    return hash.substr(0, 2) + "/" + hash;
  }
};

// The index `fixture` ("legacy", "pre-1.6", ...) with its first `keep` objects.
inline ServedIndex served_index(std::string_view fixture, std::size_t keep = SIZE_MAX) {
  ServedIndex served;
  served.index = nlohmann::ordered_json::parse(
      read_text(test::fixture("game/assets/indexes/" + std::string(fixture) + ".json")));
  nlohmann::ordered_json& objects = served.index["objects"];
  while (objects.size() > keep) objects.erase(std::prev(objects.end()));
  for (auto& [name, object] : objects.items()) {
    const std::string body = "asset " + name;
    object["hash"] = crypto::sha1_hex(body);
    object["size"] = body.size();
    served.bodies[name] = body;
  }
  return served;
}

}  // namespace velmora::test
