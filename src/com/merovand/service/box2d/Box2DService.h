// The framework service type that the physics extension is declared over.
// It adds no operations; the extension never uses an object of it.
#pragma once

#include "tarvo/framework/Service.h"

namespace com {
namespace merovand {
namespace service {
namespace box2d {

class Box2DService : public tarvo::framework::Service {};

}  // namespace box2d
}  // namespace service
}  // namespace merovand
}  // namespace com
