// A compass heading as the compass service reports it.
//
// A plain record, shared through SPHeading between the service and its
// listeners; nobody changes a heading once it has been delivered.
#pragma once

#include <memory>

#include "tarvo/util/DateTime.h"

namespace tarvo {
namespace location {

struct Heading {
  // Degrees from geographic north.
  double trueHeading = 0;
  // Degrees from magnetic north.
  double magneticHeading = 0;
  // Degrees of uncertainty.
  double headingAccuracy = 0;
  // When the heading was measured.
  util::SPDateTime timestamp;
};

typedef std::shared_ptr<Heading> SPHeading;

}  // namespace location
}  // namespace tarvo
