// Replaceable conversions between framework objects and the platform's
// values (GLib's GVariant).
//
// An empty converter pointer selects the default rules of
// PlatformObjectUtils. A converter that is given replaces those rules
// completely for each value handed to it: the conversion operations pass it
// the value and return its answer without looking at the value's type first.
// Host extensions use a pair of them to hand page functions to their methods
// as callables of their own.
#pragma once

#include <memory>

#include "tarvo/Object.h"

typedef struct _GVariant GVariant;

namespace tarvo {

class ObjectToPlatformObjectConverter {
 public:
  virtual ~ObjectToPlatformObjectConverter() {}
  // A new (not floating) reference, or null for the null value.
  virtual GVariant* convert(const SPObject& object) = 0;
};

class PlatformObjectToObjectConverter {
 public:
  virtual ~PlatformObjectToObjectConverter() {}
  // object is borrowed; null gives the null value.
  virtual SPObject convert(GVariant* object) = 0;
};

typedef std::shared_ptr<ObjectToPlatformObjectConverter> SPObjectToPlatformObjectConverter;
typedef std::shared_ptr<PlatformObjectToObjectConverter> SPPlatformObjectToObjectConverter;

}  // namespace tarvo
