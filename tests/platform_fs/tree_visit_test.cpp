#include "platform/fs/tree_visit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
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

// What a visit reports, each entry by its path from the root as `enter` and
// folder_done let a caller follow it, with its kind: "file", "folder" (when
// its content is done), "link" or "other".
class Recorder {
 public:
  explicit Recorder(std::function<bool(const std::string&)> pass_over = {})
      : pass_over_(std::move(pass_over)) {}

  TreeVisit visit() {
    return {[this](const Fd&, const std::string& name, const struct stat& info) {
              const char* kind = S_ISREG(info.st_mode) ? "file" : S_ISLNK(info.st_mode) ? "link" : "other";
              seen.insert(at_ + name + " " + kind);
              return std::expected<void, std::error_code>();
            },
            [this](const Fd&, const std::string& name) {
              at_.resize(at_.size() - name.size() - 1);
              seen.insert(at_ + name + " folder");
              return std::expected<void, std::error_code>();
            },
            [this](const Fd&, const std::string& name) {
              if (pass_over_ && pass_over_(at_ + name)) return false;
              at_ += name + "/";
              return true;
            }};
  }

  std::set<std::string> seen;

 private:
  std::function<bool(const std::string&)> pass_over_;
  std::string at_;
};

// Files, links (to a folder outside, to a file, to nothing) and a pipe are
// entries with their own status; only real folders are entered, so nothing
// outside the root is reported.
TEST(VisitTree, TellsFilesFoldersAndLinksApartAndNeverFollowsALink) {
  test::TempDir dir;
  const stdfs::path root = dir / "root";
  test::write_text(dir / "outside" / "secret.txt", "outside the root");
  test::write_text(root / "b" / "inner.txt", "abc");
  test::write_text(root / "a.txt", "12345");
  stdfs::create_directories(root / "b" / "empty");
  stdfs::create_directory_symlink(dir / "outside", root / "b" / "to-outside");
  stdfs::create_symlink(root / "a.txt", root / "c-to-file");
  stdfs::create_symlink(dir / "nowhere", root / "d-dangling");
  ASSERT_EQ(::mkfifo((root / "e-pipe").c_str(), 0600), 0);
  auto opened = open_folder(root);
  ASSERT_TRUE(opened);
  Recorder recorder;
  auto done = visit_tree(*opened, recorder.visit());
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(recorder.seen, (std::set<std::string>{"a.txt file", "b folder", "b/empty folder",
                                                  "b/inner.txt file", "b/to-outside link", "c-to-file link",
                                                  "d-dangling link", "e-pipe other"}));
}

// A folder `enter` answers false for is passed over whole, however deep the
// same name is found elsewhere; the caller's descriptor stays usable.
TEST(VisitTree, AFolderPassedOverIsNotEntered) {
  test::TempDir dir;
  test::write_text(dir / "root" / "logs" / "latest.log", "l");
  test::write_text(dir / "root" / "config" / "logs" / "kept.txt", "k");
  auto root = open_folder(dir / "root");
  ASSERT_TRUE(root);
  Recorder recorder([](const std::string& relative) { return relative == "logs"; });
  ASSERT_TRUE(visit_tree(*root, recorder.visit()));
  EXPECT_EQ(recorder.seen,
            (std::set<std::string>{"config folder", "config/logs folder", "config/logs/kept.txt file"}));
  Recorder again;
  ASSERT_TRUE(visit_tree(*root, again.visit()));
  EXPECT_EQ(again.seen.size(), 5u);
}

// Checked in a child process that, when the tests run as the superuser, gives
// up its rights first: permissions bind only an ordinary user. An unreadable
// folder ends the visit with OnError::stop; with skip it is passed over, its
// folder_done still given (so that the way down stays right for the entries
// after it); one `enter` passes over is never opened, so it fails neither.
TEST(VisitTree, AnUnreadableFolderStopsTheVisitOrIsSkipped) {
  test::TempDir dir;
  test::write_text(dir / "a" / "locked" / "hidden.txt", "h");
  test::write_text(dir / "a" / "z.txt", "z");
  stdfs::permissions(dir.path(), stdfs::perms(0755));
  stdfs::permissions(dir / "a", stdfs::perms(0755));
  stdfs::permissions(dir / "a" / "z.txt", stdfs::perms(0644));
  stdfs::permissions(dir / "a" / "locked", stdfs::perms::none);
  const stdfs::path root = dir.path();
  const auto check = [&root] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(10);
    auto folder = open_folder(root);
    if (!folder) std::_Exit(11);
    Recorder stopped;
    auto stop = visit_tree(*folder, stopped.visit(), OnError::stop);
    if (stop || stop.error().value() != EACCES) std::_Exit(12);
    Recorder skipped;
    if (!visit_tree(*folder, skipped.visit(), OnError::skip)) std::_Exit(13);
    if (skipped.seen != std::set<std::string>{"a folder", "a/locked folder", "a/z.txt file"}) std::_Exit(14);
    Recorder passed([](const std::string& relative) { return relative == "a/locked"; });
    if (!visit_tree(*folder, passed.visit(), OnError::stop)) std::_Exit(15);
    std::_Exit(passed.seen == std::set<std::string>{"a folder", "a/z.txt file"} ? 0 : 16);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
  stdfs::permissions(dir / "a" / "locked", stdfs::perms::owner_all);
}

// A folder swapped for a link once `enter` was told of it is a failure, never
// an entry reported under the wrong way down nor entered: with skip it gets
// its folder_done and the entries after it keep their right paths.
TEST(VisitTree, AFolderSwappedForALinkOnceToldOfIsAFailure) {
  for (OnError on_error : {OnError::stop, OnError::skip}) {
    test::TempDir dir;
    test::write_text(dir / "root" / "a" / "x.txt", "x");
    test::write_text(dir / "root" / "b" / "y.txt", "y");
    test::write_text(dir / "outside" / "secret.txt", "s");
    auto root = open_folder(dir / "root");
    ASSERT_TRUE(root);
    Recorder recorder([&](const std::string& relative) {
      if (relative == "a") {
        stdfs::rename(dir / "root" / "a", dir / "moved");
        stdfs::create_directory_symlink(dir / "outside", dir / "root" / "a");
      }
      return false;
    });
    auto done = visit_tree(*root, recorder.visit(), on_error);
    if (on_error == OnError::stop) {
      ASSERT_FALSE(done);
      EXPECT_TRUE(done.error().value() == ENOTDIR || done.error().value() == ELOOP) << done.error().message();
      EXPECT_FALSE(recorder.seen.contains("a/secret.txt file"));
    } else {
      ASSERT_TRUE(done) << done.error().message();
      EXPECT_EQ(recorder.seen, (std::set<std::string>{"a folder", "b folder", "b/y.txt file"}));
    }
  }
}

}  // namespace
}  // namespace velmora::fs
