#include "tarvo/util/DateTime.h"

namespace tarvo {
namespace util {

DateTime::~DateTime() = default;

}  // namespace util
}  // namespace tarvo
