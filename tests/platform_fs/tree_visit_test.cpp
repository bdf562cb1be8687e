#include "platform/fs/tree_visit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/beneath.h"
#include "support/descriptor_limit.h"
#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

namespace stdfs = std::filesystem;

std::expected<void, std::error_code> nothing(const Fd&, const std::string&) { return {}; }

// A chain of 500 folders with a file at each level is visited whole with
// 64 descriptors.
TEST(VisitTree, AChainDeeperThanTheDescriptorsIsVisitedWhole) {
  test::TempDir dir;
  const int depth = 500;
  {
    auto at = open_folder(dir.path());
    ASSERT_TRUE(at);
    Fd folder = std::move(*at);
    for (int i = 0; i < depth; ++i) {
      ::close(::openat(folder.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      ASSERT_EQ(::mkdirat(folder.get(), "d", 0755), 0);
      folder = Fd(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(folder);
    }
  }
  auto root = open_folder(dir.path());
  ASSERT_TRUE(root);
  const test::DescriptorLimit limit(64);
  int files = 0;
  int folders = 0;
  const TreeVisit visit{[&](const Fd&, const std::string& name, const struct stat& info) {
                          files += name == "f" && S_ISREG(info.st_mode);
                          return std::expected<void, std::error_code>();
                        },
                        [&](const Fd&, const std::string& name) {
                          folders += name == "d";
                          return std::expected<void, std::error_code>();
                        }};
  auto done = visit_tree(*root, visit);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(files, depth);
  EXPECT_EQ(folders, depth);
}

// A folder moved out of the tree while it is visited: the way back up is not
// taken through its new parent, whose entries are never reported.
TEST(VisitTree, AFolderMovedAwayDuringTheVisitEndsIt) {
  test::TempDir dir;
  test::write_text(dir / "root" / "a" / "b" / "f.txt", "f");
  test::write_text(dir / "outside" / "keep.txt", "k");
  auto root = open_folder(dir / "root");
  ASSERT_TRUE(root);
  std::set<std::string> seen;
  const TreeVisit visit{[&](const Fd&, const std::string& name, const struct stat&) {
                          seen.insert(name);
                          if (name == "f.txt") stdfs::rename(dir / "root" / "a" / "b", dir / "outside" / "b");
                          return std::expected<void, std::error_code>();
                        },
                        nothing};
  for (OnError on_error : {OnError::stop, OnError::skip}) {
    auto done = visit_tree(*root, visit, on_error);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().value(), ESTALE);
    EXPECT_EQ(seen, std::set<std::string>{"f.txt"});
    EXPECT_TRUE(stdfs::exists(dir / "outside" / "b" / "f.txt"));
    stdfs::rename(dir / "outside" / "b", dir / "root" / "a" / "b");
    seen.clear();
  }
}

}  // namespace
}  // namespace velmora::fs
