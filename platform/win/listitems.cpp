// The items of a list box, in short blocks: an insertion or deletion moves
// one block's items, not the whole list.
#include "platform/win/listitems.h"

#include <algorithm>
#include <iterator>

namespace {
// Blocks grow to twice this before they split, and neighbours that fit in
// one merge, so a list of n items has at most about 2n/kListBlock blocks.
// Small blocks measured fastest: a shift moves few items (each a string
// move, a copy for a short text), and the block starts after it only count
// up by one.
constexpr size_t kListBlock = 32;
}  // namespace

std::pair<size_t, size_t> WINLISTITEMS::Locate(size_t i) const {
  TV_ASSERT(i < size_);
  // Calls come in runs on one block (an insertion, then its handle set).
  size_t b = hint_;
  if (b >= blocks_.size() || i < starts_[b] || i - starts_[b] >= blocks_[b].size()) {
    b = BlockOf(i, 0, blocks_.size() - 1);
    hint_ = b;
  }
  return {b, i - starts_[b]};
}

const WINLISTITEM& WINLISTITEMS::operator[](size_t i) const {
  auto [b, k] = Locate(i);
  return blocks_[b][k];
}

WINLISTITEM& WINLISTITEMS::operator[](size_t i) {
  auto [b, k] = Locate(i);
  return blocks_[b][k];
}

bool WINLISTITEMS::Consistent() const {
  if (starts_.size() != blocks_.size()) return false;
  size_t count = 0;
  for (size_t b = 0; b < blocks_.size(); b++) {
    if (blocks_[b].empty() || starts_[b] != count) return false;
    count += blocks_[b].size();
  }
  return count == size_;
}

void WINLISTITEMS::Renumber(size_t fromBlock) {
  starts_.resize(blocks_.size());
  for (size_t b = fromBlock; b < blocks_.size(); b++)
    starts_[b] = b ? starts_[b - 1] + blocks_[b - 1].size() : 0;
}

void WINLISTITEMS::insert(size_t i, WINLISTITEM item) {
  TV_ASSERT(i <= size_);
  if (blocks_.empty()) blocks_.emplace_back();
  // At the end the item joins the last block; elsewhere the block holding i.
  auto [b, k] =
      i >= size_ ? std::pair<size_t, size_t>{blocks_.size() - 1, blocks_.back().size()} : Locate(i);
  auto& block = blocks_[b];
  block.insert(block.begin() + (std::ptrdiff_t)k, std::move(item));
  size_++;
  if (block.size() > 2 * kListBlock) {
    std::vector<WINLISTITEM> tail(std::make_move_iterator(block.begin() + kListBlock),
                                  std::make_move_iterator(block.end()));
    block.resize(kListBlock);
    blocks_.insert(blocks_.begin() + (std::ptrdiff_t)b + 1, std::move(tail));
    Renumber(b + 1);
  } else {
    // The blocks after b each start one later: a plain pass, not a chain.
    starts_.resize(blocks_.size());
    for (size_t j = b + 1; j < starts_.size(); j++) starts_[j]++;
  }
  TV_ASSERT(Consistent());
}

void WINLISTITEMS::erase(size_t i) {
  TV_ASSERT(i < size_);
  auto [b, k] = Locate(i);
  blocks_[b].erase(blocks_[b].begin() + (std::ptrdiff_t)k);
  size_--;
  if (b + 1 < blocks_.size() && blocks_[b].size() + blocks_[b + 1].size() <= kListBlock) {
    // Merge with the next block (an emptied block merges too).
    auto& next = blocks_[b + 1];
    blocks_[b].insert(blocks_[b].end(), std::make_move_iterator(next.begin()),
                      std::make_move_iterator(next.end()));
    blocks_.erase(blocks_.begin() + (std::ptrdiff_t)b + 1);
  } else if (b > 0 && blocks_[b - 1].size() + blocks_[b].size() <= kListBlock) {
    auto& prev = blocks_[b - 1];
    prev.insert(prev.end(), std::make_move_iterator(blocks_[b].begin()),
                std::make_move_iterator(blocks_[b].end()));
    blocks_.erase(blocks_.begin() + (std::ptrdiff_t)b);
  } else if (blocks_[b].empty()) {
    blocks_.erase(blocks_.begin() + (std::ptrdiff_t)b);
  }
  Renumber(b);
  TV_ASSERT(Consistent());
}

void WINLISTITEMS::clear() {
  blocks_.clear();
  starts_.clear();
  size_ = 0;
}
