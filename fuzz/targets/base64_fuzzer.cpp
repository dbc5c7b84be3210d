// Base64: decoding any text gives bytes or refuses with
// IllegalArgumentException, and bytes encoded decode back to themselves.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/util/Base64.h"

using tarvo::util::Base64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const tarvo::SPData decoded = Base64::decode(text);
    FUZZ_CHECK(decoded != nullptr);
    FUZZ_CHECK(decoded->getSize() <= size);
  } catch (const tarvo::IllegalArgumentException&) {
  }

  const tarvo::SPData bytes = tarvo::Data::New(text);
  const tarvo::SPData back = Base64::decode(Base64::encode(bytes));
  FUZZ_CHECK(back != nullptr && back->getSize() == size);
  FUZZ_CHECK(size == 0 || std::memcmp(back->getData(), data, size) == 0);
  return 0;
}
