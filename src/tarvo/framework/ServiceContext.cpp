/*
 * Guards the life cycle of the two contexts and answers configuration lookups. Each context
 * carries one flag that init sets and end clears, so init and end must alternate and a context can
 * be initialised again after end. The typed accessors in the header reach the dictionary through
 * getValue, which refuses to work outside that span.
 */
#include "tarvo/framework/ServiceContext.h"

namespace tarvo {
namespace framework {

void ServiceContext::init(const SPModuleContext& context, const SPDictionary& dictionary) {
  if (initialized) VREK_THROW(IllegalStateException, "Trying to initialize an already initialized ServiceContext");
  if (!context) VREK_THROW(NullPointerException, "The given module context cannot be null.");
  // Both checks come before the first assignment, so a refused init leaves the earlier state
  // untouched.
  moduleContext = context;
  values = dictionary;
  initialized = true;
}

void ServiceContext::end() {
  if (!initialized) VREK_THROW(IllegalStateException, "Trying to end a non initialized ServiceContext");
  initialized = false;
}

void ServiceContext::checkInitialized() const {
  if (!initialized) VREK_THROW(IllegalStateException, "The ServiceContext object has not been initialized yet");
}

SPObject ServiceContext::getValue(const std::string& key, bool mandatory) const {
  checkInitialized();
  // A null dictionary acts like an empty one: an optional key gives null and a mandatory key
  // throws.
  SPObject value = values ? values->get(key) : SPObject();
  if (!value && mandatory) {
    VREK_THROW(IllegalArgumentException,
               "The given '" + key + "' key name cannot be found inside the ServiceContext values.");
  }
  return value;
}

void ModuleContext::init(const SPApplicationContext& context, const SPDictionary& dictionary) {
  if (initialized) VREK_THROW(IllegalStateException, "Trying to initialize an already initialized ModuleContext");
  if (!context) VREK_THROW(NullPointerException, "The given application context cannot be null");
  applicationContext = context;
  data = dictionary;
  initialized = true;
}

void ModuleContext::end() {
  if (!initialized) VREK_THROW(IllegalStateException, "Trying to end a non initialized ModuleContext");
  initialized = false;
}

}  // namespace framework
}  // namespace tarvo
