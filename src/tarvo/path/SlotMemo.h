// A bounded memo of values found by a key of a few 32-bit words: SLOTS
// slots, each picked by a hash of its key and taken over by the next key
// that lands on it. Finding is a hash and a comparison of the words;
// nothing is allocated once the slots' values have grown to the sizes they
// are refilled with. The flattening of arcs and curves keeps its results
// in such memos, one per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvo {
namespace path {

template <class Value, size_t WORDS, size_t SLOTS>
class SlotMemo {
 public:
  // The value kept for the key, or null.
  Value* find(const uint32_t (&key)[WORDS]) {
    Slot& slot = slots[slotOf(key)];
    if (!slot.filled || std::memcmp(slot.key, key, sizeof(slot.key)) != 0) return nullptr;
    return &slot.value;
  }

  // The value of the key's slot, now kept for the key: the caller fills it
  // (it still holds what the slot held before).
  Value& replace(const uint32_t (&key)[WORDS]) {
    Slot& slot = slots[slotOf(key)];
    std::memcpy(slot.key, key, sizeof(slot.key));
    slot.filled = true;
    return slot.value;
  }

  // Calls visit(value) for every value kept.
  template <class Visit>
  void forEach(Visit visit) const {
    for (const Slot& slot : slots) {
      if (slot.filled) visit(slot.value);
    }
  }

 private:
  struct Slot {
    uint32_t key[WORDS] = {};
    bool filled = false;
    Value value;
  };

  static size_t slotOf(const uint32_t (&key)[WORDS]) {
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (uint32_t word : key) {
      hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
      hash ^= hash >> 31;
    }
    return static_cast<size_t>(hash % SLOTS);
  }

  Slot slots[SLOTS];
};

}  // namespace path
}  // namespace tarvo
