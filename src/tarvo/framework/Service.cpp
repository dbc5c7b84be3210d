#include "tarvo/framework/Service.h"

namespace tarvo {
namespace framework {

Service::~Service() = default;

SPClass Service::getClass() const { return classObject; }

}  // namespace framework
}  // namespace tarvo
