// A sequence of framework objects; elements may be null.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvo/Object.h"

namespace tarvo {

class Array;
typedef std::shared_ptr<Array> SPArray;

class Array : public Object {
 public:
  typedef std::vector<SPObject>::iterator iterator;
  typedef std::vector<SPObject>::const_iterator const_iterator;

  Array() = default;
  explicit Array(const std::vector<SPObject>& elements) : elements(elements) {}
  // count null elements.
  explicit Array(uint32_t count) : elements(count) {}

  static SPArray New() { return std::make_shared<Array>(); }
  static SPArray New(uint32_t count) { return std::make_shared<Array>(count); }

  void add(const SPObject& element) { elements.push_back(element); }
  // The element at index; IllegalArgumentException when index is not below size.
  SPObject get(uint32_t index) const;
  SPObject get(uint32_t index) { return static_cast<const Array*>(this)->get(index); }
  using Object::get;
  uint32_t size() const { return static_cast<uint32_t>(elements.size()); }

  iterator begin() { return elements.begin(); }
  iterator end() { return elements.end(); }
  const_iterator begin() const { return elements.begin(); }
  const_iterator end() const { return elements.end(); }

  // Element by element; two null elements are equal.
  bool equals(const Object* other) const override;
  // "Array = [" elements separated by ", " "]"; a null element prints "null".
  std::string toString() const override;

 private:
  std::vector<SPObject> elements;
};

// Whether two possibly null elements are equal: both null, or the first's
// equals holds for the second.
bool elementsEqual(const SPObject& a, const SPObject& b);
// An element's text, "null" for a null element.
std::string elementToString(const SPObject& element);

}  // namespace tarvo
