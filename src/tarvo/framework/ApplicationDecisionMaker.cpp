/*
 * Answers the platform's four rotation questions from a supported-orientation mask and a preferred
 * orientation. A null question or one of another type gets null, which leaves it open for others.
 */
#include "tarvo/framework/ApplicationDecisionMaker.h"

#include "tarvo/Number.h"

namespace tarvo {
namespace framework {

ApplicationDecisionMaker::~ApplicationDecisionMaker() = default;

SPClass ApplicationDecisionMaker::getClass() const { return classObject; }

SPApplicationDecisionMakerResponse ApplicationDecisionMaker::makeOrientationDecision(
    const SPApplicationDecisionMakerData& data, uint32_t supportedOrientations, uint32_t preferredOrientation) {
  if (!data) return SPApplicationDecisionMakerResponse();
  switch (data->getType()) {
    case AUTO_ROTATE_ON_INTERFACE_ORIENTATION_CHANGE: {
      const SPNumber orientation = std::dynamic_pointer_cast<Number>(data->getData());
      // With a supported mask of 12, both landscapes, a proposed 4 gives 12 & 4 = 4 and the answer
      // true, while 1 gives 0 and false. A missing or non-numeric argument is decided as false,
      // not left open.
      const bool shares = orientation && (supportedOrientations & orientation->uint32Value()) != 0;
      return std::make_shared<ApplicationDecisionMakerResponse>(true, Boolean::New(shares));
    }
    case AUTO_ROTATE_SUPPORTED_INTERFACE_ORIENTATIONS:
      return std::make_shared<ApplicationDecisionMakerResponse>(true, UInt32::New(supportedOrientations));
    case AUTO_ROTATE_SHOULD_AUTOROTATE:
      return std::make_shared<ApplicationDecisionMakerResponse>(true, Boolean::New(true));
    case AUTO_ROTATE_PREFERRED_INTERFACE_ORIENTATION:
      return std::make_shared<ApplicationDecisionMakerResponse>(true, UInt32::New(preferredOrientation));
    default:
      return SPApplicationDecisionMakerResponse();
  }
}

}  // namespace framework
}  // namespace tarvo
