/*
 * Drives the transfer pool against a local fake server and checks what its futures report and what
 * is left on disk. A test typically registers replies, queues downloads or fetches, takes the
 * futures, then reads the target files and counts the folder's entries, which also reveals
 * temporary files. Failures are provoked from both sides: by the server's replies, and by libcurl
 * multi calls or a writer hook handed to the pool's constructor. The pool is declared after the
 * server, folder and counters it uses, so it is destroyed first, while they still exist.
 */
#include "platform/http/transfer_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "platform/crypto/digest.h"
#include "platform/http/file_writers.h"
#include "platform/http/multi_calls.h"
#include "support/fake_server.h"
#include "support/held_write.h"
#include "support/temp_dir.h"

namespace velmora::http {
namespace {

using test::FakeServer;
using test::Reply;
namespace fsys = std::filesystem;

// Builds a job with no known size and the default `max_size`; tests that need either set it
// afterwards. Without `sha1` the job carries no digest, so its content is not compared with one.
FileDownload file(std::string url, fsys::path target, std::optional<std::string> sha1 = std::nullopt) {
  FileDownload download;
  download.url = std::move(url);
  download.target = std::move(target);
  if (sha1) download.digest = crypto::Digest{crypto::Algorithm::sha1, *sha1};
  return download;
}

// Counts direct entries, without descending into subfolders. Temporary files are written in the
// target's own folder, so a count above the expected files means that one was left behind. A
// missing folder throws rather than counting as zero.
std::size_t entries_in(const fsys::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fsys::directory_iterator(folder), fsys::directory_iterator()));
}

// Sixty jobs share four slots, so most have to queue. Sizes run from 0 to 59 * 997 = 58,823 bytes,
// so file 0 also covers an empty body among full ones.
TEST(TransferPool, PutsManyFilesInPlaceWithTheirDigestChecked) {
  FakeServer server;
  test::TempDir dir;
  TransferPool pool(4);
  std::vector<std::future<DownloadResult>> results;
  std::vector<std::string> bodies;
  for (int i = 0; i < 60; ++i) {
    bodies.push_back(std::string(static_cast<std::size_t>(i) * 997, static_cast<char>('a' + i % 26)));
    // The reply is registered before its download is queued, as the pool may request it at once
    // while the loop is still adding others.
    server.get("/f/" + std::to_string(i), Reply{200, bodies.back(), "application/octet-stream"});
    results.push_back(pool.download(file(server.url() + "/f/" + std::to_string(i), dir / std::to_string(i),
                                         crypto::sha1_hex(bodies.back()))));
  }
  for (int i = 0; i < 60; ++i) {
    // `get` empties a future, so it is called once for each result; the outcome stays in a local
    // for the checks.
    auto result = results[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(result) << i << ": " << result.error().text();
    EXPECT_EQ(test::read_text(dir / std::to_string(i)), bodies[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(entries_in(dir.path()), 60u);  // no temporary file left
  // The same pool serves an in-memory fetch after its downloads. Body 3 is 3 * 997 = 2,991 times
  // the letter 'd'.
  auto document = pool.fetch(server.url() + "/f/3").get();
  ASSERT_TRUE(document);
  EXPECT_EQ(document->body, bodies[3]);
}

// Bytes that change with their position, so that a piece written out of its
// order changes the file's digest.
std::string random_body(std::size_t size, std::uint64_t seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be reproduced, and different
  // seeds keep the files of one test distinct.
  std::mt19937_64 random(seed);
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t value = random();
    // The last copy is shortened to stay inside the string: for a size of 10, the steps copy 8
    // bytes at 0 and 2 bytes at 8.
    std::memcpy(body.data() + i, &value, std::min<std::size_t>(8, size - i));
  }
  return body;
}

// Lower-case hex of the whole body, computed apart from the pool and so usable as the expected
// value for its piecewise digest.
std::string sha512_hex(std::string_view body) {
  return crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, body));
}

// Bodies of many pieces, written by several writers at once, land whole and
// in order; one with a wrong digest among them fails alone and leaves nothing.
// One body is larger than all the bytes allowed to wait for a writer.
TEST(TransferPool, ManyLargeBodiesWithOneWrongDigestAmongThem) {
  FakeServer server;
  test::TempDir dir;
  TransferPool pool(8);
  const std::size_t count = 24;
  const std::size_t wrong = 13;
  std::vector<std::string> bodies;
  std::vector<std::future<DownloadResult>> results;
  for (std::size_t i = 0; i < count; ++i) {
    // Sizes grow from 1,000 to 1,000 + 23 * 61,000 = 1,404,000 bytes, with file 5 replaced by the
    // 12 MB one. The mix makes transfers finish in an order other than the one they were queued
    // in.
    const std::size_t size = i == 5 ? 12'000'000 : 1'000 + i * 61'000;
    bodies.push_back(random_body(size, i));
    const std::string path = "/f/" + std::to_string(i);
    server.get(path, Reply{200, bodies.back(), "application/octet-stream"});
    FileDownload job = file(server.url() + path, dir / std::to_string(i));
    // Job 13 gets the digest of another text: well formed and of the right length, so it can only
    // fail by comparison, once its 794,000 bytes have been hashed.
    job.digest = crypto::Digest{crypto::Algorithm::sha512,
                                i == wrong ? sha512_hex("other") : sha512_hex(bodies.back())};
    job.size = size;
    results.push_back(pool.download(job));
  }
  for (std::size_t i = 0; i < count; ++i) {
    auto result = results[i].get();
    if (i == wrong) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().side, DownloadError::Side::network);
      // The digest reported as received must equal that of the full body, which shows that the
      // refused file too was hashed whole and in order.
      EXPECT_EQ(result.error().text(), "empreinte SHA-512 inattendue pour " + server.url() +
                                           "/f/13 (attendue " + sha512_hex("other") + ", reçue " +
                                           sha512_hex(bodies[i]) + ")");
      EXPECT_FALSE(fsys::exists(dir / std::to_string(i)));
    } else {
      ASSERT_TRUE(result) << i << ": " << result.error().text();
      // Compared inside EXPECT_TRUE so that a mismatch prints the index and not megabytes of
      // random bytes.
      EXPECT_TRUE(test::read_text(dir / std::to_string(i)) == bodies[i]) << i;
    }
  }
  EXPECT_EQ(entries_in(dir.path()), count - 1);  // no temporary file left
}

