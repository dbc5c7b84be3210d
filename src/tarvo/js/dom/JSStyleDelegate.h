// The declarations of a style object and the party told of their changes.
//
// StyleDeclarations is the native half of a `CSSStyleDeclaration` object
// (JSStyle): the ordered map of property names to value texts and the
// delegate that lays itself out again after every change. It is shared
// between the script object (its private data) and the node it styles, so
// either can go first. The delegate is held weakly: a style object that a
// page keeps after its node has gone still stores values, but tells nobody.
//
// WebKitNode is the delegate of its own style object. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace tarvo {
namespace js {
namespace core {

class JSStyleDelegate {
 public:
  virtual ~JSStyleDelegate() {}
  // After every change of the declarations, with the whole map.
  virtual void styleChanged(const std::map<std::string, std::string>& declarations) = 0;
};

class StyleDeclarations {
 public:
  typedef std::map<std::string, std::string> Map;

  StyleDeclarations() {}
  explicit StyleDeclarations(const std::weak_ptr<JSStyleDelegate>& delegate) : delegate(delegate) {}

  const Map& getDeclarations() const { return declarations; }
  // Null when the value is not there.
  const std::string* find(const std::string& name) const {
    auto entry = declarations.find(name);
    return entry != declarations.end() ? &entry->second : nullptr;
  }
  // Each stores, then tells the delegate when it is still alive.
  void set(const std::string& name, const std::string& value) {
    declarations[name] = value;
    notify();
  }
  void replace(const Map& values) {
    declarations = values;
    notify();
  }

 private:
  void notify() {
    std::shared_ptr<JSStyleDelegate> alive = delegate.lock();
    // A copy: the delegate may reach this object again while it lays out.
    if (alive) alive->styleChanged(Map(declarations));
  }

  Map declarations;
  std::weak_ptr<JSStyleDelegate> delegate;
};

typedef std::shared_ptr<StyleDeclarations> SPStyleDeclarations;

}  // namespace core
}  // namespace js
}  // namespace tarvo
