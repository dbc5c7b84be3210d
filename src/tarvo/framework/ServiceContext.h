// The configuration values of one service, read with type-testing accessors,
// and the context of the module that declares it.
#pragma once

#include <string>

#include "tarvo/Dictionary.h"
#include "tarvo/framework/Service.h"

namespace tarvo {
namespace framework {

class ServiceContext : public Object {
 public:
  // IllegalStateException when already initialised; NullPointerException
  // for a null module context. values may be null.
  virtual void init(const SPModuleContext& moduleContext, const SPDictionary& values);
  // IllegalStateException when not initialised; the references stay.
  virtual void end();

  void checkInitialized() const;
  bool isInitialized() const { return initialized; }
  const SPModuleContext& getModuleContext() const { return moduleContext; }
  const SPDictionary& getValues() const { return values; }

  // The value under key; null when absent and not mandatory,
  // IllegalArgumentException when absent and mandatory.
  SPObject getValue(const std::string& key, bool mandatory) const;

  // The value as a T; IllegalArgumentException when it is not a T.
  template <class T>
  std::shared_ptr<T> getCheckedValue(const std::string& key, bool mandatory) const {
    SPObject value = getValue(key, mandatory);
    if (!value) return std::shared_ptr<T>();
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(value);
    if (!typed) {
      const std::string className = T::classObject ? T::classObject->getName() : std::string();
      VREK_THROW(IllegalArgumentException,
                 "The given value for the '" + key + "' attribute is not a " + className);
    }
    return typed;
  }

  // The value as a T or, when absent, a new T copied from defaultValue.
  template <class T>
  std::shared_ptr<T> getCheckedDefaultValue(const std::string& key, const T& defaultValue) const {
    std::shared_ptr<T> value = getCheckedValue<T>(key, false);
    return value ? value : std::make_shared<T>(defaultValue);
  }

 private:
  bool initialized = false;
  SPDictionary values;
  SPModuleContext moduleContext;
};

// The context shared by the services of one module.
class ModuleContext : public Object {
 public:
  // IllegalStateException when already initialised; NullPointerException
  // for a null application context. data may be null.
  virtual void init(const SPApplicationContext& applicationContext, const SPDictionary& data);
  virtual void end();

  bool isInitialized() const { return initialized; }
  const SPApplicationContext& getApplicationContext() const { return applicationContext; }
  const SPDictionary& getData() const { return data; }

 private:
  bool initialized = false;
  SPApplicationContext applicationContext;
  SPDictionary data;
};

}  // namespace framework
}  // namespace tarvo
