// Numbers of every width as framework objects.
//
// Number converts its value to every width. Conversions never run into
// undefined behaviour: integers convert to integers keeping the low bits of
// the target width; floating-point values convert to integers truncated
// toward zero, with NaN giving 0 and values beyond the target's range
// saturating to its limits; doubles beyond the float range saturate to the
// largest finite float of their sign. Numbers of different classes are never
// equal, even with the same numeric value.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "tarvo/Object.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {

class Number;
class Boolean;
class Int8;
class Int16;
class Int32;
class Int64;
class UInt8;
class UInt16;
class UInt32;
class UInt64;
class Float32;
class Float64;
typedef std::shared_ptr<Number> SPNumber;
typedef std::shared_ptr<Boolean> SPBoolean;
typedef std::shared_ptr<Int8> SPInt8;
typedef std::shared_ptr<Int16> SPInt16;
typedef std::shared_ptr<Int32> SPInt32;
typedef std::shared_ptr<Int64> SPInt64;
typedef std::shared_ptr<UInt8> SPUInt8;
typedef std::shared_ptr<UInt16> SPUInt16;
typedef std::shared_ptr<UInt32> SPUInt32;
typedef std::shared_ptr<UInt64> SPUInt64;
typedef std::shared_ptr<Float32> SPFloat32;
typedef std::shared_ptr<Float64> SPFloat64;

// Converts between arithmetic types without undefined behaviour (see above).
template <class To, class From>
To convertNumber(From value) {
  if constexpr (std::is_same<To, bool>::value) {
    return value != 0;
  } else if constexpr (std::is_floating_point<From>::value && std::is_integral<To>::value) {
    if (std::isnan(value)) return 0;
    // 2^digits is exactly representable, and is the first value past the range.
    const long double limit = std::ldexp(1.0L, std::numeric_limits<To>::digits);
    const long double v = static_cast<long double>(value);
    if (v >= limit) return std::numeric_limits<To>::max();
    if (std::is_signed<To>::value ? v < -limit : v <= -1.0L) return std::numeric_limits<To>::min();
    return static_cast<To>(value);
  } else if constexpr (std::is_floating_point<From>::value && std::is_floating_point<To>::value &&
                       (sizeof(To) < sizeof(From))) {
    if (std::isfinite(value)) {
      if (value > static_cast<From>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
      if (value < static_cast<From>(std::numeric_limits<To>::lowest())) return std::numeric_limits<To>::lowest();
    }
    return static_cast<To>(value);
  } else {
    return static_cast<To>(value);
  }
}

class Number : public Object {
 public:
  virtual int8_t int8Value() const = 0;
  virtual int16_t int16Value() const = 0;
  virtual int32_t int32Value() const = 0;
  virtual int64_t int64Value() const = 0;
  virtual uint8_t uint8Value() const = 0;
  virtual uint16_t uint16Value() const = 0;
  virtual uint32_t uint32Value() const = 0;
  virtual uint64_t uint64Value() const = 0;
  virtual float floatValue() const = 0;
  virtual double doubleValue() const = 0;
  virtual bool boolValue() const = 0;

  static SPUInt32 NewUInt32(uint32_t value);
  static SPInt32 NewInt32(int32_t value);
  static SPInt64 NewInt64(int64_t value);
  static SPFloat32 NewFloat32(float value);
  static SPFloat64 NewFloat64(double value);
  static SPBoolean NewBoolean(bool value);
};

template <class T>
class NumberT : public Number {
 public:
  typedef T ValueType;

  NumberT() : value() {}
  explicit NumberT(T value) : value(value) {}
  // Reads the value from text (NumberFormatException when it holds no number).
  // Offered for the 64-bit integer and the double only.
  template <class U = T, class = typename std::enable_if<std::is_same<U, int64_t>::value ||
                                                         std::is_same<U, double>::value>::type>
  explicit NumberT(const std::string& text) : value() {
    util::StringUtils::convert(text, value);
  }

  T getValue() const { return value; }

  int8_t int8Value() const override { return convertNumber<int8_t>(value); }
  int16_t int16Value() const override { return convertNumber<int16_t>(value); }
  int32_t int32Value() const override { return convertNumber<int32_t>(value); }
  int64_t int64Value() const override { return convertNumber<int64_t>(value); }
  uint8_t uint8Value() const override { return convertNumber<uint8_t>(value); }
  uint16_t uint16Value() const override { return convertNumber<uint16_t>(value); }
  uint32_t uint32Value() const override { return convertNumber<uint32_t>(value); }
  uint64_t uint64Value() const override { return convertNumber<uint64_t>(value); }
  float floatValue() const override { return convertNumber<float>(value); }
  double doubleValue() const override { return convertNumber<double>(value); }
  bool boolValue() const override { return value != 0; }

  // True for another NumberT of the same T holding an equal value; a NaN
  // equals only the same object.
  bool equals(const Object* other) const override {
    if (other == this) return true;
    const NumberT<T>* number = dynamic_cast<const NumberT<T>*>(other);
    return number != nullptr && number->value == value;
  }

  std::string toString() const override {
    if constexpr (std::is_same<T, bool>::value) {
      return value ? "true" : "false";
    } else if constexpr (sizeof(T) == 1) {
      return util::StringUtils::toString(static_cast<int>(value));  // a number, not a character
    } else {
      return util::StringUtils::toString(value);
    }
  }

 protected:
  T value;
};

#define VREK_DECLARE_NUMBER(Name, Type)                                                        \
  class Name : public NumberT<Type> {                                                           \
   public:                                                                                      \
    Name() = default;                                                                           \
    explicit Name(Type value) : NumberT<Type>(value) {}                                         \
    static std::shared_ptr<Name> New(Type value) { return std::make_shared<Name>(value); }      \
  }

VREK_DECLARE_NUMBER(Boolean, bool);
VREK_DECLARE_NUMBER(Int8, int8_t);
VREK_DECLARE_NUMBER(Int16, int16_t);
VREK_DECLARE_NUMBER(Int32, int32_t);
VREK_DECLARE_NUMBER(UInt8, uint8_t);
VREK_DECLARE_NUMBER(UInt16, uint16_t);
VREK_DECLARE_NUMBER(UInt32, uint32_t);
VREK_DECLARE_NUMBER(UInt64, uint64_t);
VREK_DECLARE_NUMBER(Float32, float);

#undef VREK_DECLARE_NUMBER

class Int64 : public NumberT<int64_t> {
 public:
  Int64() = default;
  explicit Int64(int64_t value) : NumberT<int64_t>(value) {}
  explicit Int64(const std::string& text) : NumberT<int64_t>(text) {}
  static SPInt64 New(int64_t value) { return std::make_shared<Int64>(value); }
  static SPInt64 New(const std::string& text) { return std::make_shared<Int64>(text); }
};

class Float64 : public NumberT<double> {
 public:
  Float64() = default;
  explicit Float64(double value) : NumberT<double>(value) {}
  explicit Float64(const std::string& text) : NumberT<double>(text) {}
  static SPFloat64 New(double value) { return std::make_shared<Float64>(value); }
  static SPFloat64 New(const std::string& text) { return std::make_shared<Float64>(text); }
};

}  // namespace tarvo
