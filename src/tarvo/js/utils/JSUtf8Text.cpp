#include "tarvo/js/utils/JSUtf8Text.h"

#include <vector>

#include "tarvo/net/EventStreamParser.h"

namespace tarvo {
namespace js {
namespace utils {

JSValueRef Utf8TextToJSValue(JSContextRef ctx, const std::string& text) {
  const std::string valid = net::EventStreamParser::sanitiseUtf8(text);
  std::vector<JSChar> units;
  units.reserve(valid.size());
  size_t i = 0;
  while (i < valid.size()) {
    const unsigned char lead = static_cast<unsigned char>(valid[i]);
    uint32_t code = 0;
    size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if (lead < 0xE0) {
      code = lead & 0x1F;
      length = 2;
    } else if (lead < 0xF0) {
      code = lead & 0x0F;
      length = 3;
    } else {
      code = lead & 0x07;
      length = 4;
    }
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<JSChar>(0xD800 + (code >> 10)));
      units.push_back(static_cast<JSChar>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<JSChar>(code));
    }
  }
  JSStringRef string = JSStringCreateWithCharacters(units.data(), units.size());
  JSValueRef value = JSValueMakeString(ctx, string);
  JSStringRelease(string);
  return value;
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo
