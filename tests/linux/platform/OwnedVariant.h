// A GVariant a test owns (unreferenced at the end of its scope) and its
// printed form.
#pragma once

#include <glib.h>

#include <string>

namespace tarvo {
namespace testing {

struct OwnedVariant {
  explicit OwnedVariant(GVariant* variant) : variant(variant) {}
  ~OwnedVariant() {
    if (variant) g_variant_unref(variant);
  }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  // g_variant_print's text, with the types when withTypes; "(null)" for none.
  std::string print(bool withTypes) const {
    if (!variant) return "(null)";
    gchar* text = g_variant_print(variant, withTypes ? TRUE : FALSE);
    std::string result(text);
    g_free(text);
    return result;
  }
  GVariant* variant;
};

}  // namespace testing
}  // namespace tarvo
