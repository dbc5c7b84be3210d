/*
 * Holds bytes that are either allocated with malloc or borrowed from the caller, the owned flag
 * deciding whether release frees them. Copying constructors go through allocate, while wrapping
 * leaves owned false. The destructor calls release, which can run earlier as well because it
 * resets the fields.
 */
#include "tarvo/Data.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "tarvo/Exception.h"

namespace tarvo {

Data::Data(const void* source, uint32_t length, bool copy) {
  if (source == nullptr && length != 0) VREK_THROW(NullPointerException, "The given bytes cannot be null.");
  if (copy) {
    allocate(length);
    if (length != 0) memcpy(bytes, source, length);
  } else {
    bytes = static_cast<uint8_t*>(const_cast<void*>(source));
    size = length;
  }
}

Data::Data(uint32_t length) { allocate(length); }

Data::Data(const std::string& text) {
  if (text.size() > UINT32_MAX) VREK_THROW(IllegalArgumentException, "The given text is too long for a data buffer.");
  allocate(static_cast<uint32_t>(text.size()));
  if (!text.empty()) memcpy(bytes, text.data(), text.size());
}

Data::~Data() { release(); }

void Data::allocate(uint32_t length) {
  // A zero length still requests one byte, as malloc(0) may return null and be mistaken for
  // failure.
  bytes = static_cast<uint8_t*>(malloc(length == 0 ? 1 : length));
  if (bytes == nullptr) throw std::bad_alloc();
  size = length;
  owned = true;
}

void Data::release() {
  if (owned) free(bytes);
  bytes = nullptr;
  size = 0;
  owned = false;
}

std::string Data::toString() const {
  return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace tarvo
