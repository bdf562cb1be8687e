// How many pieces the transfer pool allocates for its file bodies, counted at
// the allocator: this program replaces the global allocation functions, so it
// is a test program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/http/file_writers.h"
#include "platform/http/transfer_pool.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace {

constexpr std::size_t piece_size = velmora::http::detail::FileWriters::piece_size;

std::atomic<bool> counting{false};
std::atomic<std::size_t> piece_allocations{0};

// Counts the blocks of about a piece's size (a piece with or without the
// terminating byte of a text); nothing else of a download is that large.
void* allocate(std::size_t size) noexcept {
  if (counting.load(std::memory_order_relaxed) && size >= piece_size && size < piece_size + 64)
    piece_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace velmora::http {
namespace {

// The body of file `i`: bytes that change with the file and the position.
std::string body_of(std::size_t i, std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t at = 0; at < size; ++at) body[at] = static_cast<char>((at * 131 + i * 7) % 256);
  return body;
}

// 32 bodies of 2.2 MB are some 1,070 pieces on their way to disk, twice what the
// pool's bound of unwritten bytes holds; the pool makes no more pieces than
// that bound, and reuses them.
TEST(TransferPool, ReusesThePiecesOfItsBodies) {
  test::FakeServer server;
  test::TempDir dir;
  constexpr std::size_t parallel = 4;
  constexpr std::size_t count = 32;
  constexpr std::size_t size = 2'200'000;
  static_assert(count * size > 2 * http::detail::max_unwritten);
  std::vector<std::string> digests;
  for (std::size_t i = 0; i < count; ++i) {
    server.on("GET", "/f/" + std::to_string(i), [i](const test::RecordedRequest&) {
      return test::Reply{200, body_of(i, size), "application/octet-stream"};
    });
    digests.push_back(crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, body_of(i, size))));
  }

  TransferPool pool(parallel);
  counting = true;
  std::vector<std::future<DownloadResult>> results;
  for (std::size_t i = 0; i < count; ++i) {
    FileDownload job;
    job.url = server.url() + "/f/" + std::to_string(i);
    job.target = dir / std::to_string(i);
    job.digest = crypto::Digest{crypto::Algorithm::sha512, digests[i]};
    job.size = size;
    results.push_back(pool.download(std::move(job)));
  }
  for (auto& result : results) {
    auto outcome = result.get();
    ASSERT_TRUE(outcome) << outcome.error().text();
  }
  counting = false;
  for (std::size_t i = 0; i < count; ++i)
    EXPECT_TRUE(test::read_text(dir / std::to_string(i)) == body_of(i, size)) << i;
  EXPECT_LE(piece_allocations.load(), http::detail::max_unwritten / piece_size);
}

}  // namespace
}  // namespace velmora::http
