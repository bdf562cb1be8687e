/*
 * Checks which parts of a new profile are fixed by its input and which are fresh on each call, for
 * offline and Microsoft accounts.
 */
#include "auth/profile_makers.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora::auth {
namespace {

TEST(ProfileMakers, OfflineUuidIsNameBasedAndIdIsFresh) {
  const app::Profile first = make_offline_profile("abc");
  const app::Profile second = make_offline_profile("abc");
  EXPECT_EQ(first.uuid, "63544e28-d8f1-3058-bcb0-01bd998d9069");
  EXPECT_EQ(second.uuid, first.uuid);
  EXPECT_NE(second.id, first.id);
  EXPECT_EQ(first.username, "abc");
  EXPECT_EQ(first.kind, app::AuthKind::Offline);
  EXPECT_EQ(first.access_token, std::nullopt);
  // Index 14 opens the third group of a UUID (8 + 1 + 4 + 1), which starts with the version: 4 is
  // random, 3 is name-based. The size is asserted first so the index is valid.
  ASSERT_EQ(first.id.size(), 36u);
  EXPECT_EQ(first.id[14], '4');
  EXPECT_EQ(first.uuid[14], '3');
}

// Five distinct UUIDs show that case and leading spaces count, and that an empty name is accepted.
TEST(ProfileMakers, NamesAreHashedExactlyAsGiven) {
  std::set<std::string> uuids;
  for (const char* name : {"abc", "Abc", " abc", "", "Éloïse"}) {
    const app::Profile profile = make_offline_profile(name);
    EXPECT_EQ(profile.username, name);
    uuids.insert(profile.uuid);
  }
  EXPECT_EQ(uuids.size(), 5u);
}

TEST(ProfileMakers, MicrosoftProfileKeepsTheGameIdentityAsSent) {
  const app::Profile a = make_microsoft_profile("mc-token", {"0123456789abcdef0123456789ABCDEF", "Steve"});
  const app::Profile b = make_microsoft_profile("mc-token", {"0123456789abcdef0123456789ABCDEF", "Steve"});
  EXPECT_EQ(a.uuid, "0123456789abcdef0123456789ABCDEF");
  EXPECT_EQ(a.username, "Steve");
  EXPECT_EQ(a.kind, app::AuthKind::Microsoft);
  EXPECT_EQ(a.access_token, "mc-token");
  EXPECT_NE(a.id, b.id);
  // With the one fresh field made equal, the whole profiles must match.
  app::Profile b_same_id = b;
  b_same_id.id = a.id;
  EXPECT_EQ(a, b_same_id);
}

}  // namespace
}  // namespace velmora::auth
