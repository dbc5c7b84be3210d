// The gyroscope service.
// The application holds it as one of its platform services; its operations
// come with the subsystem that uses them.
#pragma once

#include <memory>

namespace tarvo {
namespace input {

class Gyroscope {
 public:
  virtual ~Gyroscope() {}
};

typedef std::shared_ptr<Gyroscope> SPGyroscope;

}  // namespace input
}  // namespace tarvo