// A large file whose writer is behind (here held back altogether) pauses its
// own transfer only: the small files queued after it, together ten times its
// share of the unwritten bytes, are all fetched and checked while it waits,
// however large it is. Let go, it is written whole.
TEST(TransferPool, AFileWhoseWriterIsBehindPausesAlone) {
  FakeServer server;
  test::TempDir dir;
  const std::string large = random_body(24'000'000, 99);
  server.get("/large", Reply{200, large, "application/octet-stream"});
  const std::string large_url = server.url() + "/large";
  // Declared before the pool, so the hook it supplies outlives the writers that call it.
  test::HeldWrite held(large_url);
  TransferPool pool(16, {}, detail::MultiCalls{}, detail::WriterSeams{2, held.hook()});
  FileDownload job = file(large_url, dir / "large");
  job.digest = crypto::Digest{crypto::Algorithm::sha512, sha512_hex(large)};
  // Queued before the small files, so that it is already competing for slots and unwritten bytes
  // when they arrive.
  auto large_result = pool.download(job);

  std::vector<std::string> bodies;
  std::vector<std::future<DownloadResult>> results;
  for (std::size_t i = 0; i < 100; ++i) {
    // Sizes from 200,000 to 299,000 bytes, 24,950,000 in total: more than the large file itself,
    // so they could not all pass if its backlog blocked them.
    bodies.push_back(random_body(200'000 + i * 1'000, i));
    const std::string path = "/small/" + std::to_string(i);
    server.get(path, Reply{200, bodies.back(), "application/octet-stream"});
    FileDownload small = file(server.url() + path, dir / ("small-" + std::to_string(i)));
    small.digest = crypto::Digest{crypto::Algorithm::sha512, sha512_hex(bodies.back())};
    results.push_back(pool.download(small));
  }
  // The loop stops at the first future that is not ready within its minute, so a stalled pool
  // costs one timeout rather than a hundred.
  bool all_done = true;
  for (std::size_t i = 0; i < results.size() && all_done; ++i)
    all_done = results[i].wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Must be read before the writer is let go: a timeout here proves that the large file was still
  // pending when the small ones had finished.
  const bool large_waited = large_result.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  // Comes before the first ASSERT, which returns from the test on failure: the pool would
  // otherwise be destroyed with a writer still held.
  held.let_go();
  ASSERT_TRUE(all_done) << "the small files waited on the held one";
  EXPECT_TRUE(large_waited);
  for (std::size_t i = 0; i < results.size(); ++i) {
    auto result = results[i].get();
    ASSERT_TRUE(result) << i << ": " << result.error().text();
    EXPECT_TRUE(test::read_text(dir / ("small-" + std::to_string(i))) == bodies[i]) << i;
  }
  auto result = large_result.get();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(test::read_text(dir / "large") == large);
}

