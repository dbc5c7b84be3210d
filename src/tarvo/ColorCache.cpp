/*
 * Answers repeated colour texts from an open-addressed hash table and calls the parser for a text
 * that is not held or is too long to store. On a miss, parse runs the parser first, then makes
 * room if needed, then fills the free slot that find returned.
 */
#include "tarvo/ColorCache.h"

#include <cstring>
#include <functional>
#include <utility>

#include "tarvo/Color4.h"

namespace tarvo {

namespace {

constexpr size_t FIRST_SLOTS = 256;

}  // namespace

// Probes linearly from hash & mask, wrapping at the end. The mask needs a non-empty table, and the
// loop ends on a miss because parse keeps free slots.
ColorCache::Slot& ColorCache::find(std::string_view text, uint32_t hash) {
  const size_t mask = slots.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots[at];
    if (!slot.used) return slot;
    if (slot.hash == hash && slot.length == text.size() && std::memcmp(slot.text, text.data(), text.size()) == 0) {
      return slot;
    }
  }
}

void ColorCache::grow() {
  std::vector<Slot> old(slots.size() * 2);
  old.swap(slots);
  const size_t mask = slots.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.used) continue;
    size_t at = slot.hash & mask;
    while (slots[at].used) at = (at + 1) & mask;
    slots[at] = slot;
  }
}

bool ColorCache::parse(std::string_view text, uint32_t& packed) {
  if (text.size() > MAX_TEXT) {
    ++parses;
    return parseColorRGBA(text, packed);
  }
  const auto hash = static_cast<uint32_t>(std::hash<std::string_view>()(text));
  if (slots.empty()) slots.resize(FIRST_SLOTS);
  Slot* slot = &find(text, hash);
  if (!slot->used) {
    ++parses;
    uint32_t parsed = 0;
    const bool isColor = parseColorRGBA(text, parsed);
    // Keep the table at most half full: grow it while it may, else start
    // it again empty.
    if (entries + 1 > slots.size() / 2) {
      // With 256 slots, the 129th entry doubles the table to 512; with 16384 slots, the 8193rd
      // entry clears it instead.
      if (slots.size() < 2 * MAX_ENTRIES) {
        grow();
      } else {
        slots.assign(slots.size(), Slot());
        entries = 0;
      }
      // Growing or clearing invalidates the earlier pointer, so the slot is looked up again.
      slot = &find(text, hash);
    }
    slot->used = true;
    slot->hash = hash;
    slot->length = static_cast<uint8_t>(text.size());
    std::memcpy(slot->text, text.data(), text.size());
    slot->packed = parsed;
    slot->parses = isColor;
    ++entries;
  }
  if (slot->parses) packed = slot->packed;
  return slot->parses;
}

}  // namespace tarvo
