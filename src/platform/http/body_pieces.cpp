/*
 * Fills fixed-size buffers and recycles them through a free list guarded by a mutex. A Piece keeps
 * size_ at or below capacity_, and moving from it zeroes both, so it then counts as full and takes
 * no bytes.
 */
#include "platform/http/body_pieces.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora::http::detail {

// Left uninitialised: every byte is written before it is read.
Piece::Piece(std::size_t capacity)
    : data_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

Piece::Piece(Piece&& other) noexcept
    : data_(std::move(other.data_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

Piece& Piece::operator=(Piece&& other) noexcept {
  data_ = std::move(other.data_);
  capacity_ = std::exchange(other.capacity_, 0);
  size_ = std::exchange(other.size_, 0);
  return *this;
}

std::size_t Piece::fill(std::string_view bytes) {
  const std::size_t count = std::min(bytes.size(), capacity_ - size_);
  // With capacity 8 and 6 bytes held, 5 offered bytes copy 2 and return 2; the caller still has 3
  // to place.
  if (count > 0) std::memcpy(data_.get() + size_, bytes.data(), count);
  size_ += count;
  return count;
}

PiecePool::PiecePool(std::size_t piece_size, std::size_t max_kept)
    : piece_size_(piece_size), max_kept_(max_kept) {
  // Reserved up front so give_back never reallocates while it holds the lock.
  free_.reserve(max_kept);
}

Piece PiecePool::take() {
  {
    std::lock_guard guard(mutex_);
    if (!free_.empty()) {
      Piece piece = std::move(free_.back());
      free_.pop_back();
      return piece;
    }
    ++made_;
  }
  // Allocated after the lock is released, so other threads need not wait for it.
  return Piece(piece_size_);
}

void PiecePool::give_back(Piece piece) {
  if (piece.capacity() != piece_size_) return;
  piece.clear();
  std::lock_guard guard(mutex_);
  if (free_.size() < max_kept_) free_.push_back(std::move(piece));
}

std::size_t PiecePool::made() const {
  std::lock_guard guard(mutex_);
  return made_;
}

std::size_t PiecePool::kept() const {
  std::lock_guard guard(mutex_);
  return free_.size();
}

}  // namespace velmora::http::detail
