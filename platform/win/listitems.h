// The items of a list box as the window system keeps them: a part of the
// read-only state view (winstate.h), which includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/debug.h"

struct WINLISTITEM {
  std::string text;
  uintptr_t handle;  // LM_SETITEMHANDLE value, 0 until set; pointer-wide, as item handles
                     // carry addresses of records on a 64-bit host
};

// The items of a list box, in order, read like a vector (size, [i], range
// for). Held in short blocks (at most 128 items), with each block's first
// index kept, so that an insertion or deletion moves one block's items and
// not the whole list.
class WINLISTITEMS {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const WINLISTITEM& operator[](size_t i) const;
  WINLISTITEM& operator[](size_t i);

  class const_iterator {
   public:
    const WINLISTITEM& operator*() const { return (*blocks_)[block_][offset_]; }
    const WINLISTITEM* operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++offset_ == (*blocks_)[block_].size()) block_++, offset_ = 0;
      return *this;
    }
    bool operator==(const const_iterator& o) const {
      return block_ == o.block_ && offset_ == o.offset_;
    }
    bool operator!=(const const_iterator& o) const { return !(*this == o); }

   private:
    friend class WINLISTITEMS;
    const_iterator(const std::vector<std::vector<WINLISTITEM>>* blocks, size_t block)
        : blocks_(blocks), block_(block) {}
    const std::vector<std::vector<WINLISTITEM>>* blocks_;
    size_t block_;
    size_t offset_ = 0;
  };
  const_iterator begin() const { return const_iterator(&blocks_, 0); }
  const_iterator end() const { return const_iterator(&blocks_, blocks_.size()); }

  // The first index whose item before(item) holds, bisecting as
  // std::upper_bound does (so an unsorted list gets the same answer); the
  // block of the last probe is reused, as probes close in on one block.
  // The blocks left to search narrow with the probes, so finding the next
  // probe's block looks only between the blocks of the last ones.
  template <class Before>
  size_t UpperBound(Before before) const {
    if (size_ == 0) return 0;
    size_t first = 0, len = size_, b = 0, lo = 0, hi = blocks_.size() - 1;
    while (len > 0) {
      size_t half = len / 2, mid = first + half;
      if (mid < starts_[b] || mid - starts_[b] >= blocks_[b].size()) b = BlockOf(mid, lo, hi);
      if (before(blocks_[b][mid - starts_[b]])) {
        len = half;
        hi = b;
      } else {
        first = mid + 1;
        len -= half + 1;
        lo = b;
      }
    }
    hint_ = b;  // the insertion that follows is most likely in this block
    return first;
  }

  // The window system's own changes; i at most size() for insert, below
  // size() for erase.
  void insert(size_t i, WINLISTITEM item);
  void erase(size_t i);
  void clear();

 private:
  // The block holding item i and i's place in it.
  std::pair<size_t, size_t> Locate(size_t i) const;
  // The block among lo .. hi that holds item i, given that one of them does:
  // a bisection without branches, which the processor cannot mispredict.
  size_t BlockOf(size_t i, size_t lo, size_t hi) const {
    TV_ASSERT(lo <= hi && hi < blocks_.size() && starts_[lo] <= i &&
              i < starts_[hi] + blocks_[hi].size());
    size_t base = lo, n = hi - lo + 1;
    while (n > 1) {
      size_t half = n / 2;
      base = starts_[base + half] <= i ? base + half : base;
      n -= half;
    }
    return base;
  }
  void Renumber(size_t fromBlock);
  // The blocks' invariants: none empty, each one's start the count of the
  // items before it, the count that of them all.
  bool Consistent() const;

  std::vector<std::vector<WINLISTITEM>> blocks_;  // none empty
  std::vector<size_t> starts_;                    // index of each block's first item
  size_t size_ = 0;
  mutable size_t hint_ = 0;  // the block Locate found last
};
