#include "linux/container/NotificationCenter.h"

#include <algorithm>

namespace tarvo {
namespace container {

NotificationCenter& NotificationCenter::getDefault() {
  // Process-wide registry of observers: the host and its plug-ins meet here
  // without holding each other. Main thread only.
  static NotificationCenter center;
  return center;
}

uint64_t NotificationCenter::addObserver(const std::string& name, const void* owner, const Observer& observer) {
  const uint64_t id = ++lastId;
  entries.push_back(Entry{id, name, owner, std::make_shared<Observer>(observer)});
  return id;
}

void NotificationCenter::removeObserver(uint64_t id) {
  entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const Entry& entry) { return entry.id == id; }),
                entries.end());
}

void NotificationCenter::removeObserver(const void* owner) {
  entries.erase(
      std::remove_if(entries.begin(), entries.end(), [owner](const Entry& entry) { return entry.owner == owner; }),
      entries.end());
}

void NotificationCenter::post(const std::string& name, void* object) {
  // The ids of the observers at the time of the post; each is looked up
  // again before its call, so one removed meanwhile is skipped.
  std::vector<uint64_t> ids;
  for (const Entry& entry : entries) {
    if (entry.name == name) ids.push_back(entry.id);
  }
  for (uint64_t id : ids) {
    const auto found = std::find_if(entries.begin(), entries.end(), [id](const Entry& entry) { return entry.id == id; });
    if (found == entries.end()) continue;
    const std::shared_ptr<Observer> observer = found->observer;
    (*observer)(name, object);
  }
}

size_t NotificationCenter::countObservers(const void* owner) const {
  return static_cast<size_t>(
      std::count_if(entries.begin(), entries.end(), [owner](const Entry& entry) { return entry.owner == owner; }));
}

}  // namespace container
}  // namespace tarvo
