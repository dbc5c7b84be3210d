// Conversion between JSON text and the framework's value types.
//
// Reading maps JSON null to a null SPObject, strings to String, numbers with
// a fraction or an exponent to Float64, integers to Int32 (Int64 beyond the
// 32-bit range, UInt64 beyond the signed 64-bit range), true and false to
// Boolean, arrays to Array and objects to Dictionary. An optional validator
// may replace every dictionary of the tree as it is built (the web-view
// bridge turns marked dictionaries into callable functions this way).
//
// Writing produces text that is both JSON and safe inside a single-quoted
// script string: strings and keys are escaped (non-ASCII and control
// characters as \u escapes, every apostrophe as \u0027; each sequence that
// is not UTF-8 becomes U+FFFD and the text after it is kept), floating-point
// numbers are written in their shortest form that reads back to the same
// value, and 64-bit integers are written whole. Two forms are script rather
// than JSON: an Error is the object literal { message:"...", code: N }, and a
// Function is function(){}. NaN and the infinities, which JSON cannot
// express, are written as null.
//
// Stateless; any thread may call it.
#pragma once

#include <string>

#include "tarvo/Object.h"
#include "tarvo/String.h"

namespace tarvo {
namespace util {

class JSONUtils {
 public:
  // Called by JSONToSPObject for every dictionary it builds, innermost first,
  // each after its members were converted. validate may replace the object
  // the reference holds (with another object or null) or leave it.
  // Implementations are never deleted through this interface.
  class JSONObjectValidator {
   public:
    virtual void validate(SPObject& object) = 0;

   protected:
    ~JSONObjectValidator() {}
  };

  // The value of the JSON text (comments allowed, any value at the top, no
  // content after it; numbers as JSON writes them, no raw control characters
  // in strings); null for JSON null. validator may be null.
  // IllegalArgumentException, quoting the text and the reader's errors, when
  // the text is not JSON; NullPointerException for a null text. Exceptions
  // thrown by the validator pass to the caller.
  static SPObject JSONToSPObject(const char* text, JSONObjectValidator* validator);

  // The JSON text of object (see above). IllegalArgumentException naming the
  // class of the first value, depth first, that has no JSON form.
  static std::string SPObjectToJSON(const SPObject& object);
  static SPString SPObjectToJSONString(const SPObject& object);
};

}  // namespace util
}  // namespace tarvo
