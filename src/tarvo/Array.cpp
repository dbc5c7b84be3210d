/*
 * Bounds-checked access, comparison and printing for Array; equals and toString pass their
 * elements through the two null-aware helpers, so a null element is not dereferenced.
 */
#include "tarvo/Array.h"

#include "tarvo/Exception.h"

namespace tarvo {

bool elementsEqual(const SPObject& a, const SPObject& b) {
  // Settles the cases with a null, so equals below has two real objects.
  if (!a || !b) return !a && !b;
  return a->equals(b.get());
}

std::string elementToString(const SPObject& element) { return element ? element->toString() : "null"; }

SPObject Array::get(uint32_t index) const {
  if (index >= elements.size()) {
    VREK_THROW(IllegalArgumentException, "The index " + std::to_string(index) + " is out of the array's bounds [0, " +
                                             std::to_string(elements.size()) + ")");
  }
  return elements[index];
}

bool Array::equals(const Object* other) const {
  if (other == this) return true;
  const Array* array = dynamic_cast<const Array*>(other);
  // The cast also gives null for a null other. Equal sizes keep the loop's index valid in both
  // arrays.
  if (array == nullptr || array->elements.size() != elements.size()) return false;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!elementsEqual(elements[i], array->elements[i])) return false;
  }
  return true;
}

std::string Array::toString() const {
  std::string text = "Array = [";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) text += ", ";
    text += elementToString(elements[i]);
  }
  return text + "]";
}

}  // namespace tarvo
