/*
 * Holds two lists of text rules and answers from them whether an image source may be reduced. The
 * add methods append to a shared block, and check reads the allow list first and the deny list
 * second, so a deny match overrides an allow match.
 */
#include "tarvo/js/page/TextureReducerRules.h"

#include <exception>

#include "tarvo/Log.h"

namespace tarvo {
namespace js {

namespace {

bool matches(const std::string& rule, const std::string& source) {
  return rule.empty() || source.find(rule) != std::string::npos;
}

}  // namespace

TextureReducerRules::TextureReducerRules() : data(std::make_shared<Data>()) {}

void TextureReducerRules::addAllowRule(const std::string& rule) {
  try {
    // If push_back throws for want of memory, the vector stays as it was, so the rules added
    // earlier still apply.
    data->allowRules.push_back(rule);
  } catch (const std::exception&) {
    VREK_LOG_ERROR_TAG("JS", "Invalid texture reducer allow rule regex: %s", rule.c_str());
  }
}

void TextureReducerRules::addDenyRule(const std::string& rule) {
  try {
    data->denyRules.push_back(rule);
  } catch (const std::exception&) {
    VREK_LOG_ERROR_TAG("JS", "Invalid texture reducer deny rule regex: %s", rule.c_str());
  }
}

// With allow rule "cdn/" and deny rule ".gif", "cdn/a.png" passes both loops, "cdn/a.gif" is
// refused by the second and "img/a.png" by the first. With both lists empty, every source passes.
bool TextureReducerRules::check(const std::string& source) const {
  // A non-empty allow list names the only sources that may be reduced.
  if (!data->allowRules.empty()) {
    bool allowed = false;
    for (const std::string& rule : data->allowRules) {
      if (matches(rule, source)) {
        allowed = true;
        break;
      }
    }
    if (!allowed) return false;
  }
  for (const std::string& rule : data->denyRules) {
    if (matches(rule, source)) return false;
  }
  return true;
}

}  // namespace js
}  // namespace tarvo
