/*
 * A list ordered by use owns the entries and a map from key to list iterator finds them; find
 * moves a hit to the front, add puts new glyphs there and evicts from the back, and drop keeps
 * list, map and byte count in step.
 */
#include "linux/util/GlyphCoverageCache.h"

#include <iterator>
#include <utility>

namespace tarvo {
namespace util {

const GlyphCoverageCache::Glyph* GlyphCoverageCache::find(uint32_t glyph, uint32_t fractionX, uint32_t fractionY) {
  const auto found = index.find(keyOf(glyph, fractionX, fractionY));
  if (found == index.end()) return nullptr;
  // Splicing relinks the node without moving it, so the iterator in index stays valid.
  if (found->second != entries.begin()) entries.splice(entries.begin(), entries, found->second);
  return &found->second->glyph;
}

const GlyphCoverageCache::Glyph* GlyphCoverageCache::add(uint32_t glyph, uint32_t fractionX, uint32_t fractionY,
                                                         Glyph&& coverage) {
  const uint64_t key = keyOf(glyph, fractionX, fractionY);
  const auto present = index.find(key);
  if (present != index.end()) drop(present->second);
  entries.push_front(Entry{key, std::move(coverage)});
  index[key] = entries.begin();
  bytes += entryBytes(entries.front().glyph);
  while (bytes > BUDGET_BYTES && entries.size() > 1) drop(std::prev(entries.end()));
  return &entries.front().glyph;
}

void GlyphCoverageCache::drop(std::list<Entry>::iterator entry) {
  bytes -= entryBytes(entry->glyph);
  index.erase(entry->key);
  entries.erase(entry);
}

}  // namespace util
}  // namespace tarvo
