/*
 * Builds number objects of several widths and compares their conversions, equality, text and
 * parsing with expected values. Two conversion rules are kept apart: a floating value is truncated
 * and clamped to the target's range, while an integer keeps its low bits. The wider checks run
 * from tables with one row per input. The others cover truth values, the factories and the
 * exception for text that gives no usable number.
 */
#include "tarvo/Number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvo/String.h"

namespace tarvo {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The fraction is cut towards zero, so -3.7 becomes -3 and -0.5 becomes 0. A value out of range
// stops at the nearest end of the target type, which is 0 for a negative value going to an
// unsigned type. NaN becomes 0.
TEST(NumberTest, FloatingToIntegerTruncatesAndSaturates) {
  struct Row {
    const char* label;
    double value;
    int8_t i8;
    int32_t i32;
    int64_t i64;
    uint8_t u8;
    uint32_t u32;
    uint64_t u64;
  } rows[] = {
      {"positive fraction", 3.7, 3, 3, 3, 3, 3, 3},
      {"negative fraction", -3.7, -3, -3, -3, 0, 0, 0},
      {"small negative fraction", -0.5, 0, 0, 0, 0, 0, 0},
      {"NaN", NaN, 0, 0, 0, 0, 0, 0},
      {"huge", 1e19, 127, INT32_MAX, INT64_MAX, 255, UINT32_MAX, 10000000000000000000ULL},
      {"beyond uint64", 1e30, 127, INT32_MAX, INT64_MAX, 255, UINT32_MAX, UINT64_MAX},
      {"hugely negative", -1e20, -128, INT32_MIN, INT64_MIN, 0, 0, 0},
      {"infinity", Inf, 127, INT32_MAX, INT64_MAX, 255, UINT32_MAX, UINT64_MAX},
      {"minus infinity", -Inf, -128, INT32_MIN, INT64_MIN, 0, 0, 0},
      {"2^63", 9223372036854775808.0, 127, INT32_MAX, INT64_MAX, 255, UINT32_MAX, 9223372036854775808ULL},
      {"-2^63", -9223372036854775808.0, -128, INT32_MIN, INT64_MIN, 0, 0, 0},
      {"int32 edge", 2147483647.9, 127, INT32_MAX, 2147483647, 255, 2147483647u, 2147483647u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Float64 number(row.value);
    EXPECT_EQ(number.int8Value(), row.i8);
    EXPECT_EQ(number.int32Value(), row.i32);
    EXPECT_EQ(number.int64Value(), row.i64);
    EXPECT_EQ(number.uint8Value(), row.u8);
    EXPECT_EQ(number.uint32Value(), row.u32);
    EXPECT_EQ(number.uint64Value(), row.u64);
    // The float form converts the same way.
    Float32 single(static_cast<float>(row.value));
    // The int8 column holds for both forms. The int64 one would not: 2147483647.9 as a float is
    // 2147483648.
    EXPECT_EQ(single.int8Value(), row.i8);
  }
}

// 300 is 256 + 44, so its low eight bits give 44, signed or unsigned. -1 has all its bits set,
// which reads as UINT32_MAX.
TEST(NumberTest, IntegerToIntegerKeepsTheLowBits) {
  EXPECT_EQ(Int32(300).int8Value(), 44);
  EXPECT_EQ(Int32(300).uint8Value(), 44);
  EXPECT_EQ(Int64(-1).uint32Value(), UINT32_MAX);
  EXPECT_EQ(UInt32(UINT32_MAX).int32Value(), -1);
  EXPECT_EQ(Int64(INT64_MIN).uint64Value(), 9223372036854775808ULL);
  // A double has 53 significant bits, so UINT64_MAX rounds up to 2^64.
  EXPECT_EQ(UInt64(UINT64_MAX).doubleValue(), 18446744073709551616.0);
}

// Finite values beyond the float range stop at the largest finite float, while infinity and NaN
// come through as they are.
TEST(NumberTest, DoubleToFloatSaturatesFiniteValues) {
  EXPECT_EQ(Float64(1e300).floatValue(), std::numeric_limits<float>::max());
  EXPECT_EQ(Float64(-1e300).floatValue(), std::numeric_limits<float>::lowest());
  EXPECT_EQ(Float64(Inf).floatValue(), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(Float64(NaN).floatValue()));
  EXPECT_EQ(Float64(0.5).floatValue(), 0.5f);
}

TEST(NumberTest, BoolValueIsNonZero) {
  EXPECT_FALSE(Float64(0.0).boolValue());
  EXPECT_FALSE(Float64(-0.0).boolValue());
  EXPECT_TRUE(Float64(0.25).boolValue());
  // NaN compares unequal to zero, so it counts as true.
  EXPECT_TRUE(Float64(NaN).boolValue());
  EXPECT_TRUE(Int32(-1).boolValue());
  EXPECT_EQ(Boolean(true).int32Value(), 1);
  EXPECT_EQ(Boolean(false).doubleValue(), 0.0);
}

TEST(NumberTest, EqualityNeedsTheSameClass) {
  SPInt32 five = Int32::New(5);
  EXPECT_TRUE(five->equals(Int32::New(5).get()));
  EXPECT_FALSE(five->equals(Int32::New(6).get()));
  EXPECT_FALSE(five->equals(Float64::New(5.0).get()));
  EXPECT_FALSE(five->equals(Int64::New(5).get()));
  EXPECT_FALSE(five->equals(String::New("5").get()));
  EXPECT_FALSE(five->equals(nullptr));
  SPFloat64 nan = Float64::New(NaN);
  // Being the same object is enough for equality, although NaN differs from itself by value. Two
  // objects that both hold NaN are not equal.
  EXPECT_TRUE(nan->equals(nan.get()));
  EXPECT_FALSE(nan->equals(Float64::New(NaN).get()));
}

// Stream output keeps six significant digits: 1234567 becomes 1.23457e+06, while 100000 still
// fits. The 8-bit types must print as numbers, not as characters.
TEST(NumberTest, ToStringUsesStreamDefaults) {
  struct Row {
    SPNumber number;
    const char* text;
  } rows[] = {
      {Float64::New(1234567.0), "1.23457e+06"},
      {Float64::New(0.1), "0.1"},
      {Float64::New(100000.0), "100000"},
      {Float64::New(1e21), "1e+21"},
      {Float32::New(0.5f), "0.5"},
      {Boolean::New(true), "true"},
      {Boolean::New(false), "false"},
      {Int32::New(-7), "-7"},
      {Int64::New(INT64_MIN), "-9223372036854775808"},
      {UInt32::New(UINT32_MAX), "4294967295"},
      {Int8::New(-5), "-5"},
      {UInt8::New(200), "200"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.number->toString(), row.text);
}

TEST(NumberTest, FactoriesByValueType) {
  EXPECT_EQ(Number::NewUInt32(7)->getValue(), 7u);
  EXPECT_EQ(Number::NewInt32(-7)->getValue(), -7);
  EXPECT_EQ(Number::NewInt64(1LL << 40)->getValue(), 1LL << 40);
  EXPECT_EQ(Number::NewFloat32(1.5f)->getValue(), 1.5f);
  EXPECT_EQ(Number::NewFloat64(2.5)->getValue(), 2.5);
  EXPECT_TRUE(Number::NewBoolean(true)->getValue());
}

// Leading spaces and trailing text are accepted. Text with no number throws, and so does
// 99999999999999999999, which is above INT64_MAX (about 9.2e18).
TEST(NumberTest, TextConstructorsReadTheLeadingNumber) {
  EXPECT_EQ(Int64::New("12abc")->getValue(), 12);
  EXPECT_EQ(Int64::New("  -42")->getValue(), -42);
  EXPECT_EQ(Float64::New("1e3")->getValue(), 1000.0);
  try {
    Int64::New("abc");
    FAIL() << "no exception";
  } catch (const NumberFormatException& e) {
    EXPECT_STREQ(e.what(), "Cannot convert 'abc'.");
  }
  EXPECT_THROW(Float64::New(""), NumberFormatException);
  EXPECT_THROW(Int64::New("99999999999999999999"), NumberFormatException);
}

}  // namespace
}  // namespace tarvo
