/*
 * Streams answers from a local server straight into a file and checks what ends up on disk. A
 * table runs stream_to_file with different announced sizes and bounds, and compares either the
 * kept status and content or the start of the error. A second test gives it a symbolic link as
 * target and an address that isn't for the web. Errors carry a side, network or disk, that says
 * which end failed.
 */
#include "platform/http/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace velmora::http {
namespace {

using test::FakeServer;
using test::Reply;
namespace fsys = std::filesystem;

// One download: failure and status exclude each other, and the loop reads status only when failure
// is empty.
struct StreamCase {
  const char* label;
  std::string path;
  // The announced size; empty means that none was given and max_size alone bounds the body.
  std::optional<std::uint64_t> size;
  std::uint64_t max_size;
  std::optional<std::string> failure;  // the start of the text, when it fails
  std::optional<long> status;          // the answer's status, when it is kept
};

// Whatever the status, the body is written; an announced size bounds it
// (the "taille inattendue" text at the first byte past), and the bound stops
// an endless body, with or without an announced size. A short body is not judged here.
TEST(StreamToFile, WritesWhatComesWithinItsBound) {
  FakeServer server;
  server.get("/endless", test::endless_reply());
  server.get("/pack", Reply{200, std::string(5000, 'p'), "application/zip"});
  server.get("/missing", Reply{404, "<html>Not Found</html>", "text/html"});
  const std::string url = server.url();
  // Texts for a wrong size stop before the received count, which depends on how the chunks fall.
  // With both limits set, the smaller one decides: 3 GiB announced under a 1 MiB bound fails at
  // the bound, with the bound's text.
  const std::vector<StreamCase> cases{
      {"announced_size_kept", "/pack", 5000, max_file_bytes, std::nullopt, 200},
      {"shorter_than_announced", "/pack", 9000, max_file_bytes, std::nullopt, 200},
      {"error_page_written", "/missing", std::nullopt, max_file_bytes, std::nullopt, 404},
      {"past_the_announced_size", "/pack", 4999, max_file_bytes,
       "taille inattendue pour " + url + "/pack (attendue 4999 octets, reçue ", std::nullopt},
      {"endless_past_the_announced_size", "/endless", 100000, max_file_bytes,
       "taille inattendue pour " + url + "/endless (attendue 100000 octets, reçue ", std::nullopt},
      {"endless_past_the_bound", "/endless", std::nullopt, 1024 * 1024,
       "response body too large (over 1048576 bytes) for url (" + url + "/endless)", std::nullopt},
      {"endless_past_an_announcement_over_the_bound", "/endless", std::uint64_t{3} << 30, 1024 * 1024,
       "response body too large (over 1048576 bytes) for url (" + url + "/endless)", std::nullopt},
  };
  for (const StreamCase& c : cases) {
    // A fresh directory for each case, so no file is left from the one before.
    test::TempDir dir;
    Client client;
    auto streamed = stream_to_file(client, {"GET", url + c.path, {}, {}}, {dir / "file", c.size, c.max_size});
    if (c.failure) {
      ASSERT_FALSE(streamed) << c.label;
      EXPECT_TRUE(streamed.error().text().starts_with(*c.failure))
          << c.label << ": " << streamed.error().text();
      EXPECT_EQ(streamed.error().side, DownloadError::Side::network) << c.label;
      // What was written before the failure stays on disk, within the smaller limit: at most
      // 100000 bytes for the endless body announced at that size. file_size throws if there is no
      // file.
      EXPECT_LE(fsys::file_size(dir / "file"), std::min(c.size.value_or(c.max_size), c.max_size)) << c.label;
      continue;
    }
    ASSERT_TRUE(streamed) << c.label << ": " << streamed.error().text();
    EXPECT_EQ(streamed->status, *c.status) << c.label;
    EXPECT_EQ(test::read_text(dir / "file"),
              c.path == "/missing" ? "<html>Not Found</html>" : std::string(5000, 'p'))
        << c.label;
    // The struct keyword is needed, as the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(::stat((dir / "file").c_str(), &info), 0);
    // Read and write for the owner, nothing for others; the mask drops the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.label;
  }
}

TEST(StreamToFile, NeverWritesThroughALinkNorToAnotherScheme) {
  FakeServer server;
  server.get("/pack", Reply{200, "pack", "application/zip"});
  test::TempDir dir;
  test::write_text(dir / "secret", "kept");
  fsys::create_symlink(dir / "secret", dir / "link");
  Client client;
  // Size and bound are left at their defaults. The link's target exists and is writable, so its
  // unchanged text shows that the link was not followed.
  auto through_link = stream_to_file(client, {"GET", server.url() + "/pack", {}, {}}, {dir / "link"});
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().side, DownloadError::Side::disk);
  EXPECT_EQ(test::read_text(dir / "secret"), "kept");

  auto other_scheme = stream_to_file(client, {"GET", "file:///etc/hostname", {}, {}}, {dir / "file"});
  ASSERT_FALSE(other_scheme);
  EXPECT_EQ(other_scheme.error().text(), "adresse non prise en charge (file:///etc/hostname)");
}

}  // namespace
}  // namespace velmora::http
