// A plain value boxed as a framework object (for instance the view size
// carried by a size-change application event).
#pragma once

#include "tarvo/Object.h"

namespace tarvo {

template <class T>
class ValueHolder : public Object {
 public:
  explicit ValueHolder(const T& value) : value(value) {}
  const T& getValue() const { return value; }

 private:
  T value;
};

}  // namespace tarvo