// A transfer stopped while its pieces are being written (by cancel_all or by
// the pool's end) fails, and its temporary file is gone by then.
TEST(TransferPool, StoppingWhileABodyIsBeingWrittenLeavesNothing) {
  FakeServer server;
  // The 64 KiB body goes with `endless`, so the transfer cannot complete by itself before it is
  // stopped.
  Reply endless{200, random_body(64 * 1024, 7), "application/octet-stream"};
  endless.endless = true;
  server.get("/endless", endless);
  // The first pass stops the transfer with cancel_all, the second by destroying the pool at the
  // end of the inner block. Both must give the same error and an empty folder.
  for (const bool by_cancel : {true, false}) {
    test::TempDir dir;
    // Lives outside the pool's block, because in the second pass the result is read after the pool
    // is gone.
    std::future<DownloadResult> result;
    {
      TransferPool pool;
      result = pool.download(file(server.url() + "/endless", dir / "f"));
      while (entries_in(dir.path()) == 0) std::this_thread::yield();  // its temporary file is being written
      if (by_cancel) {
        pool.cancel_all();
        // `wait` leaves the result in place for the `get` below. Once the future is ready the
        // temporary file must already be removed, while the pool is still alive.
        result.wait();
        EXPECT_EQ(entries_in(dir.path()), 0u) << "cancel_all";
      }
    }
    auto outcome = result.get();
    ASSERT_FALSE(outcome) << by_cancel;
    EXPECT_EQ(outcome.error().text(), cancelled_text) << by_cancel;
    EXPECT_EQ(entries_in(dir.path()), 0u) << by_cancel;
  }
}

// One way for a download to fail. `label` becomes the test's name, and an empty `sha1` means no
// digest to check. `text` is a function because the expected message contains the server's
// address, known only once the test has started its server.
struct RefusedCase {
  const char* label;
  Reply reply;
  std::optional<std::string> sha1;
  std::function<std::string(const std::string& url)> text;
};

// Holds no state: each case gets its own server, folder and pool from the test body.
class RefusedDownloads : public testing::TestWithParam<RefusedCase> {};

// Whatever goes wrong, the old file stays as it was and nothing else is left.
TEST_P(RefusedDownloads, LeaveTheOldFileAndNoPartialFile) {
  FakeServer server;
  test::TempDir dir;
  // The target exists beforehand, so writing straight into it, or removing it on failure, would
  // show. The final count of 1 is this file alone.
  test::write_text(dir / "lib.jar", "old content");
  server.get("/lib.jar", GetParam().reply);
  TransferPool pool;
  const std::string url = server.url() + "/lib.jar";
  auto result = pool.download(file(url, dir / "lib.jar", GetParam().sha1)).get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().side, DownloadError::Side::network);
  EXPECT_EQ(result.error().text(), GetParam().text(url));
  EXPECT_EQ(test::read_text(dir / "lib.jar"), "old content");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A 200 reply with `cut_after` set. The truncated case uses 70,000 of 300,000 bytes with neither
