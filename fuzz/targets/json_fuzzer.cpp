// JSON text: the reader refuses with IllegalArgumentException only, and
// whatever it reads is written back as text that it reads again.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/Exception.h"
#include "tarvo/util/JSONUtils.h"

using tarvo::util::JSONUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  // The reader takes C text: the input up to its first zero byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  tarvo::SPObject value;
  try {
    value = JSONUtils::JSONToSPObject(text.c_str(), nullptr);
  } catch (const tarvo::IllegalArgumentException&) {
    return 0;
  }
  const std::string written = JSONUtils::SPObjectToJSON(value);
  try {
    JSONUtils::JSONToSPObject(written.c_str(), nullptr);
  } catch (const tarvo::IllegalArgumentException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    FUZZ_CHECK(!"the written JSON reads back");
  }
  return 0;
}
