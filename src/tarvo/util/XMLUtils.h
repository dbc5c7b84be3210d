// Parsing of outside XML text into TinyXML documents, and structural checks
// of the parsed documents.
//
// Readers of XML data (the property-list reader, the resource configuration)
// parse through parse, which refuses text TinyXML must not see: text that is
// not valid UTF-8 (TinyXML reads past the end of a cut-off sequence), nesting
// deeper than MAX_DEPTH (TinyXML recurses once per level and slows down
// quadratically before that), and markup TinyXML would silently misread.
// They then check each node they expect with checkNode, whose messages say
// where the document went wrong. The node types are TinyXML's own, numbered
// as it numbers them.
//
// TinyXML stays out of this header: the types are only declared, so code
// that does not parse XML itself does not depend on it.
//
// Failures are thrown as a shared pointer to a tarvo::Exception
// (std::shared_ptr<tarvo::Exception>), not as an exception object, and the
// message is the bare text: callers catch that shared-pointer type.
//
// Stateless; safe on any thread.
#pragma once

#include <string>

class TiXmlDocument;
class TiXmlNode;

namespace tarvo {
namespace util {

class XMLUtils {
 public:
  // The deepest nesting of elements that parse accepts.
  static const int MAX_DEPTH = 256;

  // Parses text into document, which should be empty. Empty on success,
  // else the reason the text was refused, with the byte offset or the row
  // and column where it went wrong. Before the parser sees it the text must
  // pass checkText. condenseWhiteSpace chooses TinyXML's treatment of text:
  // runs of white space folded into one blank and trimmed at both ends (on),
  // or kept as they stand (off); white space alone between elements is
  // dropped either way. Parses are serialised, as TinyXML keeps that choice
  // in a process-wide setting.
  static std::string parse(TiXmlDocument& document, const std::string& text, bool condenseWhiteSpace);

  // Empty when text may be handed to the XML parser, else the reason it may
  // not: a byte sequence that is not UTF-8, a character XML 1.0 cannot hold,
  // an entity other than the five predefined ones or a character reference
  // to a character XML cannot hold, elements nested deeper than MAX_DEPTH,
  // markup that is not closed, text or elements outside the root element.
  static std::string checkText(const std::string& text);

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
