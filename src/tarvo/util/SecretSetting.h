// A secret (a password) that a user may set through an environment
// variable, with a built-in default when the variable is unset or empty.
//
// The variable is read on first use, not at static initialisation, so that
// static initialisers of other libraries may already ask for the value; a
// value set by the program replaces it. Thread-safe: every access holds the
// setting's own lock.
#pragma once

#include <cstdlib>
#include <mutex>
#include <string>

namespace tarvo {
namespace util {

class SecretSetting {
 public:
  SecretSetting(const char* variable, const char* builtIn) : variable(variable), builtIn(builtIn) {}

  SecretSetting(const SecretSetting&) = delete;
  SecretSetting& operator=(const SecretSetting&) = delete;

  std::string get() {
    std::lock_guard<std::mutex> lock(mutex);
    return loadedValue();
  }

  // Calls action with the value while the lock is held, so a caller that keeps
  // only a derived form (a key) makes no copy of the text.
  template <class F>
  void use(F action) {
    std::lock_guard<std::mutex> lock(mutex);
    action(loadedValue());
  }

  void set(const std::string& newValue) {
    std::lock_guard<std::mutex> lock(mutex);
    value = newValue;
    loaded = true;
  }

 private:
  // Called with mutex held.
  const std::string& loadedValue() {
    if (!loaded) {
      const char* fromEnvironment = std::getenv(variable);
      value = fromEnvironment != nullptr && fromEnvironment[0] != '\0' ? fromEnvironment : builtIn;
      loaded = true;
    }
    return value;
  }

  const char* const variable;
  const char* const builtIn;
  std::mutex mutex;
  bool loaded = false;
  std::string value;
};

}  // namespace util
}  // namespace tarvo
