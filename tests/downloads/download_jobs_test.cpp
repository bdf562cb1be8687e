#include "downloads/download_jobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <numeric>
#include <thread>

#include "platform/crypto/digest.h"
#include "platform/fs/files.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace velmora::downloads {
namespace {

namespace fsys = std::filesystem;
using test::FakeServer;
using test::Reply;

crypto::Digest sha1_of(std::string_view body) { return {crypto::Algorithm::sha1, crypto::sha1_hex(body)}; }

Job job(std::string url, fsys::path destination, std::optional<crypto::Digest> digest = std::nullopt) {
  Job made;
  made.url = std::move(url);
  made.destination = std::move(destination);
  made.digest = std::move(digest);
  return made;
}

std::vector<std::string> files_under(const fsys::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : fsys::recursive_directory_iterator(root))
    if (!entry.is_directory()) out.push_back(fsys::relative(entry.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, int> requests_per_path(const FakeServer& server) {
  std::map<std::string, int> count;
  for (const auto& request : server.requests()) ++count[request.path];
  return count;
}

// "/ok" answers at once; "/slow" sends its head and never its body.
void serve_ok_and_slow(FakeServer& server) {
  Reply hanging{200, std::string(1000, 'h'), "application/octet-stream"};
  hanging.hang = true;
  server.get("/slow", hanging);
  server.get("/ok", Reply{200, "ok", "application/octet-stream"});
}

// Many files, some already there: each turn comes in job order, the files in
// place are not fetched, the rest are, with their own headers.
TEST(FetchAll, PutsEveryFileInPlaceInJobOrder) {
  FakeServer server;
  test::TempDir dir;
  std::vector<Job> jobs;
  std::vector<std::size_t> turns;
  std::vector<Outcome> expected;
  for (std::size_t i = 0; i < 40; ++i) {
    const std::string body = "file " + std::to_string(i) + std::string(i * 500, 'x');
    const std::string path = "/f/" + std::to_string(i);
    server.get(path, Reply{200, body, "application/octet-stream"});
    Job next =
        job(server.url() + path, dir / "sub" / std::to_string(i % 4) / std::to_string(i), sha1_of(body));
    next.headers = {{"X-Job", std::to_string(i)}};
    next.on_turn = [&turns, i] { turns.push_back(i); };
    if (i % 5 == 0) {
      test::write_text(next.destination, body);  // in place: digest matches
      expected.push_back(Outcome::in_place);
    } else if (i % 7 == 0) {
      test::write_text(next.destination, "stale");  // present but wrong: fetched again
      expected.push_back(Outcome::fetched);
    } else {
      expected.push_back(Outcome::fetched);
    }
    jobs.push_back(std::move(next));
  }
  http::TransferPool pool(4);
  auto outcomes = fetch_all(pool, jobs);
  ASSERT_TRUE(outcomes) << outcomes.error().text();
  EXPECT_EQ(*outcomes, expected);
  std::vector<std::size_t> order(40);
  std::iota(order.begin(), order.end(), 0);
  EXPECT_EQ(turns, order);
  for (std::size_t i = 0; i < 40; ++i)
    EXPECT_EQ(crypto::sha1_hex(test::read_text(jobs[i].destination)), jobs[i].digest->hex) << i;
  EXPECT_EQ(server.request_count(), 32u);
  for (const auto& request : server.requests()) EXPECT_EQ("/f/" + request.header("x-job"), request.path);
  EXPECT_EQ(files_under(dir.path()).size(), 40u);  // no temporary file left
}

// What counts as in place: a digest must match (any case, any of the
// algorithms); without one, or when presence is trusted, the file need only
// exist.
TEST(FetchAll, KeepsOnlyWhatPassesItsTest) {
  FakeServer server;
  server.get("/new", Reply{200, "new", "application/octet-stream"});
  const std::string url = server.url() + "/new";
  struct Case {
    const char* label;
    std::optional<crypto::Digest> digest;
    bool trust_present;
    Outcome outcome;
    std::string content;  // afterwards
  };
  auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string old_sha512 = crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, "old"));
  const std::string new_sha512 = crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, "new"));
  for (const Case& c : std::vector<Case>{
           {"no_digest", std::nullopt, false, Outcome::in_place, "old"},
           {"matching_upper_case_sha1",
            crypto::Digest{crypto::Algorithm::sha1, upper(crypto::sha1_hex("old"))}, false, Outcome::in_place,
            "old"},
           {"matching_sha512", crypto::Digest{crypto::Algorithm::sha512, old_sha512}, false,
            Outcome::in_place, "old"},
           {"other_sha256", crypto::Digest{crypto::Algorithm::sha256, crypto::sha256_hex("new")}, false,
            Outcome::fetched, "new"},
           {"other_sha512_trusted", crypto::Digest{crypto::Algorithm::sha512, new_sha512}, true,
            Outcome::in_place, "old"},
       }) {
    test::TempDir dir;
    test::write_text(dir / "file", "old");
    Job next = job(url, dir / "file", c.digest);
    next.trust_present = c.trust_present;
    http::TransferPool pool;
    auto outcomes = fetch_all(pool, {next});
    ASSERT_TRUE(outcomes) << c.label << ": " << outcomes.error().text();
    EXPECT_EQ(outcomes->front(), c.outcome) << c.label;
    EXPECT_EQ(test::read_text(dir / "file"), c.content) << c.label;
  }
}

