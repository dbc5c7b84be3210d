// CSS colour text: parsing never fails other than by refusing, and refusing
// leaves the colour as it was.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/Color4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint32_t untouched = 0x12345678;
  uint32_t packed = untouched;
  if (!tarvo::parseColorRGBA(text, packed)) FUZZ_CHECK(packed == untouched);
  tarvo::Color4<float> colour(0.25f, 0.5f, 0.75f, 1.0f);
  if (colour.parseColor(text)) {
    FUZZ_CHECK(colour.r >= 0 && colour.r <= 1 && colour.a >= 0 && colour.a <= 1);
  }
  return 0;
}
