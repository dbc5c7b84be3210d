#include "tarvo/Class.h"

#include <dlfcn.h>

#include <mutex>

#include "tarvo/Log.h"

namespace tarvo {

namespace {

// The registry and the module table, created on first use so that
// registration works whatever the order of static initialisers. The
// registry's pointers do not own the classes. The lock is recursive: a
// module loaded inside forName registers its classes from the same thread.
struct Registry {
  std::recursive_mutex lock;
  Class::ClassMap classes;
  std::map<std::string, std::string> modules;
};

Registry& registry() {
  static Registry* shared = new Registry();
  return *shared;
}

}  // namespace

Class::Class(const std::string& name) : name(name) {
  if (name.empty()) {
    throw std::shared_ptr<IllegalArgumentException>(
        new IllegalArgumentException("The given class name cannot be empty."));
  }
  Registry& shared = registry();
  std::lock_guard<std::recursive_mutex> hold(shared.lock);
  if (shared.classes.count(name) != 0) {
    throw std::shared_ptr<IllegalStateException>(new IllegalStateException(
        "Trying to create a class object of the '" + name + "' name that already exists."));
  }
  // The registry does not own the class: the class template's static does.
  // An aliasing pointer with no owner keeps this object's weak self free for
  // the owning pointer made after construction.
  shared.classes[name] = SPClass(SPClass(), this);
  VREK_LOG_DEBUG("Reflective class '%s' registered.", name.c_str());
}

Class::~Class() = default;

SPClass Class::findLoaded(const std::string& name) {
  Registry& shared = registry();
  std::lock_guard<std::recursive_mutex> hold(shared.lock);
  const ClassMap::const_iterator it = shared.classes.find(name);
  return it != shared.classes.end() ? it->second : SPClass();
}

bool Class::canFind(const std::string& name) {
  Registry& shared = registry();
  std::lock_guard<std::recursive_mutex> hold(shared.lock);
  return shared.classes.count(name) != 0 || shared.modules.count(name) != 0;
}

SPClass Class::forName(const std::string& name) {
  Registry& shared = registry();
  std::lock_guard<std::recursive_mutex> hold(shared.lock);
  ClassMap::const_iterator it = shared.classes.find(name);
  if (it != shared.classes.end()) return it->second;
  const std::map<std::string, std::string>::const_iterator module = shared.modules.find(name);
  if (module == shared.modules.end()) VREK_THROW(ClassNotFoundException, "'" + name + "'");
  // Loaded for good: the classes it registered and the objects made of them
  // live as long as the process. A library already loaded is only counted
  // again.
  if (dlopen(module->second.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    const char* reason = dlerror();
    VREK_THROW(ClassNotFoundException, "'" + name + "': its module '" + module->second +
                                           "' could not be loaded: " + (reason != nullptr ? reason : "unknown"));
  }
  VREK_LOG_DEBUG("Module '%s' loaded for the class '%s'.", module->second.c_str(), name.c_str());
  it = shared.classes.find(name);
  if (it == shared.classes.end()) {
    VREK_THROW(ClassNotFoundException, "'" + name + "': its module '" + module->second + "' does not register it");
  }
  return it->second;
}

void Class::addModule(const std::string& className, const std::string& library) {
  Registry& shared = registry();
  std::lock_guard<std::recursive_mutex> hold(shared.lock);
  shared.modules[className] = library;
}

std::map<std::string, std::string> Class::getModules() {
  Registry& shared = registry();
  std::lock_guard<std::recursive_mutex> hold(shared.lock);
  return shared.modules;
}

Class::ClassMap Class::getClasses() {
  Registry& shared = registry();
  std::lock_guard<std::recursive_mutex> hold(shared.lock);
  return shared.classes;
}

}  // namespace tarvo
