#include <gtest/gtest.h>

#include <filesystem>

#include "platform/crypto/digest.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"
#include "versions/download.h"

namespace velmora::versions {
namespace {

namespace fsys = std::filesystem;
using test::Reply;

TEST(DownloadFile, KeepsWhatPassesItsTestAndFetchesTheRest) {
  test::FakeServer server;
  server.get("/f", Reply{200, "fresh", "application/octet-stream"});
  test::TempDir dir;
  http::TransferPool pool;
  const std::string url = server.url() + "/f";
  const std::string digest = crypto::sha1_hex("fresh");

  test::write_text(dir / "any", "");  // present, no digest: kept as it is
  EXPECT_TRUE(download_file(pool, url, dir / "any", std::nullopt));
  EXPECT_EQ(test::read_text(dir / "any"), "");
  EXPECT_EQ(server.request_count(), 0u);

  ASSERT_TRUE(download_file(pool, url, dir / "a" / "b" / "new", digest));  // absent: parents made, fetched
  EXPECT_EQ(test::read_text(dir / "a" / "b" / "new"), "fresh");
  EXPECT_TRUE(download_file(pool, url, dir / "a" / "b" / "new", digest));  // matching: no request
  EXPECT_EQ(server.request_count(), 1u);

  test::write_text(dir / "stale", "stale");
  ASSERT_TRUE(download_file(pool, url, dir / "stale", digest));  // mismatch: replaced
  EXPECT_EQ(test::read_text(dir / "stale"), "fresh");

  fsys::create_directories(dir / "folder");  // a folder in the way: kept without digest, a disk error with one
  EXPECT_TRUE(download_file(pool, url, dir / "folder", std::nullopt));
  auto blocked = download_file(pool, url, dir / "folder", digest);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, VersionError::Kind::disk);
}

}  // namespace
}  // namespace velmora::versions
