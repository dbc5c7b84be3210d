// Reflection by class name.
//
// A process-wide registry maps fully qualified class names to class objects,
// so that services, graphics contexts and views named in configuration data
// can be created by name. Class objects register themselves from static
// initialisers (see CoreRegistrations.cpp for the pattern).
//
// Modules: a library that only some runs need (a window toolkit, a web
// engine, a codec with its dependencies) is not linked into the program;
// its classes are named in the module table (addModule) with the shared
// library that registers them, and forName loads that library (dlopen) the
// first time one of its names is asked for. Loading runs the library's
// static initialisers, which register its classes like any linked library's.
// The registry and the table are locked, so a module may load on any thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "tarvo/Exception.h"
#include "tarvo/Object.h"

namespace tarvo {

class Class : public Object {
 public:
  typedef std::map<std::string, SPClass> ClassMap;

  // Registers this class object under name. Throws a shared pointer to an
  // IllegalArgumentException for an empty name and to an
  // IllegalStateException for a name already registered.
  explicit Class(const std::string& name);
  ~Class() override;

  virtual SPObject newInstance() const = 0;
  virtual bool isInstance(const SPObject& object) const = 0;

  std::string getName() const { return name; }

  // The registered class object, loading the module the table names for it
  // when no loaded library registered it; ClassNotFoundException when the
  // name is not registered and no module that registers it could be loaded
  // (the message then says why).
  static SPClass forName(const std::string& name);
  // The registered class object, or null; never loads a module.
  static SPClass findLoaded(const std::string& name);
  // Whether name is registered or named in the module table (its module
  // not loaded yet, nor tried).
  static bool canFind(const std::string& name);

  // Names library (a shared library's path) as the module that registers
  // className. A later entry for the same name replaces the earlier one.
  static void addModule(const std::string& className, const std::string& library);
  // The module table: class name to library.
  static std::map<std::string, std::string> getModules();

  // A copy of the registry (name to class object) as it stands now; modules
  // loaded later add to the registry, not to the copy.
  static ClassMap getClasses();

  // newInstance converted to T; null when the new object is not a T.
  template <class T>
  std::shared_ptr<T> newTypedInstance() const {
    return std::dynamic_pointer_cast<T>(newInstance());
  }

  // Creates an instance of the class registered as className and requires
  // that it is a T (IllegalStateException otherwise).
  template <class T>
  static std::shared_ptr<T> newTypedInstance(const std::string& className) {
    const std::string baseName = T::classObject ? T::classObject->getName() : std::string();
    SPClass clazz = forName(className);
    std::shared_ptr<T> instance = std::dynamic_pointer_cast<T>(clazz->newInstance());
    if (!instance) {
      VREK_THROW(IllegalStateException, "The given '" + className + "' inherited class name for the '" + baseName +
                                            "' base class name does not inherit from '" + baseName +
                                            "' once an instance has been created.");
    }
    return instance;
  }

 private:
  const std::string name;
};

// The class object of a class T with an accessible default constructor.
template <class T>
class InstantiableClassT : public Class {
 public:
  // The class object of T, created and registered under name on the first
  // call; later calls return the same object whatever name they pass.
  static SPClass getInstance(const std::string& name) {
    if (!instance) instance = SPClass(new InstantiableClassT<T>(name));
    return instance;
  }

  SPObject newInstance() const override { return SPObject(std::make_shared<T>()); }
  bool isInstance(const SPObject& object) const override {
    return object && dynamic_cast<const T*>(object.get()) != nullptr;
  }

 private:
  explicit InstantiableClassT(const std::string& name) : Class(name) {}
  // Made by the first getInstance, from static initialisers; read-only
  // afterwards.
  static SPClass instance;
};

template <class T>
SPClass InstantiableClassT<T>::instance;

// The class object of an interface or abstract class T: newInstance always
// throws IllegalStateException.
template <class T>
class NonInstantiableClassT : public Class {
 public:
  static SPClass getInstance(const std::string& name) {
    if (!instance) instance = SPClass(new NonInstantiableClassT<T>(name));
    return instance;
  }

  SPObject newInstance() const override {
    VREK_THROW(IllegalStateException,
               "Cannot instantiate '" + getName() +
                   "' class because it's either an interface (pure virtual) data type or a class that has no "
                   "default constructor or the default constructor is not accessible.");
  }
  bool isInstance(const SPObject& object) const override {
    return object && dynamic_cast<const T*>(object.get()) != nullptr;
  }

 private:
  explicit NonInstantiableClassT(const std::string& name) : Class(name) {}
  // Made by the first getInstance, from static initialisers; read-only
  // afterwards.
  static SPClass instance;
};

template <class T>
SPClass NonInstantiableClassT<T>::instance;

}  // namespace tarvo
