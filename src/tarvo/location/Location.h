// A position fix as the location service reports it.
//
// A plain record, shared through SPLocation between the service and its
// listeners; nobody changes a location once it has been delivered.
#pragma once

#include <memory>

#include "tarvo/util/DateTime.h"

namespace tarvo {
namespace location {

struct Location {
  // Degrees.
  double longitude = 0;
  double latitude = 0;
  // Metres.
  double altitude = 0;
  // When the fix was taken.
  util::SPDateTime timestamp;
  // Metres per second.
  double speed = 0;
  // Metres: one figure for the uncertainty of the fix, which the platform
  // derives from its horizontal and vertical accuracies.
  double accuracy = 0;
};

typedef std::shared_ptr<Location> SPLocation;

}  // namespace location
}  // namespace tarvo
