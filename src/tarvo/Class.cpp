#include "tarvo/Class.h"

#include "tarvo/Log.h"

namespace tarvo {

Class::Class(const std::string& name) : name(name) {
  if (name.empty()) {
    throw std::shared_ptr<IllegalArgumentException>(
        new IllegalArgumentException("The given class name cannot be empty."));
  }
  std::shared_ptr<ClassMap> classes = getClassMap();
  if (classes->count(name) != 0) {
    throw std::shared_ptr<IllegalStateException>(new IllegalStateException(
        "Trying to create a class object of the '" + name + "' name that already exists."));
  }
  // The registry does not own the class: the class template's static does.
  // An aliasing pointer with no owner keeps this object's weak self free for
  // the owning pointer made after construction.
  (*classes)[name] = SPClass(SPClass(), this);
  VREK_LOG_DEBUG("Reflective class '%s' registered.", name.c_str());
}

Class::~Class() = default;

SPClass Class::forName(const std::string& name) {
  std::shared_ptr<ClassMap> classes = getClassMap();
  ClassMap::const_iterator it = classes->find(name);
  if (it == classes->end()) VREK_THROW(ClassNotFoundException, "'" + name + "'");
  return it->second;
}

std::shared_ptr<Class::ClassMap> Class::getClassMap() {
  static std::shared_ptr<ClassMap> classes = std::make_shared<ClassMap>();
  return classes;
}

}  // namespace tarvo
