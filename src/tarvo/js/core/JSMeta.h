// The element class "meta": a meta element whose name is "viewport" hands
// the settings of its content to the document context, which sets the
// viewport scale from them (PageDocument::setViewportProperties).
//
// The settings are read whenever name or content is set (from script or
// from the page's markup, whose attributes reach the same properties) and
// again when the element is inserted into the tree; a name other than
// exactly "viewport", or an empty content, does nothing. Main thread only.
#pragma once

#include <map>
#include <string>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace js {
namespace core {

class JSMetaNode : public WebKitNode {
 public:
  explicit JSMetaNode(JSContextRef ctx);

  // "content" and "name" are properties of the element's object.
  bool isPropertyAttribute(const std::string& name, std::string& property) override;
  void nodeAdded(const SPWebKitNode& newParent) override;

  const std::string& getName() const { return name; }
  const std::string& getContent() const { return content; }
  void setName(const std::string& value);
  void setContent(const std::string& value);

  // The key=value pairs of a viewport content, separated by commas,
  // semicolons or spaces; a later key replaces an earlier one. Text that
  // holds no pair gives an empty map.
  static std::map<std::string, std::string> parseViewportContent(const std::string& content);

 private:
  void applyViewport();

  std::string name;
  std::string content;
};

class JSMeta : public JSClassSingleton<JSMeta> {
 public:
  void init() override;
  using JSAbstractObject::makeObject;
  // A new element with a new meta node.
  JSObjectRef makeObject(JSContextRef ctx) override;
  std::string getTagName() override { return "meta"; }
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
