#include "tarvo/util/Time.h"

#include <cmath>

#include "tarvo/Number.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

bool Time::equals(const Object* other) const {
  const Time* time = dynamic_cast<const Time*>(other);
  return time != nullptr && time->nanoseconds == nanoseconds;
}

std::string Time::toString() const { return StringUtils::toString(static_cast<long long>(nanoseconds)); }

int64_t Time::secondsToNanoseconds(double seconds) { return convertNumber<int64_t>(seconds * 1e9); }

unsigned Time::getFrameInterval(float updateInterval, unsigned maximumRate) {
  // Written so that NaN also lands here.
  if (!(updateInterval > 0.0f)) return 1;
  const double rate = std::ceil(1.0 / static_cast<double>(updateInterval));
  // An infinite interval gives a rate of 0: one update per refresh at most.
  if (rate < 1.0) return maximumRate > 0 ? maximumRate : 1;
  if (rate > static_cast<double>(maximumRate)) return 1;
  const unsigned quotient = maximumRate / static_cast<unsigned>(rate);
  return quotient == 0 ? 1 : quotient;
}

}  // namespace util
}  // namespace tarvo
