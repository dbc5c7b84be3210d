// A byte buffer, owned (allocated and freed by this object) or wrapped.
#pragma once

#include <cstdint>
#include <string>

#include "tarvo/Object.h"

namespace tarvo {

class Data;
typedef std::shared_ptr<Data> SPData;

class Data : public Object {
 public:
  // copy true: an owned copy of size bytes from bytes. copy false: bytes is
  // wrapped and never freed by this object; it must outlive it.
  // NullPointerException when bytes is null and size is not 0.
  Data(const void* bytes, uint32_t size, bool copy);
  // A new owned buffer of size bytes, not initialised.
  explicit Data(uint32_t size);
  // An owned copy of the string's bytes (IllegalArgumentException past 4 GiB).
  explicit Data(const std::string& text);
  ~Data() override;

  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  static SPData New(const std::string& text) { return std::make_shared<Data>(text); }

  uint8_t* getData() const { return bytes; }
  uint32_t getSize() const { return size; }
  bool isOwned() const { return owned; }

  // Frees the buffer when owned; the data is then empty.
  void release();

  // Exactly size bytes, embedded zero bytes included.
  std::string toString() const override;

 private:
  void allocate(uint32_t size);

  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  bool owned = false;
};

}  // namespace tarvo
