/*
 * Supplies the behaviour a subclass inherits until it overrides it: equality by identity, keyed
 * access that does nothing, and a printable name.
 */
#include "tarvo/Object.h"

#include "tarvo/Class.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {

Object::~Object() = default;

bool Object::equals(const Object* other) const { return other == this; }

std::string Object::toString() const {
  // A null class object falls back to the root's literal name.
  const SPClass clazz = getClass();
  return (clazz ? clazz->getName() : std::string("tarvo::Object")) + "@" +
         util::StringUtils::toString(static_cast<const void*>(this));
}

void Object::set(const std::string&, const SPObject&) {}

SPObject Object::get(const std::string&) { return SPObject(); }

SPClass Object::getClass() const { return classObject; }

}  // namespace tarvo
