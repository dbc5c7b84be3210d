// The compass (heading) service.
// The application holds it as one of its platform services; its operations
// come with the subsystem that uses them.
#pragma once

#include <memory>

namespace tarvo {
namespace location {

class CompassManager {
 public:
  virtual ~CompassManager() {}
};

typedef std::shared_ptr<CompassManager> SPCompassManager;

}  // namespace location
}  // namespace tarvo
