/*
 * Defines the factories outside Number's class body, because each one needs its complete subclass
 * and those derive from Number, so they come later.
 */
#include "tarvo/Number.h"

namespace tarvo {

SPUInt32 Number::NewUInt32(uint32_t value) { return UInt32::New(value); }
SPInt32 Number::NewInt32(int32_t value) { return Int32::New(value); }
SPInt64 Number::NewInt64(int64_t value) { return Int64::New(value); }
SPFloat32 Number::NewFloat32(float value) { return Float32::New(value); }
SPFloat64 Number::NewFloat64(double value) { return Float64::New(value); }
SPBoolean Number::NewBoolean(bool value) { return Boolean::New(value); }

}  // namespace tarvo
