// The platform's font service: metrics and measuring of text.
// The application holds it as one of its platform services; its operations
// come with the subsystem that uses them.
#pragma once

#include <memory>

namespace tarvo {
namespace util {

class FontManager {
 public:
  virtual ~FontManager() {}
};

typedef std::shared_ptr<FontManager> SPFontManager;

}  // namespace util
}  // namespace tarvo
