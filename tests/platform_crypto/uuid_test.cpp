/*
 * Checks the UUID functions: names must map to fixed version 3 identifiers, and random version 4
 * identifiers must have the right form and not repeat.
 */
#include "platform/crypto/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace velmora::crypto {
namespace {

TEST(UuidV3, NameBasedInTheOidNameSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"OfflinePlayer:abc", "63544e28-d8f1-3058-bcb0-01bd998d9069"},
      {"OfflinePlayer:Abc", "35e698f5-116f-32af-b37d-c876bbb71268"},
      {"OfflinePlayer: abc", "a58336f2-c796-3021-a82a-dde130d2391a"},
      {"OfflinePlayer:", "e2da0f96-463c-3747-add8-13c5fcaf723d"},
      {"OfflinePlayer:\xc3\x89lo\xc3\xafse", "cb25518b-5c95-3d17-9d1a-7395622dc886"},  // UTF-8 bytes
  };
  // The expected values show that case, a space after the colon and raw UTF-8 bytes all count, and
  // that nothing after the colon is still a valid name.
  for (const auto& [name, uuid] : cases) {
    EXPECT_EQ(uuid_v3(name), uuid) << name;
    EXPECT_EQ(uuid_v3(name), uuid_v3(name));
  }
}

TEST(UuidV4, FormVersionVariantAndFreshness) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = uuid_v4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    // insert().second is false for a value already in the set, so a repeat fails here.
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

}  // namespace
}  // namespace velmora::crypto