// A job's bound reaches the transfer: without a size, an endless body stops
// past `max_size` (2 GiB unless told) and leaves nothing at its destination.
TEST(FetchAll, AJobWithoutASizeIsBoundedAllTheSame) {
  FakeServer server;
  server.get("/endless", test::endless_reply());
  test::TempDir dir;
  Job next = job(server.url() + "/endless", dir / "mods" / "endless.jar");
  EXPECT_EQ(next.max_size, http::max_file_bytes);
  next.max_size = 512 * 1024;
  http::TransferPool pool;
  auto outcomes = fetch_all(pool, {next});
  ASSERT_FALSE(outcomes);
  EXPECT_EQ(outcomes.error().text(),
            "response body too large (over 524288 bytes) for url (" + server.url() + "/endless)");
  EXPECT_TRUE(files_under(dir.path()).empty());
}

// One destination listed twice: with the same digest the file is fetched
// once; with another digest the later job is tested and fetched at its turn,
// so its content wins.
TEST(FetchAll, ADestinationListedTwiceIsFetchedAsOftenAsNeeded) {
  FakeServer server;
  server.get("/a", Reply{200, "first", "application/octet-stream"});
  server.get("/b", Reply{200, "second", "application/octet-stream"});
  test::TempDir dir;
  http::TransferPool pool;

  auto same = fetch_all(
      pool, {job(server.url() + "/a", dir / "same", sha1_of("first")),
             job(server.url() + "/a", dir / "other", sha1_of("first")),
             job(server.url() + "/a", dir / "same",
                 crypto::Digest{crypto::Algorithm::sha1, "00" + crypto::sha1_hex("first").substr(2)})});
  ASSERT_FALSE(same);  // the third expects another digest and gets "first"
  EXPECT_EQ(same.error().index, 2u);
  server.clear_requests();

  auto outcomes = fetch_all(pool, {job(server.url() + "/a", dir / "x", sha1_of("first")),
                                   job(server.url() + "/a", dir / "x", sha1_of("first")),
                                   job(server.url() + "/b", dir / "x", sha1_of("second"))});
  ASSERT_TRUE(outcomes) << outcomes.error().text();
  EXPECT_EQ(*outcomes, (std::vector<Outcome>{Outcome::fetched, Outcome::shared, Outcome::fetched}));
  EXPECT_EQ(test::read_text(dir / "x"), "second");
  EXPECT_EQ(requests_per_path(server), (std::map<std::string, int>{{"/a", 1}, {"/b", 1}}));
}

// The first failure in job order is the one reported, whatever fails first on
// the wire; transfers still running after it are stopped, and nothing of
// them is left.
TEST(FetchAll, ReportsTheFirstFailureInOrderAndStopsTheRest) {
  FakeServer server;
  serve_ok_and_slow(server);
  server.get("/missing", Reply{404, "no", "text/plain"});
  test::TempDir dir;
  std::vector<std::size_t> turns;
  std::vector<Job> jobs{job(server.url() + "/ok", dir / "0"), job(server.url() + "/missing", dir / "1"),
                        job(server.url() + "/missing", dir / "2"), job(server.url() + "/slow", dir / "3"),
                        job(server.url() + "/slow", dir / "4")};
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].on_turn = [&turns, i] { turns.push_back(i); };
  http::TransferPool pool(8);
  auto outcomes = fetch_all(pool, jobs);
  ASSERT_FALSE(outcomes);
  EXPECT_EQ(outcomes.error().index, 1u);
  EXPECT_EQ(outcomes.error().text(),
            "HTTP status client error (404 Not Found) for url (" + server.url() + "/missing)");
  EXPECT_EQ(turns, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(files_under(dir.path()), std::vector<std::string>{"0"});
  // The pool still serves later lists.
  auto again = fetch_all(pool, {job(server.url() + "/ok", dir / "5")});
  EXPECT_TRUE(again);
}

