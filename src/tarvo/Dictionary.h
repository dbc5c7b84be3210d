// String-keyed map of framework objects, traversed in byte-wise key order,
// with type-tested accessors that turn a wrong or missing configuration value
// into an exception with a fixed message.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tarvo/Exception.h"
#include "tarvo/Object.h"

namespace tarvo {

class Dictionary;
typedef std::shared_ptr<Dictionary> SPDictionary;

class Dictionary : public Object {
 public:
  typedef std::map<std::string, SPObject> Map;
  typedef Map::iterator iterator;
  typedef Map::const_iterator const_iterator;

  static SPDictionary New() { return std::make_shared<Dictionary>(); }

  void setValue(const std::string& key, const SPObject& value) { entries[key] = value; }
  // The number of entries removed (0 or 1).
  size_t removeValue(const std::string& key) { return entries.erase(key); }
  void clear() { entries.clear(); }
  bool hasKey(const std::string& key) const { return entries.count(key) != 0; }
  size_t size() const { return entries.size(); }

  // The entry, or null when the key is absent.
  SPObject get(const std::string& key) override;
  SPObject get(const std::string& key) const;

  iterator begin() { return entries.begin(); }
  iterator end() { return entries.end(); }
  const_iterator begin() const { return entries.begin(); }
  const_iterator end() const { return entries.end(); }

  // Same keys with equal values; two null values are equal.
  bool equals(const Object* other) const override;
  // "Dictionary = [ " then "'key' : value" separated by ", " then "]".
  std::string toString() const override;

  // The entry as a T. IllegalArgumentException when it is not a T, or when
  // it is absent and mandatory; null when it is absent and not mandatory.
  template <class T>
  std::shared_ptr<T> getCheckedValue(const std::string& key, bool mandatory) const {
    SPObject value = get(key);
    if (value) {
      std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(value);
      if (!typed) {
        const std::string className = T::classObject ? T::classObject->getName() : std::string();
        VREK_THROW(IllegalArgumentException, "Dictionary key '" + key + "' is not of type " + className);
      }
      return typed;
    }
    if (mandatory) VREK_THROW(IllegalArgumentException, "Key " + key + " does not exist in dictionary");
    return std::shared_ptr<T>();
  }

  // The entry as a T or, when absent, a new T copied from defaultValue.
  template <class T>
  std::shared_ptr<T> getCheckedDefaultValue(const std::string& key, const T& defaultValue) const {
    std::shared_ptr<T> value = getCheckedValue<T>(key, false);
    return value ? value : std::make_shared<T>(defaultValue);
  }

  // InvalidDictionaryKeyException naming the first key (in key order) that is
  // none of the count validKeys; NullPointerException for a null validKeys.
  void checkValidKeys(const std::string* validKeys, uint32_t count, const std::string& dictionaryName) const;

 private:
  Map entries;
};

}  // namespace tarvo

#include "tarvo/Class.h"
