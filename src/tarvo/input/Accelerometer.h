// The accelerometer service.
// The application holds it as one of its platform services; its operations
// come with the subsystem that uses them.
#pragma once

#include <memory>

namespace tarvo {
namespace input {

class Accelerometer {
 public:
  virtual ~Accelerometer() {}
};

typedef std::shared_ptr<Accelerometer> SPAccelerometer;

}  // namespace input
}  // namespace tarvo
