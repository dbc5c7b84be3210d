// A list of listeners and its delivery, shared by every listener list of the
// system.
//
// The list keeps one entry per listener object (identity of the pointed
// object, not equality of values; append alone allows repeats), in order of
// addition; a null listener is never stored. Pointer is std::shared_ptr<Listener> (the list shares
// ownership) or Listener* (the listener removes itself before it goes away).
//
// A delivery runs over a copy of the list taken when it starts, so a listener
// may add or remove listeners (itself included) while being told; the change
// takes effect with the next delivery, and a shared listener stays alive for
// the length of its call. An exception thrown by a listener is not caught: it
// ends the delivery and reaches the caller.
//
// The list has no lock. An owner that reaches it from several threads guards
// it with its own lock and delivers over snapshot(), taken under that lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tarvo {

template <class Listener, class Pointer = std::shared_ptr<Listener>>
class ListenerList {
 public:
  typedef Pointer value_type;

  // Appends the listener; false (and nothing changes) when it is null or the
  // same object is already listed.
  bool add(const Pointer& listener) {
    if (!listener || contains(listener)) return false;
    listeners.push_back(listener);
    return true;
  }

  // Appends the listener even when the same object is already listed (it is
  // then told once per entry); a null listener is ignored. For the lists whose
  // contract allows repeats.
  void append(const Pointer& listener) {
    if (listener) listeners.push_back(listener);
  }

  // Removes the first entry holding the listener, keeping the order of the
  // rest; false when it was not listed.
  bool remove(const Pointer& listener) {
    const auto found = find(listener);
    if (found == listeners.end()) return false;
    listeners.erase(found);
    return true;
  }

  bool contains(const Pointer& listener) const { return listener && find(listener) != listeners.end(); }

  // Removes every listener, the last added first.
  void clear() {
    while (!listeners.empty()) listeners.pop_back();
  }

  bool empty() const { return listeners.empty(); }
  size_t size() const { return listeners.size(); }

  // The listeners in order of addition.
  const std::vector<Pointer>& items() const { return listeners; }
  std::vector<Pointer> snapshot() const { return listeners; }

  // Calls call(listener) for every listener listed when the delivery starts.
  template <class Call>
  void forEach(Call&& call) const {
    const std::vector<Pointer> current = listeners;
    for (const Pointer& listener : current) call(listener);
  }

  // Calls the listener operation with the arguments on every listener listed
  // when the delivery starts.
  template <class... Parameters, class... Arguments>
  void notify(void (Listener::*operation)(Parameters...), Arguments&&... arguments) const {
    forEach([&](const Pointer& listener) { (address(listener)->*operation)(arguments...); });
  }

  // As forEach, but skips a listener that an earlier call of the same
  // delivery removed: for lists of plain pointers, whose listeners may be
  // destroyed by another listener.
  template <class Call>
  void forEachStillListed(Call&& call) const {
    const std::vector<Pointer> current = listeners;
    for (const Pointer& listener : current) {
      if (contains(listener)) call(listener);
    }
  }

 private:
  static Listener* address(const std::shared_ptr<Listener>& listener) { return listener.get(); }
  static Listener* address(Listener* listener) { return listener; }

  typename std::vector<Pointer>::const_iterator find(const Pointer& listener) const {
    const Listener* wanted = address(listener);
    return std::find_if(listeners.begin(), listeners.end(),
                        [wanted](const Pointer& listed) { return address(listed) == wanted; });
  }

  std::vector<Pointer> listeners;
};

}  // namespace tarvo
