// The location service.
// The application holds it as one of its platform services; its operations
// come with the subsystem that uses them.
#pragma once

#include <memory>

namespace tarvo {
namespace location {

class LocationManager {
 public:
  virtual ~LocationManager() {}
};

typedef std::shared_ptr<LocationManager> SPLocationManager;

}  // namespace location
}  // namespace tarvo
