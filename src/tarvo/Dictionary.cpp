/*
 * Looks up, compares, prints and validates the entries of a string-keyed map. Comparison and
 * printing hand each value to the element helpers, which take the stored pointers, while lookup
 * and key checking leave the values uninspected.
 */
#include "tarvo/Dictionary.h"

#include "tarvo/Array.h"

namespace tarvo {

SPObject Dictionary::get(const std::string& key) {
  // The cast selects the const overload; without it this call would recurse endlessly.
  return static_cast<const Dictionary*>(this)->get(key);
}

SPObject Dictionary::get(const std::string& key) const {
  const_iterator it = entries.find(key);
  return it == entries.end() ? SPObject() : it->second;
}

bool Dictionary::equals(const Object* other) const {
  if (other == this) return true;
  const Dictionary* dictionary = dynamic_cast<const Dictionary*>(other);
  // A null or non-Dictionary argument fails the cast and compares unequal. With equal sizes,
  // finding each key of this map in the other proves the key sets match, so one pass is enough.
  if (dictionary == nullptr || dictionary->entries.size() != entries.size()) return false;
  for (const auto& entry : entries) {
    const_iterator it = dictionary->entries.find(entry.first);
    if (it == dictionary->entries.end() || !elementsEqual(entry.second, it->second)) return false;
  }
  return true;
}

std::string Dictionary::toString() const {
  std::string text = "Dictionary = [ ";
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) text += ", ";
    first = false;
    text += "'" + entry.first + "' : " + elementToString(entry.second);
  }
  return text + "]";
}

void Dictionary::checkValidKeys(const std::string* validKeys, uint32_t count,
                                const std::string& dictionaryName) const {
  if (validKeys == nullptr) VREK_THROW(NullPointerException, "The given valid keys array cannot be null.");
  for (const auto& entry : entries) {
    bool valid = false;
    // Stops at the first match. A count of 0 rejects any key, whereas an empty dictionary passes
    // with any non-null array.
    for (uint32_t i = 0; i < count && !valid; ++i) valid = validKeys[i] == entry.first;
    if (valid) continue;
    std::string list;
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0) list += ", ";
      list += "'" + validKeys[i] + "'";
    }
    VREK_THROW(InvalidDictionaryKeyException, "The '" + dictionaryName + "' dictionary has a key '" + entry.first +
                                                  "' that is not inside its valid keys [" + list + "]");
  }
}

}  // namespace tarvo
