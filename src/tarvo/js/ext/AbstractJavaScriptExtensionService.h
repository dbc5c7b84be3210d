// The base of extensions that work on a framework service handed to them by
// dependency injection.
//
// set("service", value) takes a ServiceType (anything else, null included,
// leaves no service and raises IllegalArgumentException); under any other
// key a ServiceType is taken as well, since the configuration hands a
// dependency under its own name unless it gives an attributeName, and any
// other value raises IllegalArgumentException.
#pragma once

#include <memory>
#include <string>

#include "tarvo/Exception.h"
#include "tarvo/js/ext/AbstractJavaScriptExtension.h"

namespace tarvo {
namespace js {

template <class ServiceType>
class AbstractJavaScriptExtensionService : public AbstractJavaScriptExtension {
 public:
  void set(const std::string& key, const SPObject& value) override {
    std::shared_ptr<ServiceType> typed = std::dynamic_pointer_cast<ServiceType>(value);
    if (key == "service") {
      service = typed;
      if (!service) {
        VREK_THROW(IllegalArgumentException,
                   "The given '" + key + "' does not inherit from a valid ServiceType JavaScript Extension.");
      }
      return;
    }
    if (!typed) VREK_THROW(IllegalArgumentException, "The given '" + key + "' attributeName is unknown.");
    service = typed;
  }

  const std::shared_ptr<ServiceType>& getService() const { return service; }

 protected:
  std::shared_ptr<ServiceType> service;
};

}  // namespace js
}  // namespace tarvo
