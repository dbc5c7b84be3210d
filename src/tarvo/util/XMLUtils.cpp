/*
 * Lets text reach TinyXML only after two scans have passed it: one over its bytes as UTF-8
 * characters, then one over its markup, which keeps a depth counter and two root flags instead of
 * building a tree. The scans and the parse report a fault as a returned message, with an empty
 * string for success, so the first message ends the work. The checks on already parsed nodes throw
 * instead. The only shared state is the mutex held around TinyXML's global setting and the parse
 * that depends on it.
 */
#include "tarvo/util/XMLUtils.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "tarvo/Exception.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

namespace {

// Because it never returns, nodeTypeToString can end on it without a return value, and checkNode
// may use node after its null check.
[[noreturn]] void fail(const std::string& text) { throw std::make_shared<Exception>(text); }

bool isXMLBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters of XML 1.0: tab, line feed, carriage return, and the code
// points from U+0020 up, without surrogates, U+FFFE and U+FFFF.
bool isXMLCharacter(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The offset counts bytes from 0, not characters, and includes a leading byte order mark.
std::string at(const std::string& what, size_t offset) { return what + " at byte " + std::to_string(offset) + "."; }

// Empty when every byte sequence of text is UTF-8 of a character XML holds.
std::string checkCharacters(const std::string& text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const size_t length = StringUtils::utf8SequenceLength(bytes + i, size - i);
    // Returning here also keeps the loop moving, since a length of 0 would never advance i.
    if (length == 0) return at("The text is not valid UTF-8", i);
    // The mask strips the length marker from the lead byte, and each following byte adds six bits.
    // For C3 A9 the length is 2, the mask 0xFF >> 3 = 0x1F leaves 3, and (3 << 6) | 0x29 gives
    // U+00E9.
    uint32_t c = length == 1 ? bytes[i] : bytes[i] & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
    if (!isXMLCharacter(c)) return at("The text holds a character that XML cannot hold", i);
    i += length;
  }
  return std::string();
}

// The reference that starts with the "&" at offset: one of the five
// predefined entities, or a character reference (decimal, or hexadecimal
// after a lower-case "x") to a character XML holds. Sets end past its ";".
bool isValidReference(const std::string& text, size_t offset, size_t& end) {
  const size_t semicolon = text.find(';', offset + 1);
  // The name between "&" and ";" may have at most 15 characters, so a number padded with many
  // zeros is refused too.
  if (semicolon == std::string::npos || semicolon - offset > 16) return false;
  const std::string name = text.substr(offset + 1, semicolon - offset - 1);
  // Set before the name is judged, so end means something only when the result is true.
  end = semicolon + 1;
  if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
  // Refuses "&;" and "&#;"; "&#x;" gets past this and is caught by the test for a first digit
  // below.
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const size_t first = hex ? 2 : 1;
  if (first >= name.size()) return false;
  uint32_t value = 0;
  for (size_t k = first; k < name.size(); ++k) {
    const char c = name[k];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * (hex ? 16 : 10) + digit;
    // Testing after each digit keeps value from overflowing: the largest it can reach before the
    // test is 0x10FFFF * 16 + 15, which fits in 32 bits.
    if (value > 0x10FFFF) return false;
  }
  // Numbers in range can still be refused, such as "&#0;" or the surrogate "&#xD800;".
  return isXMLCharacter(value);
}

// Empty when the markup of text is whole: every comment, CDATA section,
// processing instruction, declaration and tag is closed, every reference
// is valid, elements nest no deeper than maxDepth and are all closed, and
// outside the one root element there is only white space, comments,
// processing instructions and, before it, a document type declaration
// without an internal subset.
std::string checkMarkup(const std::string& text, int maxDepth) {
  const size_t n = text.size();
  size_t i = 0;
  // Without this skip the byte order mark would count as text outside the root element.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  int depth = 0;
  bool rootSeen = false;
  bool rootClosed = false;
  auto startsAt = [&](size_t offset, const char* prefix) { return text.compare(offset, std::strlen(prefix), prefix) == 0; };
  while (i < n) {
    const char c = text[i];
    if (c != '<') {
      if (depth == 0) {
        if (!isXMLBlank(c)) return at("There is text outside the root element", i);
        ++i;
      } else if (c == '&') {
        size_t end;
        if (!isValidReference(text, i, end)) return at("There is a malformed or unknown reference", i);
        i = end;
      } else {
        ++i;
      }
      continue;
    }
    // The longer prefixes must be tested before "<!", or a comment would be taken for a
    // declaration and end at its first ">". Searching from i + 4 keeps the opening dashes of
    // "<!-->" from closing it.
    if (startsAt(i, "<!--")) {
      const size_t end = text.find("-->", i + 4);
      if (end == std::string::npos) return at("A comment is not closed", i);
      i = end + 3;
    } else if (startsAt(i, "<![CDATA[")) {
      if (depth == 0) return at("There is a CDATA section outside the root element", i);
      const size_t end = text.find("]]>", i + 9);
      if (end == std::string::npos) return at("A CDATA section is not closed", i);
      i = end + 3;
    } else if (startsAt(i, "<?")) {
      const size_t end = text.find("?>", i + 2);
      if (end == std::string::npos) return at("A processing instruction is not closed", i);
      i = end + 2;
    } else if (startsAt(i, "<!")) {
      // The document type declaration. It ends at the first ">", as for
      // TinyXML, which reads no internal subset: the rest of one is text
      // outside the root element.
      if (depth != 0 || rootSeen) return at("There is a declaration that is not before the root element", i);
      const size_t end = text.find('>', i + 2);
      if (end == std::string::npos) return at("A declaration is not closed", i);
      i = end + 1;
    } else if (startsAt(i, "</")) {
      if (depth == 0) return at("There is an end tag without a start tag", i);
      const size_t end = text.find('>', i + 2);
      if (end == std::string::npos) return at("An end tag is not closed", i);
      // Only the depth is counted here; tag names are not compared. For <a><b/></a> it goes 1, 1,
      // 0, and reaching 0 closes the root.
      if (--depth == 0) rootClosed = true;
      i = end + 1;
    } else {
      if (rootClosed) return at("There is an element after the root element", i);
      size_t k = i + 1;
      // Holds the quote character that opened the current attribute value, or 0 outside one. A ">"
      // or the other kind of quote inside a value is therefore plain content, as in <a t="x>y">.
      char quote = 0;
      for (; k < n; ++k) {
        const char d = text[k];
        if (quote != 0) {
          if (d == quote) {
            quote = 0;
          } else if (d == '&') {
            size_t end;
            if (!isValidReference(text, k, end)) return at("There is a malformed or unknown reference", k);
            // One short of end, because the loop's own ++k then steps onto the character after the
            // ";".
            k = end - 1;
          } else if (d == '<') {
            return at("There is a '<' inside an attribute value", k);
          }
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '<') {
          return at("A start tag is not closed", i);
        } else if (d == '>') {
          break;
        }
      }
      if (k >= n) return at("A start tag is not closed", i);
      rootSeen = true;
      // k stands on the closing ">", so the byte before it tells an empty element, which leaves
      // depth unchanged. Otherwise the tag opens a level: with a maxDepth of 256 the 256th open
      // element passes and the 257th is refused.
      if (text[k - 1] == '/') {
        if (depth == 0) rootClosed = true;
      } else if (++depth > maxDepth) {
        return at("Elements are nested deeper than " + std::to_string(maxDepth) + " levels", i);
      }
      i = k + 1;
    }
  }
  // Reached by empty text and by text holding only white space, comments and the like.
  if (!rootSeen) return "There is no root element.";
  if (depth != 0) return "An element is not closed at the end of the text.";
  return std::string();
}

// Serialises parses: TinyXML keeps its white-space setting process-wide.
std::mutex& parseMutex() {
  // Built on the first call, which C++ makes safe even when several threads arrive together.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string XMLUtils::checkText(const std::string& text) {
  std::string fault = checkCharacters(text);
  // Runs only on text known to be UTF-8, where no byte of a multi-byte character can be mistaken
  // for markup.
  if (fault.empty()) fault = checkMarkup(text, MAX_DEPTH);
  return fault;
}

std::string XMLUtils::parse(TiXmlDocument& document, const std::string& text, bool condenseWhiteSpace) {
  const std::string fault = checkText(text);
  if (!fault.empty()) return fault;
  // Must cover both the setting and the parse, or another thread could change the setting in
  // between. checkText needs no lock, as it reads only its argument.
  std::lock_guard<std::mutex> lock(parseMutex());
  TiXmlBase::SetCondenseWhiteSpace(condenseWhiteSpace);
  // checkCharacters has refused any zero byte, so the C string does not stop short of the end of
  // text.
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (!document.Error()) return std::string();
  return std::string(document.ErrorDesc()) + " (row " + std::to_string(document.ErrorRow()) + ", column " +
         std::to_string(document.ErrorCol()) + ")";
}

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
    // An expectedType outside TinyXML's numbering makes nodeTypeToString throw its own message
    // before this one is built.
    fail("The " + nodeName + " node is not of " + nodeTypeToString(expectedType) + " type inside the " +
         resourceName);
  }
  if (!expectedValue.empty() && node->ValueStr() != expectedValue) {
    fail("The found '" + node->ValueStr() + "' root node when " + expectedValue + "'plist' was expected inside the " +
         resourceName);
  }
  if (expectedFollowingSiblings >= 0) {
    int found = 0;
    // Counts the nodes after this one, of whatever type, so a comment that follows counts too. An
    // expected count of 0 requires node to be the last child.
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