// digest nor size in the job, so the broken transfer itself has to be noticed.
Reply cut(std::string body, std::size_t after) {
  Reply reply{200, std::move(body), "application/java-archive"};
  reply.cut_after = after;
  return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDownloads,
    testing::Values(
        RefusedCase{"not_found", Reply{404, "<html>Not Found</html>", "text/html"}, std::nullopt,
                    [](const std::string& url) {
                      return "HTTP status client error (404 Not Found) for url (" + url + ")";
                    }},
        RefusedCase{"server_error", Reply{503, "", "text/html"}, std::nullopt,
                    [](const std::string& url) {
                      return "HTTP status server error (503 Service Unavailable) for url (" + url + ")";
                    }},
        RefusedCase{"wrong_digest", Reply{200, "new content", "application/java-archive"},
                    std::string(40, '0'),
                    [](const std::string& url) {
                      // The expected digest is quoted as the job gave it, and the computed one in
                      // lower case; the upper-case case below keeps its 'A's in the message.
                      return "empreinte SHA-1 inattendue pour " + url + " (attendue " + std::string(40, '0') +
                             ", reçue " + crypto::sha1_hex("new content") + ")";
                    }},
        RefusedCase{"upper_case_wrong_digest", Reply{200, "new content", "application/java-archive"},
                    std::string(40, 'A'),
                    [](const std::string& url) {
                      return "empreinte SHA-1 inattendue pour " + url + " (attendue " + std::string(40, 'A') +
                             ", reçue " + crypto::sha1_hex("new content") + ")";
                    }},
        RefusedCase{"truncated", cut(std::string(300000, 'j'), 70000), std::nullopt,
                    [](const std::string&) { return std::string("request or response body error"); }}),
    [](const auto& info) { return std::string(info.param.label); });

// The cast to unsigned char matters: std::toupper is undefined for a negative value other than
// EOF, which a plain char may hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Services write their digests in either case and in several algorithms.
TEST(TransferPool, ChecksEachAlgorithmWithoutRegardToCase) {
  FakeServer server;
  test::TempDir dir;
  const std::string body = "mod file";
  server.get("/mod.jar", Reply{200, body, "application/java-archive"});
  struct Case {
    crypto::Algorithm algorithm;
    std::string hex;
    std::optional<std::string> failure;  // the text, when refused
  };
  const std::string url = server.url() + "/mod.jar";
  const std::string sha512 = crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, body));
  const std::string wrong512 = crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, "other"));
  TransferPool pool;
  int n = 0;
  // The last case gives a 40-digit SHA-1 as a SHA-256. A digest of the wrong length is reported as
  // an ordinary mismatch, with both values quoted.
  for (const Case& c : std::vector<Case>{
           {crypto::Algorithm::sha1, upper(crypto::sha1_hex(body)), std::nullopt},
           {crypto::Algorithm::sha256, upper(crypto::sha256_hex(body)), std::nullopt},
           {crypto::Algorithm::sha256, crypto::sha256_hex(body), std::nullopt},
           {crypto::Algorithm::sha512, upper(sha512), std::nullopt},
           {crypto::Algorithm::sha512, wrong512,
            "empreinte SHA-512 inattendue pour " + url + " (attendue " + wrong512 + ", reçue " + sha512 +
                ")"},
           {crypto::Algorithm::sha256, crypto::sha1_hex(body),
            "empreinte SHA-256 inattendue pour " + url + " (attendue " + crypto::sha1_hex(body) + ", reçue " +
                crypto::sha256_hex(body) + ")"},
       }) {
    // A new file name for each case, so a file kept by an earlier case cannot satisfy or spoil the
    // existence check of a later one.
    FileDownload job = file(url, dir / std::to_string(++n));
    job.digest = crypto::Digest{c.algorithm, c.hex};
    auto result = pool.download(job).get();
    ASSERT_EQ(result.has_value(), !c.failure) << c.hex;
    if (c.failure) {
      EXPECT_EQ(result.error().text(), *c.failure);
      EXPECT_FALSE(fsys::exists(job.target));
    } else {
      EXPECT_EQ(test::read_text(job.target), body);
    }
  }
}

