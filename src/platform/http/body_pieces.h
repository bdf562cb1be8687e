// The buffers a file download's body travels in from the transfer thread to a
// writer. Pieces of the pool's size are kept once written, on a bounded free
// list, and handed out again: the transfer thread then copies each body into
// memory already in use, rather than into fresh pages the allocator has just
// given back to the system and must fault in again.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace velmora::http::detail {

// Bytes of one body on their way to disk, in a buffer of fixed capacity.
class Piece {
 public:
  Piece() = default;  // no buffer: capacity 0
  explicit Piece(std::size_t capacity);
  Piece(Piece&& other) noexcept;  // leaves `other` without a buffer
  Piece& operator=(Piece&& other) noexcept;

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == capacity_; }  // no room left; so is a piece without buffer
  std::string_view bytes() const { return {data_.get(), size_}; }

  // Appends as much of `bytes` as fits and says how much that was.
  std::size_t fill(std::string_view bytes);
  void clear() { size_ = 0; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Pieces of one size, taken by the transfer thread and given back by the
// writers (any thread).
class PiecePool {
 public:
  // Pieces of `piece_size` bytes; at most `max_kept` wait for reuse.
  PiecePool(std::size_t piece_size, std::size_t max_kept);
  PiecePool(const PiecePool&) = delete;
  PiecePool& operator=(const PiecePool&) = delete;

  std::size_t piece_size() const { return piece_size_; }
  // An empty piece: a kept one, else a new one.
  Piece take();
  // Keeps `piece` for reuse while fewer than `max_kept` wait and it is of
  // the pool's size; else frees it.
  void give_back(Piece piece);

  // How many pieces were made so far, and how many wait now (for tests).
  std::size_t made() const;
  std::size_t kept() const;

 private:
  const std::size_t piece_size_;
  const std::size_t max_kept_;
  mutable std::mutex mutex_;
  std::vector<Piece> free_;
  std::size_t made_ = 0;
};

}  // namespace velmora::http::detail
