// Which starts share one window: the same folders, and only those.
#include "shell/instance_name.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmora::shell {
namespace {

TEST(InstanceName, OneNamePerPairOfFolders) {
  // Only the two config folders and the link exist on disk; the data folders and those of user are
  // mere paths, so a name must not depend on their being there.
  test::TempDir dir;
  std::filesystem::create_directories(dir / "a" / "config");
  std::filesystem::create_directories(dir / "b" / "config");
  std::filesystem::create_directory_symlink(dir / "a", dir / "link-to-a");
  const paths::Folders user{dir / "home" / ".config" / "velmora-launcher", dir / "home" / ".local" / "share"};
  const paths::Folders a{dir / "a" / "config", dir / "a" / "data"};
  const paths::Folders b{dir / "b" / "config", dir / "b" / "data"};
  const paths::Folders a_through_link{dir / "link-to-a" / "config", dir / "link-to-a" / "data"};

  // Folders equal to the user's own give the plain name; others add a suffix of sixteen
  // characters.
  EXPECT_EQ(instance_name(user, user), "com.dravo.velmora-launcher");
  const std::string name_a = instance_name(a, user);
  EXPECT_TRUE(name_a.starts_with("com.dravo.velmora-launcher.portable_")) << name_a;
  EXPECT_EQ(name_a.size(), std::string("com.dravo.velmora-launcher.portable_").size() + 16);
  EXPECT_NE(name_a, instance_name(b, user));
  // Another path to the same folder must not open a second window.
  EXPECT_EQ(name_a, instance_name(a_through_link, user));
  // The second argument only decides between plain and suffixed: absent or different, it leaves
  // the suffix unchanged.
  EXPECT_EQ(name_a, instance_name(a, std::nullopt));
  EXPECT_EQ(name_a, instance_name(a, b));
  // A valid application identifier, whatever the folder's name.
  for (const std::string& name : {name_a, instance_name(user, user)})
    EXPECT_TRUE(g_application_id_is_valid(name.c_str())) << name;
}

}  // namespace
}  // namespace velmora::shell