// A known size bounds the body: longer stops at once, shorter fails unless a
// digest vouches for the content.
TEST(TransferPool, AKnownSizeBoundsTheBody) {
  FakeServer server;
  test::TempDir dir;
  const std::string body(200000, 'm');
  server.get("/f", Reply{200, body, "application/octet-stream"});
  const std::string url = server.url() + "/f";
  struct Case {
    std::uint64_t size;
    bool with_digest;
    std::optional<std::string> failure;
  };
  TransferPool pool;
  int n = 0;
  // The body is 200,000 bytes. A size of 1,000 is refused even with a matching digest, while
  // 300,000 is refused only without one.
  for (const Case& c : std::vector<Case>{
           {200000, false, std::nullopt},
           {200000, true, std::nullopt},
           {1000, false, "taille inattendue pour " + url + " (attendue 1000 octets, reçue "},
           {1000, true, "taille inattendue pour " + url + " (attendue 1000 octets, reçue "},
           {300000, false, "taille inattendue pour " + url + " (attendue 300000 octets, reçue 200000)"},
           {300000, true, std::nullopt},
       }) {
    FileDownload job = file(url, dir / std::to_string(++n),
                            c.with_digest ? std::optional(crypto::sha1_hex(body)) : std::nullopt);
    job.size = c.size;
    auto result = pool.download(job).get();
    ASSERT_EQ(result.has_value(), !c.failure) << c.size << " " << c.with_digest;
    if (c.failure) {
      // Only the start is compared: for a body that is too long, the count received depends on how
      // much had arrived when the transfer was stopped.
      EXPECT_TRUE(result.error().text().starts_with(*c.failure)) << result.error().text();
      EXPECT_EQ(result.error().side, DownloadError::Side::network);
      EXPECT_FALSE(fsys::exists(job.target));
    }
  }
  EXPECT_EQ(entries_in(dir.path()), 3u);  // the three accepted files, no temporary one
}

// Without a known size the body is bounded all the same: an endless one stops
// just past `max_size` (the default is 2 GiB, too much for a test), a digest
// or not, and leaves nothing; one within the bound is kept.
TEST(TransferPool, WithoutAKnownSizeTheBoundStopsAnEndlessBody) {
  FakeServer server;
  test::TempDir dir;
  server.get("/endless", test::endless_reply());
  server.get("/small", Reply{200, std::string(1000, 's'), "application/octet-stream"});
  // 2 << 30 is 2,147,483,648. The 64-bit operand is needed, since that value does not fit a signed
  // 32-bit int.
  EXPECT_EQ(FileDownload{}.max_size, std::uint64_t{2} << 30);
  TransferPool pool;
  for (const bool with_digest : {false, true}) {
    FileDownload job = file(server.url() + "/endless", dir / "endless",
                            with_digest ? std::optional(crypto::sha1_hex("x")) : std::nullopt);
    // 1024 * 1024 is the 1048576 quoted in the message. The bound is reported before any digest
    // mismatch, so both passes expect the same text.
    job.max_size = 1024 * 1024;
    auto result = pool.download(job).get();
    ASSERT_FALSE(result) << with_digest;
    EXPECT_EQ(result.error().text(),
              "response body too large (over 1048576 bytes) for url (" + server.url() + "/endless)");
    EXPECT_EQ(result.error().side, DownloadError::Side::network);
    EXPECT_EQ(entries_in(dir.path()), 0u) << with_digest;
  }
  FileDownload small = file(server.url() + "/small", dir / "small");
  // The bound is inclusive: a body of exactly 1,000 bytes is accepted.
  small.max_size = 1000;
  ASSERT_TRUE(pool.download(small).get());
  EXPECT_EQ(test::read_text(dir / "small"), std::string(1000, 's'));
}

// With no body bytes to trigger a write, the file must still be created, checked against its
// digest and put in place.
TEST(TransferPool, AnEmptyBodyIsAnEmptyFile) {
  FakeServer server;
  test::TempDir dir;
  server.get("/empty", Reply{200, "", "application/octet-stream"});
  TransferPool pool;
  auto result = pool.download(file(server.url() + "/empty", dir / "e", crypto::sha1_hex(""))).get();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(fsys::exists(dir / "e"));
  EXPECT_EQ(fsys::file_size(dir / "e"), 0u);
}