// A modpack's many files with wrong SHA-512 digests among them: the first in
// job order is reported, the files before it are whole, and whatever the
// cancelled rest had begun to write is gone.
TEST(FetchAll, AWrongDigestAmongManyFilesStopsAtTheFirstInOrder) {
  FakeServer server;
  test::TempDir dir;
  auto sha512_of = [](std::string_view body) {
    return crypto::Digest{crypto::Algorithm::sha512,
                          crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, body))};
  };
  std::vector<Job> jobs;
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < 20; ++i) {
    std::string body;
    for (std::size_t n = 0; body.size() < 150'000 + i * 40'000; ++n)
      body += std::to_string(n * 7919 + i) + ",";
    const std::string path = "/m/" + std::to_string(i);
    server.get(path, Reply{200, body, "application/java-archive"});
    jobs.push_back(job(server.url() + path, dir / "mods" / (std::to_string(i) + ".jar"),
                       sha512_of(i == 8 || i == 15 ? "another file" : body)));
    bodies.push_back(std::move(body));
  }
  http::TransferPool pool;
  auto outcomes = fetch_all(pool, jobs);
  ASSERT_FALSE(outcomes);
  EXPECT_EQ(outcomes.error().index, 8u);
  EXPECT_TRUE(
      outcomes.error().text().starts_with("empreinte SHA-512 inattendue pour " + server.url() + "/m/8 "))
      << outcomes.error().text();
  for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(test::read_text(jobs[i].destination) == bodies[i]) << i;
  for (const std::string& name : files_under(dir.path())) {
    EXPECT_FALSE(fs::is_temporary_sibling_name(fsys::path(name).filename().native())) << name;
    EXPECT_NE(name, "mods/8.jar");
    EXPECT_NE(name, "mods/15.jar");
  }
}

TEST(FetchAll, AFolderThatCannotBeMadeIsADiskFailureAtItsTurn) {
  FakeServer server;
  server.get("/ok", Reply{200, "ok", "application/octet-stream"});
  test::TempDir dir;
  test::write_text(dir / "blocker", "a file where a folder should be");
  http::TransferPool pool;
  auto outcomes = fetch_all(
      pool, {job(server.url() + "/ok", dir / "a" / "0"), job(server.url() + "/ok", dir / "blocker" / "1"),
             job(server.url() + "/ok", dir / "b" / "2")});
  ASSERT_FALSE(outcomes);
  EXPECT_EQ(outcomes.error().index, 1u);
  EXPECT_EQ(outcomes.error().error.side, http::DownloadError::Side::disk);
  EXPECT_EQ(outcomes.error().text(), "Not a directory (os error 20)");
  EXPECT_EQ(test::read_text(dir / "a" / "0"), "ok");
  EXPECT_FALSE(fsys::exists(dir / "b" / "2"));
}

// A folder standing at a destination exists: without a digest it is in
// place; with one it is not the file, and the body fetched cannot take its
// place (a disk failure), the folder staying as it was.
TEST(FetchAll, AFolderAtTheDestinationIsInPlaceOnlyWithoutADigest) {
  FakeServer server;
  server.get("/f", Reply{200, "fresh", "application/octet-stream"});
  test::TempDir dir;
  test::write_text(dir / "folder" / "inside", "kept");
  http::TransferPool pool;
  auto kept = fetch_all(pool, {job(server.url() + "/f", dir / "folder")});
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_EQ(*kept, std::vector<Outcome>{Outcome::in_place});
  EXPECT_EQ(server.request_count(), 0u);
  auto blocked = fetch_all(pool, {job(server.url() + "/f", dir / "folder", sha1_of("fresh"))});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().error.side, http::DownloadError::Side::disk);
  EXPECT_EQ(test::read_text(dir / "folder" / "inside"), "kept");
  EXPECT_EQ(files_under(dir.path()), std::vector<std::string>{"folder/inside"});
}

// A walk left before its end (the caller failed on its own) stops what runs.
TEST(JobWalk, LeavingEarlyStopsTheRest) {
  FakeServer server;
  serve_ok_and_slow(server);
  test::TempDir dir;
  http::TransferPool pool;
  {
    JobWalk walk(pool, {job(server.url() + "/ok", dir / "0"), job(server.url() + "/slow", dir / "1")});
    EXPECT_EQ(walk.size(), 2u);
    ASSERT_EQ(walk.next(), Outcome::fetched);
    while (server.hanging_count() < 1) std::this_thread::yield();
  }
  EXPECT_EQ(files_under(dir.path()), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace velmora::downloads
