// A framework object holding a byte string (UTF-8 throughout the system).
#pragma once

#include <string>

#include "tarvo/Object.h"

namespace tarvo {

class String;
typedef std::shared_ptr<String> SPString;

class String : public Object {
 public:
  String() = default;
  String(const std::string& text) : text(text) {}
  String(const char* text) : text(text ? text : "") {}

  static SPString New(const std::string& text) { return std::make_shared<String>(text); }
  static SPString New(const char* text) { return std::make_shared<String>(text); }

  // True for another String with the same bytes.
  bool equals(const Object* other) const override;
  // The text itself.
  std::string toString() const override { return text; }

 private:
  std::string text;
};

}  // namespace tarvo
