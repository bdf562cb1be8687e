#include "platform/http/body_pieces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/file_writers.h"
#include "support/held_write.h"
#include "support/temp_dir.h"

namespace velmora::http::detail {
namespace {

TEST(PiecePool, KeepsAtMostItsBoundOfPiecesOfItsSizeAndHandsThemOutAgain) {
  PiecePool pool(1024, 3);
  std::vector<Piece> taken;
  for (int i = 0; i < 5; ++i) {
    taken.push_back(pool.take());
    EXPECT_EQ(taken.back().fill(std::string(2000, 'x')), 1024u);  // fills up to its capacity
  }
  for (Piece& piece : taken) pool.give_back(std::move(piece));
  pool.give_back(Piece(512));  // another size: freed
  EXPECT_EQ(pool.made(), 5u);
  EXPECT_EQ(pool.kept(), 3u);

  for (int i = 0; i < 3; ++i) {
    Piece again = pool.take();
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(again.capacity(), 1024u);
  }
  EXPECT_EQ(pool.made(), 5u);
  (void)pool.take();  // the free list is empty: a new one
  EXPECT_EQ(pool.made(), 6u);
}

// The writers as the transfer thread drives them: a chunk that is paused is
// offered again once the room the writers tell of lets its body resume.
class Feeder {
 public:
  Feeder(std::size_t threads, WriterBounds bounds, BeforeWrite before_write = {})
      : writers_(
            threads, bounds, [this] { tell_room(); }, std::move(before_write)) {}

  FileWriters& writers() { return writers_; }

  std::unique_ptr<DownloadBody> open(std::string name, const std::filesystem::path& target,
                                     std::future<DownloadResult>& result) {
    std::promise<DownloadResult> done;
    result = done.get_future();
    FileDownload job;
    job.url = "http://127.0.0.1/" + name;
    job.target = target;
    return writers_.open(std::move(job), std::move(done));
  }

  // Offers `chunk` until it is taken (or stopped); how many times it was paused.
  std::size_t feed(DownloadBody& body, std::string_view chunk) {
    std::size_t pauses = 0;
    while (body.accept(chunk, 200) == Intake::paused) {
      ++pauses;
      writers_.send();
      wait_to_resume(body);
    }
    return pauses;
  }

  // As the pool does: the news of room taken first, then the body asked.
  void wait_to_resume(DownloadBody& body) {
    std::unique_lock lock(mutex_);
    for (;;) {
      writers_.room_came();
      if (body.resume()) return;
      changed_.wait(lock, [this] { return told_; });
      told_ = false;
    }
  }

 private:
  void tell_room() {
    std::lock_guard guard(mutex_);
    told_ = true;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool told_ = false;
  FileWriters writers_;  // last: its workers stop before the rest goes
};

std::string patterned(std::size_t size, std::size_t seed) {
  std::string content(size, '\0');
  for (std::size_t at = 0; at < size; ++at) content[at] = static_cast<char>((at * 31 + seed) % 251);
  return content;
}

// Bodies many times larger than the bound of unwritten bytes, several
// gathered at once in chunks that do not divide a piece, go through the
// same few pieces: no more are ever made than the bound holds, and each file
// is written whole and in order.
TEST(FileWriters, GoThroughTheSamePiecesWithinTheirBound) {
  test::TempDir dir;
  constexpr std::size_t piece = FileWriters::piece_size;
  constexpr std::size_t max_pending = 4 * piece;
  constexpr std::size_t at_once = 3;
  constexpr std::size_t rounds = 6;
  const std::size_t chunk = 16 * 1024 + 7;
  Feeder feeder(2, {max_pending, 2 * piece});

  for (std::size_t round = 0; round < rounds; ++round) {
    std::vector<std::string> contents;
    std::vector<std::unique_ptr<DownloadBody>> bodies;
    std::vector<std::future<DownloadResult>> results(at_once);
    for (std::size_t i = 0; i < at_once; ++i) {
      contents.push_back(patterned(20 * piece + 123 * i, i));
      bodies.push_back(feeder.open("f" + std::to_string(i),
                                   dir / ("f" + std::to_string(round) + "-" + std::to_string(i)),
                                   results[i]));
    }
    for (std::size_t at = 0; at < contents[0].size() + at_once * 123; at += chunk) {
      for (std::size_t i = 0; i < at_once; ++i) {
        if (at >= contents[i].size()) continue;
        feeder.feed(*bodies[i], std::string_view(contents[i]).substr(at, chunk));
      }
      feeder.writers().send();
    }
    for (auto& body : bodies) body->end({});
    for (std::size_t i = 0; i < at_once; ++i) {
      auto result = results[i].get();
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_TRUE(test::read_text(dir / ("f" + std::to_string(round) + "-" + std::to_string(i))) ==
                  contents[i]);
    }
  }
  // Above 360 pieces went through.
  EXPECT_LE(feeder.writers().pieces().made(), max_pending / piece);
  EXPECT_LE(feeder.writers().pieces().kept(), max_pending / piece);
}

// A file whose writer is held back fills its share and is paused alone: the
// others, fed meanwhile and as long as it, are written whole and settled
// while it waits; no more pieces are made than the bound holds. Once let
// go, it resumes and is written whole too.
TEST(FileWriters, AFileWhoseWriterIsBehindPausesAlone) {
  test::TempDir dir;
  constexpr std::size_t piece = FileWriters::piece_size;
  constexpr std::size_t share = 4 * piece;
  constexpr std::size_t total = 3 * share;
  test::HeldWrite held("http://127.0.0.1/large");
  Feeder feeder(2, {total, share}, held.hook());
  const std::string large = patterned(40 * piece + 5, 9);
  std::future<DownloadResult> large_result;
  auto large_body = feeder.open("large", dir / "large", large_result);

  const std::size_t chunk = 32 * 1024;
  std::size_t at = 0;
  while (at < large.size() &&
         large_body->accept(std::string_view(large).substr(at, chunk), 200) == Intake::taken)
    at += chunk;
  feeder.writers().send();
  ASSERT_LT(at, large.size()) << "the held file never paused";
  EXPECT_LE(at, share);
  EXPECT_FALSE(large_body->resume());

  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> contents;
    std::vector<std::unique_ptr<DownloadBody>> bodies;
    std::vector<std::future<DownloadResult>> results(2);
    for (std::size_t i = 0; i < 2; ++i) {
      contents.push_back(patterned(large.size(), round * 2 + i));
      bodies.push_back(feeder.open("small" + std::to_string(i),
                                   dir / ("small-" + std::to_string(round) + "-" + std::to_string(i)),
                                   results[i]));
    }
    for (std::size_t from = 0; from < contents[0].size(); from += chunk) {
      for (std::size_t i = 0; i < 2; ++i)
        feeder.feed(*bodies[i], std::string_view(contents[i]).substr(from, chunk));
      feeder.writers().send();
    }
    for (std::size_t i = 0; i < 2; ++i) {
      bodies[i]->end({});
      auto result = results[i].get();
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_TRUE(test::read_text(dir / ("small-" + std::to_string(round) + "-" + std::to_string(i))) ==
                  contents[i]);
    }
    EXPECT_EQ(large_result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_FALSE(large_body->resume());
  }

  held.let_go();
  feeder.wait_to_resume(*large_body);
  for (; at < large.size(); at += chunk) feeder.feed(*large_body, std::string_view(large).substr(at, chunk));
  large_body->end({});
  auto result = large_result.get();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(test::read_text(dir / "large") == large);
  EXPECT_LE(feeder.writers().pieces().made(), total / piece);
}

}  // namespace
}  // namespace velmora::http::detail
