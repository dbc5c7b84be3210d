// The input service: touches and gestures delivered to their listeners.
// The application holds it as one of its platform services; its operations
// come with the subsystem that uses them.
#pragma once

#include <memory>

namespace tarvo {
namespace input {

class Input {
 public:
  virtual ~Input() {}
};

typedef std::shared_ptr<Input> SPInput;

}  // namespace input
}  // namespace tarvo
