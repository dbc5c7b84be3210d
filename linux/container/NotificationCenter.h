// The container's life-cycle notifications: observers of a name hear every
// notification posted under it, in the order they were added.
//
// The process has one default centre. The host posts:
// - PLUGIN_RESET: a new page starts loading in the engine's view (object:
//   the engine's view, a GtkWidget*);
// - PAGE_DID_LOAD: the page has loaded (object: the engine's view);
// - VIEW_DID_RESIZE: the host's view changed its size (object: the
//   ContainerHost*).
// Main thread only. An observer may add or remove observers while it is
// called: removed ones are not called afterwards, added ones from the next
// post.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {
namespace container {

class NotificationCenter {
 public:
  static constexpr const char* PLUGIN_RESET = "containerPluginReset";
  static constexpr const char* PAGE_DID_LOAD = "containerPageDidLoad";
  static constexpr const char* VIEW_DID_RESIZE = "containerViewDidResize";

  typedef std::function<void(const std::string& name, void* object)> Observer;

  // Process-wide registry: observers of any host meet its posts here by
  // name, each post naming its sender, so no host or plug-in holds another.
  static NotificationCenter& getDefault();

  // Adds an observer of the name for the owner (any pointer identifying it,
  // for removeObserver); returns its id (never 0).
  uint64_t addObserver(const std::string& name, const void* owner, const Observer& observer);
  void removeObserver(uint64_t id);
  // Removes every observation of the owner.
  void removeObserver(const void* owner);
  void post(const std::string& name, void* object);
  // How many observations the owner has.
  size_t countObservers(const void* owner) const;

 private:
  struct Entry {
    uint64_t id;
    std::string name;
    const void* owner;
    std::shared_ptr<Observer> observer;
  };
  std::vector<Entry> entries;
  uint64_t lastId = 0;
};

}  // namespace container
}  // namespace tarvo
