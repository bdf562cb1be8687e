#include "platform/http/body_pieces.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/http/file_writers.h"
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
  FileWriters writers(2, max_pending);

  for (std::size_t round = 0; round < rounds; ++round) {
    std::vector<std::string> contents;
    std::vector<std::unique_ptr<DownloadBody>> bodies;
    std::vector<std::future<DownloadResult>> results;
    for (std::size_t i = 0; i < at_once; ++i) {
      std::string content(20 * piece + 123 * i, '\0');
      for (std::size_t at = 0; at < content.size(); ++at)
        content[at] = static_cast<char>((at * 31 + i) % 251);
      contents.push_back(std::move(content));
      std::promise<DownloadResult> done;
      results.push_back(done.get_future());
      FileDownload job;
      job.url = "http://127.0.0.1/f" + std::to_string(i);
      job.target = dir / ("f" + std::to_string(round) + "-" + std::to_string(i));
      bodies.push_back(writers.open(std::move(job), std::move(done)));
    }
    for (std::size_t at = 0; at < contents[0].size() + at_once * 123; at += chunk)
      for (std::size_t i = 0; i < at_once; ++i) {
        if (at >= contents[i].size()) continue;
        ASSERT_TRUE(bodies[i]->accept(std::string_view(contents[i]).substr(at, chunk), 200));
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
  EXPECT_LE(writers.pieces().made(), max_pending / piece);
  EXPECT_LE(writers.pieces().kept(), max_pending / piece);
}

}  // namespace
}  // namespace velmora::http::detail
