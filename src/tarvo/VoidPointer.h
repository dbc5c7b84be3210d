// An untyped pointer carried as a framework object; never owns what it
// points to.
#pragma once

#include "tarvo/Object.h"

namespace tarvo {

class VoidPointer;
typedef std::shared_ptr<VoidPointer> SPVoidPointer;

class VoidPointer : public Object {
 public:
  explicit VoidPointer(void* pointer) : pointer(pointer) {}
  void* getPointer() const { return pointer; }

 private:
  void* pointer;
};

}  // namespace tarvo
