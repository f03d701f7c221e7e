// A small table of values by key, kept in key order, that grows without throwing: a growth
// that runs out of memory is reported and leaves the table as it was. Lights, light switches
// and state blocks live in these, so that recording and creating them can answer
// E_OUTOFMEMORY instead of throwing.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "base/allocation.h"

namespace vellomir::d3d8 {

template <class Key, class Value>
class NothrowTable {
 public:
  struct Entry {
    Key key{};
    Value value{};
  };

  Value* Find(Key key) {
    const size_t i = LowerBound(key);
    return i < size_ && entries_[i].key == key ? &entries_[i].value : nullptr;
  }
  const Value* Find(Key key) const { return const_cast<NothrowTable*>(this)->Find(key); }

  // The value stored under `key`, added value-initialised when missing; null when memory
  // runs out (nothing changes then).
  Value* FindOrAdd(Key key) {
    const size_t i = LowerBound(key);
    if (i < size_ && entries_[i].key == key) return &entries_[i].value;
    if (size_ == capacity_ && !Grow()) return nullptr;
    for (size_t k = size_; k > i; --k) entries_[k] = std::move(entries_[k - 1]);
    entries_[i] = Entry{key, Value{}};
    ++size_;
    return &entries_[i].value;
  }

  // Removes the entry at `index` (in key order).
  void EraseAt(size_t index) {
    for (size_t k = index; k + 1 < size_; ++k) entries_[k] = std::move(entries_[k + 1]);
    entries_[--size_] = Entry{};
  }
  bool Erase(Key key) {
    const size_t i = LowerBound(key);
    if (i >= size_ || !(entries_[i].key == key)) return false;
    EraseAt(i);
    return true;
  }
  void Clear() {
    entries_.reset();
    size_ = capacity_ = 0;
  }

  size_t size() const { return size_; }
  Entry* begin() { return entries_.get(); }
  Entry* end() { return entries_.get() + size_; }
  const Entry* begin() const { return entries_.get(); }
  const Entry* end() const { return entries_.get() + size_; }

 private:
  size_t LowerBound(Key key) const {
    size_t lo = 0, hi = size_;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (entries_[mid].key < key)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  bool Grow() {
    const size_t capacity = capacity_ ? capacity_ * 2 : 4;
    std::unique_ptr<Entry[]> grown = AllocateArray<Entry>(capacity);
    if (!grown) return false;
    for (size_t k = 0; k < size_; ++k) grown[k] = std::move(entries_[k]);
    entries_ = std::move(grown);
    capacity_ = capacity;
    return true;
  }

  std::unique_ptr<Entry[]> entries_;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace vellomir::d3d8