// The pool does not create missing parent folders. The failure is reported on the disk side with
// the system's message, so callers can tell it from a network error.
TEST(TransferPool, AFailedWriteIsADiskError) {
  FakeServer server;
  test::TempDir dir;
  server.get("/x", Reply{200, "body", "application/octet-stream"});
  TransferPool pool;
  auto result = pool.download(file(server.url() + "/x", dir / "no-such-folder" / "x")).get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().side, DownloadError::Side::disk);
  EXPECT_EQ(result.error().text(), "No such file or directory (os error 2)");
}

// Two slots and three jobs: the third is still queued when everything is cancelled, and its future
// must fail as well rather than stay pending.
TEST(TransferPool, CancelEndsHangingTransfersAndRemovesTheirFiles) {
  FakeServer server;
  test::TempDir dir;
  Reply hanging{200, std::string(1000, 'h'), "application/octet-stream"};
  hanging.hang = true;
  server.get("/slow", hanging);
  TransferPool pool(2);
  auto first = pool.download(file(server.url() + "/slow", dir / "a"));
  auto second = pool.download(file(server.url() + "/slow", dir / "b"));
  auto queued = pool.download(file(server.url() + "/slow", dir / "c"));
  while (server.hanging_count() < 2) std::this_thread::yield();
  pool.cancel_all();
  EXPECT_FALSE(first.get());
  EXPECT_FALSE(second.get());
  EXPECT_FALSE(queued.get());
  EXPECT_EQ(entries_in(dir.path()), 0u);
  server.release_hanging();
}

// Downloads and fetches must both refuse these addresses, with the same message and the address
// quoted in it.
TEST(TransferPool, RefusesOtherSchemes) {
  test::TempDir dir;
  TransferPool pool;
  for (const std::string url : {"file:///etc/hostname", "ftp://127.0.0.1/x"}) {
    auto result = pool.download(file(url, dir / "h")).get();
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().text(), "adresse non prise en charge (" + url + ")");
    auto fetched = pool.fetch(url).get();
    ASSERT_FALSE(fetched) << url;
    EXPECT_EQ(fetched.error().text(), "adresse non prise en charge (" + url + ")");
  }
  EXPECT_FALSE(fsys::exists(dir / "h"));
}

// libcurl failing the multi handle itself: a perform that fails `failures`
// times once `armed` is set; a failing call still runs the real one first, so
// that what had arrived before counts.
detail::MultiCalls failing_perform(std::atomic<bool>& armed, std::atomic<int>& failures) {
  detail::MultiCalls calls;
  calls.perform = [&armed, &failures](CURLM* multi, int* running) {
    // Decided before the real call, so that a perform already running when `armed` is set does not
    // count as a failure. The atomics are captured by reference and must outlive the pool.
    const bool fail = armed && failures > 0;
    const CURLMcode code = curl_multi_perform(multi, running);
    if (!fail) return code;
    --failures;
    return CURLM_OUT_OF_MEMORY;
  };
  return calls;
}

// Answers "/x" only once `answer` is set: no head can arrive before.
void answer_when_set(FakeServer& server, std::promise<void>& answer) {
  // A shared future, because the handler may run for several requests and must be copyable.
  // get_future works once per promise, so call this once for each. A promise destroyed unset also
  // releases the waiting handlers.
  server.on("GET", "/x", [answered = answer.get_future().share()](const test::RecordedRequest&) {
    answered.wait();
    return Reply{200, "body", "application/octet-stream"};
  });
}

