// Which image sources the texture reducer may halve.
//
// A rule set holds allow rules and deny rules, each a text looked for
// inside the image's source (a plain, case-sensitive substring; an empty rule
// matches every source). check answers whether a source may be reduced:
// - with allow rules, only a source that matches one of them may be reduced;
// - a source that matches a deny rule is never reduced;
// - anything else may be.
// Copies of a rule set share their rules. The host builds a set and installs
// it with WebKitTexture::setTextureReducerRules.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarvo {
namespace js {

class TextureReducerRules;
typedef std::shared_ptr<TextureReducerRules> SPTextureReducerRules;

class TextureReducerRules {
 public:
  TextureReducerRules();

  // A rule that cannot be stored is logged and dropped; nothing throws.
  void addAllowRule(const std::string& rule);
  void addDenyRule(const std::string& rule);

  bool check(const std::string& source) const;

  const std::vector<std::string>& getAllowRules() const { return data->allowRules; }
  const std::vector<std::string>& getDenyRules() const { return data->denyRules; }

 private:
  struct Data {
    std::vector<std::string> allowRules;
    std::vector<std::string> denyRules;
  };
  std::shared_ptr<Data> data;
};

}  // namespace js
}  // namespace tarvo
