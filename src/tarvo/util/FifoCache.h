// A bounded cache keyed by strings that evicts first-in-first-out by first
// insertion, as CacheMap does, made for lookups and insertions on every
// drawing call: once it is full and its key slots have grown to the keys'
// lengths, neither finding nor adding allocates.
//
// The entries lie in a ring of slots in the order they were first added;
// a full cache writes a new entry over the oldest one, reusing its key's
// storage. An open-addressing table (linear probing, at most half full)
// maps keys to slots; a removed key's followers are shifted back, so no
// tombstones build up.
//
// Finding an entry does not refresh it and replacing the value of a present
// key does not move it. A capacity of 0 keeps nothing. One thread, the
// owner's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {
namespace util {

template <class V>
class FifoCache {
 public:
  explicit FifoCache(uint32_t capacity) : capacity(capacity) {}

  // The value of key, or null when the key is not held. The pointer lasts
  // until the next add, setCapacity or clear.
  const V* find(std::string_view key) const {
    if (count == 0) return nullptr;
    const size_t mask = table.size() - 1;
    for (size_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
      const uint32_t entry = table[at];
      if (entry == EMPTY) return nullptr;
      if (slots[entry].key == key) return &slots[entry].value;
    }
  }

  // Inserts or replaces; a new key in a full cache takes the place of the
  // oldest entry.
  void add(std::string_view key, const V& value) {
    if (capacity == 0) return;
    if (count > 0) {
      const size_t mask = table.size() - 1;
      for (size_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
        const uint32_t entry = table[at];
        if (entry == EMPTY) break;
        if (slots[entry].key == key) {
          slots[entry].value = value;
          return;
        }
      }
    }
    uint32_t slot;
    if (count == capacity) {
      // Full: the oldest entry's slot takes the new one.
      slot = head;
      unlink(slot);
      head = head + 1 == count ? 0 : head + 1;
    } else {
      // Not full yet, so nothing was evicted: the ring starts at slot 0.
      if ((static_cast<size_t>(count) + 1) * 2 > table.size()) rehash(table.empty() ? 16 : table.size() * 2);
      slot = count++;
      if (slot == slots.size()) slots.emplace_back();
    }
    slots[slot].key.assign(key.data(), key.size());
    slots[slot].value = value;
    link(slot);
  }

  // A capacity below the number of entries empties the cache first; a
  // larger one keeps the entries in their order.
  void setCapacity(uint32_t size) {
    if (size < count) {
      clear();
    } else if (head != 0) {
      // The ring is unrolled so that slots fill in order from here on.
      std::vector<Slot> ordered;
      ordered.reserve(count);
      for (uint32_t i = 0; i < count; ++i) ordered.push_back(std::move(slots[(head + i) % count]));
      slots = std::move(ordered);
      head = 0;
      rehash(table.size());
    }
    capacity = size;
  }

  void clear() {
    slots.clear();
    table.clear();
    head = 0;
    count = 0;
  }

  // Calls call with each key and value, oldest first.
  template <class F>
  void forEach(F call) const {
    for (uint32_t i = 0; i < count; ++i) {
      const Slot& slot = slots[(head + i) % count];
      call(slot.key, slot.value);
    }
  }

  size_t size() const { return count; }
  uint32_t getCapacity() const { return capacity; }

 private:
  static constexpr uint32_t EMPTY = UINT32_MAX;

  struct Slot {
    std::string key;
    V value{};
  };

  static size_t hashOf(std::string_view key) { return std::hash<std::string_view>()(key); }

  void link(uint32_t slot) {
    const size_t mask = table.size() - 1;
    size_t at = hashOf(slots[slot].key) & mask;
    while (table[at] != EMPTY) at = (at + 1) & mask;
    table[at] = slot;
  }

  // Takes the slot's key out of the table, moving back the entries after it
  // whose probe passed its place.
  void unlink(uint32_t slot) {
    const size_t mask = table.size() - 1;
    size_t at = hashOf(slots[slot].key) & mask;
    while (table[at] != slot) at = (at + 1) & mask;
    size_t hole = at;
    for (size_t next = (hole + 1) & mask; table[next] != EMPTY; next = (next + 1) & mask) {
      const size_t home = hashOf(slots[table[next]].key) & mask;
      // The entry may fill the hole unless its home lies cyclically in
      // (hole, next].
      const bool homeAfterHole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
      if (!homeAfterHole) {
        table[hole] = table[next];
        hole = next;
      }
    }
    table[hole] = EMPTY;
  }

  void rehash(size_t size) {
    table.assign(size, EMPTY);
    for (uint32_t i = 0; i < count; ++i) link(i);
  }

  uint32_t capacity;
  // The ring: count entries from head, wrapping at count.
  std::vector<Slot> slots;
  std::vector<uint32_t> table;
  uint32_t head = 0;
  uint32_t count = 0;
};

}  // namespace util
}  // namespace tarvo