// The server withholds its answer during both failures, so no head has arrived and the error is
// the one for sending a request, not a body error.
TEST(TransferPool, AFailedMultiHandleFailsWhatIsInFlightAndTheNextTransfersStillRun) {
  FakeServer server;
  std::promise<void> answer;
  answer_when_set(server, answer);
  test::TempDir dir;
  std::atomic<bool> armed{true};
  std::atomic<int> failures{1};
  TransferPool pool(4, {}, failing_perform(armed, failures));
  auto fetched = pool.fetch(server.url() + "/x").get();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().cause, "error sending request for url (" + server.url() + "/x)");
  // Rearms the counter the first failure used up, so the download meets one failing perform of its
  // own.
  failures = 1;
  auto downloaded = pool.download(file(server.url() + "/x", dir / "x")).get();
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().side, DownloadError::Side::network);
  EXPECT_EQ(downloaded.error().text(), "error sending request for url (" + server.url() + "/x)");
  EXPECT_EQ(entries_in(dir.path()), 0u);
  // The handle failed once: the pool goes on with the next transfers.
  answer.set_value();
  EXPECT_TRUE(pool.download(file(server.url() + "/x", dir / "x")).get());
  EXPECT_EQ(test::read_text(dir / "x"), "body");
}

// Counterpart of the test above: once a head has been read, the same libcurl failure is reported
// as a body error.
TEST(TransferPool, AMultiHandleFailingAfterTheHeadIsABodyError) {
  FakeServer server;
  Reply hanging{200, std::string(1000, 'h'), "application/octet-stream"};
  hanging.hang = true;
  server.get("/slow", hanging);
  test::TempDir dir;
  // Starts unarmed so that the requests go out normally; failing earlier would give the sending
  // error instead.
  std::atomic<bool> armed{false};
  std::atomic<int> failures{2};
  TransferPool pool(4, {}, failing_perform(armed, failures));
  auto fetched = pool.fetch(server.url() + "/slow");
  auto downloaded = pool.download(file(server.url() + "/slow", dir / "slow"));
  while (server.hanging_count() < 2) std::this_thread::yield();
  armed = true;  // both heads are sent: the next perform reads them, then fails
  auto fetch_result = fetched.get();
  auto download_result = downloaded.get();
  server.release_hanging();
  ASSERT_FALSE(fetch_result);
  EXPECT_EQ(fetch_result.error().cause, "request or response body error");
  ASSERT_FALSE(download_result);
  EXPECT_EQ(download_result.error().text(), "request or response body error");
  EXPECT_EQ(entries_in(dir.path()), 0u);
}

// Here perform stays real and only the wait between performs fails, each time it is called. The
// answer is withheld until the fetch has failed, so a quick reply cannot win the race.
TEST(TransferPool, AFailedWaitFailsTheTransfersBeforeAnyAnswer) {
  FakeServer server;
  std::promise<void> answer;
  answer_when_set(server, answer);
  detail::MultiCalls calls;
  calls.poll = [](CURLM*, int) { return CURLM_UNRECOVERABLE_POLL; };
  TransferPool pool(4, {}, calls);
  auto fetched = pool.fetch(server.url() + "/x").get();
  answer.set_value();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().cause, "error sending request for url (" + server.url() + "/x)");
}

TEST(TransferPool, ATransferTheMultiHandleRefusesFailsAndTheNextOnesRun) {
  FakeServer server;
  server.get("/x", Reply{200, "body", "application/octet-stream"});
  test::TempDir dir;
  std::atomic<int> refusals{2};
  detail::MultiCalls calls;
  calls.add = [&refusals](CURLM* multi, CURL* handle) {
    // The counter is tested before it is lowered: 2 and 1 are refused, and from 0 downwards
    // handles go to the real call.
    return refusals-- > 0 ? CURLM_OUT_OF_MEMORY : curl_multi_add_handle(multi, handle);
  };
  TransferPool pool(4, {}, calls);
  auto fetched = pool.fetch(server.url() + "/x").get();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().cause, "error sending request for url (" + server.url() + "/x)");
  auto downloaded = pool.download(file(server.url() + "/x", dir / "x")).get();
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().text(), "error sending request for url (" + server.url() + "/x)");
  EXPECT_EQ(entries_in(dir.path()), 0u);
  EXPECT_TRUE(pool.download(file(server.url() + "/x", dir / "x")).get());
  EXPECT_EQ(test::read_text(dir / "x"), "body");
  // One request in total: the two refused transfers never reached the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace velmora::http
