// Property lists: the reader refuses with IllegalArgumentException or
// NumberFormatException only, and whatever it reads the writer writes as a
// document that reads back equal.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/Exception.h"
#include "tarvo/framework/PListUtils.h"

using tarvo::framework::PListUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  const std::string text(reinterpret_cast<const char*>(data), size);
  tarvo::SPDictionary root;
  try {
    root = PListUtils::parsePList(text);
  } catch (const tarvo::IllegalArgumentException&) {
    return 0;
  } catch (const tarvo::NumberFormatException&) {
    return 0;
  }
  FUZZ_CHECK(root != nullptr);
  const std::string written = PListUtils::toPListString(root);
  const tarvo::SPDictionary back = PListUtils::parsePList(written);
  FUZZ_CHECK(back->equals(root.get()));
  return 0;
}
