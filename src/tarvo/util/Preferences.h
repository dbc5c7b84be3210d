// The preferences service: small named values (flags, numbers, strings) kept
// across runs of the application.
//
// The platform layer creates one instance with the other platform services;
// the application calls init during its start-up and end when it ends.
// Getters never fail and never write: a key that is absent, or whose value is
// of the wrong kind, yields the given default; numbers are converted between
// widths as tarvo::Number converts them. Setters store the value and write
// the whole store at once. Used from the main thread; implementations take no
// lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/Number.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace util {

class Preferences;
typedef std::shared_ptr<Preferences> SPPreferences;

class Preferences {
 public:
  // Loads the stored values. IllegalStateException when already initialised.
  virtual void init() = 0;
  // Saves, then the store is no longer initialised. IllegalStateException
  // when it is not initialised.
  virtual void end() = 0;

  virtual ~Preferences() = default;

  // Stores value under key (insert or replace), then saves.
  virtual void setObject(const std::string& key, const SPObject& value) = 0;
  virtual SPObject getObject(const std::string& key, const SPObject& defaultValue) = 0;
  virtual bool getBoolean(const std::string& key, bool defaultValue) = 0;
  virtual int32_t getInt32(const std::string& key, int32_t defaultValue) = 0;
  virtual uint32_t getUInt32(const std::string& key, uint32_t defaultValue) = 0;
  virtual float getFloat(const std::string& key, float defaultValue) = 0;
  virtual std::string getString(const std::string& key, const std::string& defaultValue) = 0;
  virtual SPNumber getNumber(const std::string& key, const SPNumber& defaultValue) = 0;
  virtual void setBoolean(const std::string& key, bool value) = 0;
  virtual void setString(const std::string& key, const std::string& value) = 0;
  virtual void setInt32(const std::string& key, int32_t value) = 0;
  virtual void setUInt32(const std::string& key, uint32_t value) = 0;
  virtual void setNumber(const std::string& key, const SPNumber& value) = 0;
  virtual void setFloat(const std::string& key, float value) = 0;
  // Writes every value. IllegalStateException when not initialised.
  virtual void save() = 0;
};

}  // namespace util
}  // namespace tarvo
