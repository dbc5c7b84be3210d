#include "tarvo/js/core/JSMeta.h"

#include <memory>

#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

bool isKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t skipSpaces(const std::string& text, size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

// The meta node of `this`: an object of Node or of a class built on it whose
// node is a meta element; null for anything else. The object holds the
// node for as long as a call on it runs.
JSMetaNode* metaNodeOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSNode::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? dynamic_cast<JSMetaNode*>(holder->get()) : nullptr;
}

JSValueRef GetName(JSContextRef ctx, JSMetaNode& node) { return JSUtilities::StringToJSValue(ctx, node.getName()); }

void SetName(JSContextRef ctx, JSMetaNode& node, JSValueRef value) {
  node.setName(JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetContent(JSContextRef ctx, JSMetaNode& node) {
  return JSUtilities::StringToJSValue(ctx, node.getContent());
}

void SetContent(JSContextRef ctx, JSMetaNode& node, JSValueRef value) {
  node.setContent(JSUtilities::ValueToString(ctx, value));
}

VREK_JS_GETTER(GetNameEntry, meta, metaNodeOf, name, GetName)
VREK_JS_SETTER(SetNameEntry, meta, metaNodeOf, name, SetName)
VREK_JS_GETTER(GetContentEntry, meta, metaNodeOf, content, GetContent)
VREK_JS_SETTER(SetContentEntry, meta, metaNodeOf, content, SetContent)

const JSStaticValue staticValues[] = {
    {"name", GetNameEntry, SetNameEntry, kJSPropertyAttributeNone},
    {"content", GetContentEntry, SetContentEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

JSMetaNode::JSMetaNode(JSContextRef ctx) : WebKitNode(ctx, "meta") {}

bool JSMetaNode::isPropertyAttribute(const std::string& attribute, std::string& property) {
  if (attribute != "content" && attribute != "name") return false;
  property = attribute;
  return true;
}

void JSMetaNode::nodeAdded(const SPWebKitNode& newParent) {
  WebKitNode::nodeAdded(newParent);
  applyViewport();
}

void JSMetaNode::setName(const std::string& value) {
  name = value;
  applyViewport();
}

void JSMetaNode::setContent(const std::string& value) {
  content = value;
  applyViewport();
}

void JSMetaNode::applyViewport() {
  if (name != "viewport" || content.empty()) return;
  PageRuntime* context = getPage().get();
  if (context != nullptr) context->getDocument().setViewportProperties(parseViewportContent(content));
}

// Pairs are found left to right, each search starting where the previous
// pair ended: a key of letters, digits, "_" and "-", spaces, "=", spaces, a
// value up to the next space, "," or ";", then spaces and one separator.
// A scan rather than a regular expression, so that a long content costs
// linear time and no deep recursion.
std::map<std::string, std::string> JSMetaNode::parseViewportContent(const std::string& text) {
  std::map<std::string, std::string> keys;
  size_t at = 0;
  while (at < text.size()) {
    if (!isKeyCharacter(text[at])) {
      ++at;
      continue;
    }
    const size_t keyStart = at;
    while (at < text.size() && isKeyCharacter(text[at])) ++at;
    const size_t keyEnd = at;
    // A key must be followed by "=": no shorter key of this run can be
    // either, so the search goes on after the run.
    size_t equals = skipSpaces(text, keyEnd);
    if (equals >= text.size() || text[equals] != '=') continue;
    const size_t valueStart = skipSpaces(text, equals + 1);
    size_t valueEnd = valueStart;
    while (valueEnd < text.size() && !isSpace(text[valueEnd]) && text[valueEnd] != ',' && text[valueEnd] != ';') {
      ++valueEnd;
    }
    if (valueEnd == valueStart) continue;
    keys[text.substr(keyStart, keyEnd - keyStart)] = text.substr(valueStart, valueEnd - valueStart);
    at = skipSpaces(text, valueEnd);
    if (at < text.size() && (text[at] == ',' || text[at] == ';')) ++at;
  }
  return keys;
}

JSObjectRef JSMeta::makeObject(JSContextRef ctx) {
  return makeObject(ctx, new SPWebKitNode(std::make_shared<JSMetaNode>(ctx)));
}

void JSMeta::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "meta";
  definition.staticValues = staticValues;
  createClass(definition, JSNode::JSClass());
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
