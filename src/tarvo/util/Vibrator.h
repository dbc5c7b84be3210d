// The platform's vibration service.
// The application holds it as one of its platform services; its operations
// come with the subsystem that uses them.
#pragma once

#include <memory>

namespace tarvo {
namespace util {

class Vibrator {
 public:
  virtual ~Vibrator() {}
};

typedef std::shared_ptr<Vibrator> SPVibrator;

}  // namespace util
}  // namespace tarvo
