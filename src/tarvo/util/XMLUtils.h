// Structural checks of parsed TinyXML documents.
//
// Readers of XML data (the property-list reader above all) check each node
// they expect with checkNode, whose messages say where the document went
// wrong. The node types are TinyXML's own, numbered as it numbers them.
//
// Failures are thrown as a shared pointer to a tarvo::Exception
// (std::shared_ptr<tarvo::Exception>), not as an exception object, and the
// message is the bare text: callers catch that shared-pointer type.
//
// Stateless; safe on any thread.
#pragma once

#include <tinyxml.h>

#include <string>

namespace tarvo {
namespace util {

class XMLUtils {
 public:
  // "DOCUMENT", "ELEMENT", "COMMENT", "UNKNOWN", "TEXT", "DECLARATION" or
  // "TYPECOUNT" for the node types 0 to 6; any other number throws
  // "'<number>' is an unknown node type.".
  static std::string nodeTypeToString(int nodeType);

  // Checks, in this order, that node is not null, that it is of
  // expectedType, that its value (an element's name, a text's content) is
  // expectedValue unless that is empty, and that exactly
  // expectedFollowingSiblings siblings follow it unless that is negative.
  // nodeName and resourceName name the node and the document in messages.
  static void checkNode(const TiXmlNode* node, const std::string& expectedValue, int expectedType,
                        int expectedFollowingSiblings, const std::string& nodeName,
                        const std::string& resourceName);
};

}  // namespace util
}  // namespace tarvo
