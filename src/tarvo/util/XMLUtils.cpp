#include "tarvo/util/XMLUtils.h"

#include <memory>

#include "tarvo/Exception.h"

namespace tarvo {
namespace util {

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::make_shared<Exception>(text); }

}  // namespace

std::string XMLUtils::nodeTypeToString(int nodeType) {
  switch (nodeType) {
    case TiXmlNode::TINYXML_DOCUMENT:
      return "DOCUMENT";
    case TiXmlNode::TINYXML_ELEMENT:
      return "ELEMENT";
    case TiXmlNode::TINYXML_COMMENT:
      return "COMMENT";
    case TiXmlNode::TINYXML_UNKNOWN:
      return "UNKNOWN";
    case TiXmlNode::TINYXML_TEXT:
      return "TEXT";
    case TiXmlNode::TINYXML_DECLARATION:
      return "DECLARATION";
    case TiXmlNode::TINYXML_TYPECOUNT:
      return "TYPECOUNT";
  }
  fail("'" + std::to_string(nodeType) + "' is an unknown node type.");
}

void XMLUtils::checkNode(const TiXmlNode* node, const std::string& expectedValue, int expectedType,
                         int expectedFollowingSiblings, const std::string& nodeName,
                         const std::string& resourceName) {
  if (node == nullptr) fail("There is no '" + nodeName + "' node inside the " + resourceName);
  if (node->Type() != expectedType) {
    fail("The " + nodeName + " node is not of " + nodeTypeToString(expectedType) + " type inside the " +
         resourceName);
  }
  if (!expectedValue.empty() && node->ValueStr() != expectedValue) {
    fail("The found '" + node->ValueStr() + "' root node when " + expectedValue + "'plist' was expected inside the " +
         resourceName);
  }
  if (expectedFollowingSiblings >= 0) {
    int found = 0;
    for (const TiXmlNode* sibling = node->NextSibling(); sibling != nullptr; sibling = sibling->NextSibling()) ++found;
    if (found != expectedFollowingSiblings) {
      fail("The '" + node->ValueStr() + "' node seems to have '" + std::to_string(found) + "' siblings and '" +
           std::to_string(expectedFollowingSiblings) + "' siblings were expected" +
           (resourceName.empty() ? std::string(".") : " inside the '" + resourceName + "' resource"));
    }
  }
}

}  // namespace util
}  // namespace tarvo
