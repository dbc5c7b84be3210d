// Reading numbers from engine values without the engine's lock.
//
// Calls into native code are the runtime's hot path, and JSValueToNumber
// takes the engine's lock on every call. On 64-bit builds this engine keeps
// numbers inside the value itself: a 32-bit integer under a fixed tag, a
// double offset by a fixed constant. The reader decodes that form directly,
// but only after a self-check made when a global context is created has
// confirmed, against JSValueToNumber, that the form is the one of the engine
// in the process (integers, doubles, -0, NaN, infinities, large integers,
// and non-numbers that must not decode). Without a confirmed check, and for
// every value that does not decode as a number, the public API answers.
//
// The same check confirms the encoding of undefined, an immediate value that
// no collection moves or frees: callbacks return it without taking the lock
// that JSValueMakeUndefined takes. It confirms false and true as well,
// immediates too, which number arguments read as 0 and 1.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <cstring>

namespace tarvo {
namespace js {
namespace utils {

class JSNumberReader {
 public:
  // Runs the self-check on ctx (once per process; later calls return the
  // first answer) and enables the direct reading when it passes.
  static bool selfCheck(JSContextRef ctx);
  static bool isEnabled() { return enabled; }
  // Turns the direct reading off (benchmarks compare both roads).
  static void setEnabled(bool on);

  // True with number set when value encodes a number in the form checked.
  // Never calls the engine; false when the check did not pass.
  static bool tryDecode(JSValueRef value, double& number) {
    if (!enabled) return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits >= NUMBER_TAG) {
      number = static_cast<int32_t>(static_cast<uint32_t>(bits));
      return true;
    }
    if (bits >= DOUBLE_ENCODE_OFFSET) {
      bits -= DOUBLE_ENCODE_OFFSET;
      std::memcpy(&number, &bits, sizeof number);
      return true;
    }
    return false;
  }

  // True with number set to 0 or 1 when value is false or true in the form
  // checked (a boolean's number); never calls the engine.
  static bool tryDecodeBoolean(JSValueRef value, double& number) {
    if (!enabled) return false;
    const uintptr_t bits = reinterpret_cast<uintptr_t>(value);
    if (bits != FALSE_BITS && bits != TRUE_BITS) return false;
    number = bits == TRUE_BITS ? 1.0 : 0.0;
    return true;
  }

  // undefined: the confirmed immediate without the engine's lock, else
  // JSValueMakeUndefined.
  static JSValueRef undefinedValue(JSContextRef ctx) {
    return enabled ? reinterpret_cast<JSValueRef>(UNDEFINED_BITS) : JSValueMakeUndefined(ctx);
  }

  // The engine form: integers carry the tag in their top 15 bits; doubles
  // are stored with 2^49 added to their bits.
  static constexpr uint64_t NUMBER_TAG = 0xfffe000000000000ull;
  static constexpr uint64_t DOUBLE_ENCODE_OFFSET = 1ull << 49;
  // undefined: the tag bits "other" (2) and "undefined" (8), no cell.
  static constexpr uintptr_t UNDEFINED_BITS = 0xa;
  // false and true: the tag bits "other" (2) and "boolean" (4), the value
  // in the lowest bit.
  static constexpr uintptr_t FALSE_BITS = 0x6;
  static constexpr uintptr_t TRUE_BITS = 0x7;

 private:
  static bool enabled;
};

}  // namespace utils
}  // namespace js
}  // namespace tarvo
