/*
 * Compares strings by bytes, so letter case counts and nothing is normalised.
 */
#include "tarvo/String.h"

namespace tarvo {

bool String::equals(const Object* other) const {
  if (other == this) return true;
  const String* string = dynamic_cast<const String*>(other);
  return string != nullptr && string->text == text;
}

}  // namespace tarvo
