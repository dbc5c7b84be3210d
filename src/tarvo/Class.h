// Reflection by class name.
//
// A process-wide registry maps fully qualified class names to class objects,
// so that services, graphics contexts and views named in configuration data
// can be created by name. Class objects register themselves from static
// initialisers (see CoreRegistrations.cpp for the pattern); after start-up
// the registry is only read, from any thread, without a lock.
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

  // The registered class object; ClassNotFoundException when the name is
  // not registered.
  static SPClass forName(const std::string& name);

  // The registry, created on first use so that registration works whatever
  // the order of static initialisers. Its pointers do not own the classes.
  static std::shared_ptr<ClassMap> getClassMap();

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
