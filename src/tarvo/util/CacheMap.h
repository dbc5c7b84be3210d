// A bounded cache that evicts first-in-first-out by first insertion.
//
// Finding an entry does not refresh it and replacing the value of a present
// key does not move it. Used from one thread by its owner (the font, text
// texture and gradient texture caches).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace tarvo {
namespace util {

template <class K, class V>
class CacheMap {
 public:
  explicit CacheMap(uint32_t capacity) : capacity(capacity) {}

  // Copies the value of key into value and returns true when present;
  // otherwise returns false and leaves value alone.
  bool find(const K& key, V& value) const {
    typename std::map<K, V>::const_iterator it = entries.find(key);
    if (it == entries.end()) return false;
    value = it->second;
    return true;
  }

  // Inserts or replaces; evicts at most the one oldest key when more than
  // capacity keys have been queued.
  void add(const K& key, const V& value) {
    if (entries.find(key) == entries.end()) order.push_back(std::make_pair(key, value));
    entries[key] = value;
    if (order.size() > capacity) {
      entries.erase(order.front().first);
      order.pop_front();
    }
  }

  // Calls call with each value held, in key order.
  template <class F>
  void forEachValue(F call) const {
    for (const std::pair<const K, V>& entry : entries) call(entry.second);
  }

  size_t size() const { return entries.size(); }
  uint32_t getCapacity() const { return capacity; }

 private:
  const uint32_t capacity;
  std::map<K, V> entries;
  std::deque<std::pair<K, V>> order;
};

}  // namespace util
}  // namespace tarvo
