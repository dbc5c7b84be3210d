// The cipher: deciphering any bytes refuses with IllegalArgumentException
// or yields bytes; ciphering the input and deciphering it gives it back.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/util/Cipher.h"

using tarvo::util::Cipher;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tarvo::SPData input = tarvo::Data::New(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const tarvo::SPData plain = Cipher::decipher(input, std::string());
    FUZZ_CHECK(plain != nullptr && plain->getSize() < size);
  } catch (const tarvo::IllegalArgumentException&) {
  }
  const tarvo::SPData back = Cipher::decipher(Cipher::cipher(input, "fuzz"), "fuzz");
  FUZZ_CHECK(back->getSize() == size);
  FUZZ_CHECK(size == 0 || std::memcmp(back->getData(), data, size) == 0);
  return 0;
}
