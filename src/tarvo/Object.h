// The root of the framework's object model.
//
// Every framework object derives from tarvo::Object and is owned by shared
// pointers; the shared-pointer type of class X is named SPX. An object keeps a
// weak pointer to itself (through enable_shared_from_this), so that it can hand
// out shared pointers to itself with getSPThis once a shared pointer owns it.
// Classes that take part in reflection declare a static SPClass classObject
// and override getClass (see Class.h); all others answer "tarvo::Object".
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

class Object;
class Class;

typedef std::shared_ptr<Object> SPObject;
typedef std::shared_ptr<Class> SPClass;

class Object : public std::enable_shared_from_this<Object> {
 public:
  // The class object registered as "tarvo::Object".
  static SPClass classObject;

  Object() = default;
  // A copy starts with an empty weak self: enable_shared_from_this is never
  // copied.
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  virtual ~Object();

  // Identity: true only when other is this very object. other may be null.
  virtual bool equals(const Object* other) const;
  // The class name, "@" and the object's address ("0x" and hex digits).
  virtual std::string toString() const;
  // Keyed assignment; ignored here. Services receive dependencies and
  // settings by name through it.
  virtual void set(const std::string& name, const SPObject& value);
  // Keyed lookup; null here.
  virtual SPObject get(const std::string& name);
  virtual SPClass getClass() const;

  // A shared pointer to this object converted to T, or null when this object
  // is not a T. Throws std::bad_weak_ptr when no shared pointer owns it (for
  // instance inside its constructor).
  template <class T = Object>
  std::shared_ptr<T> getSPThis() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }
  template <class T = Object>
  std::shared_ptr<const T> getSPThis() const {
    return std::dynamic_pointer_cast<const T>(shared_from_this());
  }
};

// A deleter for shared pointers that must not own their object.
struct NullDeleter {
  template <class T>
  void operator()(T*) const {}
};

// Appends element unless an element holding the same object (identity) is
// already there. Listener lists use ListenerList, which keeps this rule.
template <class T>
void vector_add_unique(std::vector<std::shared_ptr<T>>& vector, const std::shared_ptr<T>& element) {
  for (const auto& existing : vector) {
    if (existing.get() == element.get()) return;
  }
  vector.push_back(element);
}

// Removes the first element holding the same object, keeping the order of the
// rest; does nothing when there is none.
template <class T>
void vector_remove_if_exists(std::vector<std::shared_ptr<T>>& vector, const std::shared_ptr<T>& element) {
  auto it = std::find_if(vector.begin(), vector.end(),
                         [&](const std::shared_ptr<T>& existing) { return existing.get() == element.get(); });
  if (it != vector.end()) vector.erase(it);
}

}  // namespace tarvo
