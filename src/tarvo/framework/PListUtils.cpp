#include "tarvo/framework/PListUtils.h"

#include <tinyxml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "tarvo/Array.h"
#include "tarvo/Class.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/util/StringUtils.h"
#include "tarvo/util/XMLUtils.h"

namespace tarvo {
namespace framework {

using util::XMLUtils;

namespace {

const char* const PLIST_HEADER =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"
    "<plist version=\"1.0\">";
const char* const PLIST_FOOTER = "</plist>";

const char* const CDATA_START = "<![CDATA[";
const char* const CDATA_END = "]]>";

// The offset of the first character of text that an XML 1.0 document cannot
// hold (a byte sequence that is not UTF-8, a control character other than
// tab, line feed and carriage return, U+FFFE or U+FFFF), or npos.
std::string::size_type findCharacterXMLCannotHold(const std::string& text) {
  const std::string::size_type size = text.size();
  std::string::size_type i = 0;
  while (i < size) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') return i;
      ++i;
      continue;
    }
    const size_t length = util::StringUtils::utf8SequenceLength(
        reinterpret_cast<const uint8_t*>(text.data()) + i, size - i);
    if (length == 0) return i;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    if (lead == 0xEF && second == 0xBF && static_cast<unsigned char>(text[i + 2]) >= 0xBE) return i;
    i += length;
  }
  return std::string::npos;
}

void checkWritable(const std::string& text, const char* what) {
  const std::string::size_type offset = findCharacterXMLCannotHold(text);
  if (offset != std::string::npos) {
    VREK_THROW(IllegalArgumentException, std::string("The ") + what + " to be processed as a plist node holds, at byte " +
                                             std::to_string(offset) +
                                             ", a character that is not valid UTF-8 or that XML 1.0 cannot hold.");
  }
}

// text in CDATA sections, which keep every character as it stands. A "]]>"
// inside the text is split across two sections; the reader joins them.
void appendCData(const std::string& text, std::string& out) {
  out += CDATA_START;
  std::string::size_type start = 0;
  std::string::size_type end;
  while ((end = text.find(CDATA_END, start)) != std::string::npos) {
    // "]]" closes this section, ">" opens the next one.
    out.append(text, start, end + 2 - start);
    out += CDATA_END;
    out += CDATA_START;
    start = end + 2;
  }
  out.append(text, start, std::string::npos);
  out += CDATA_END;
}

// text as a sequence of text nodes that reads back unchanged. CDATA keeps
// every character as it stands, except a carriage return, which XML readers
// turn into a line feed; text that holds one is written as escaped text
// with each carriage return as a character reference. A text node made only
// of white space is dropped by the reader, so text of white space alone
// keeps CDATA (and its raw carriage returns, which this reader keeps).
void appendText(const std::string& text, std::string& out) {
  const bool hasReturn = text.find('\r') != std::string::npos;
  const bool blankOnly = text.find_first_not_of(" \t\n\r") == std::string::npos;
  if (!hasReturn || blankOnly) {
    appendCData(text, out);
    return;
  }
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

// Keys of printable ASCII other than markup characters are written as they
// stand; any other key goes in CDATA, since the parser would drop or fold
// white space and byte-order marks at the edges of plain text.
bool isPlainKey(const std::string& key) {
  if (key.empty()) return false;
  for (const char c : key) {
    if (c <= ' ' || c > '~' || c == '<' || c == '&' || c == '>') return false;
  }
  return true;
}

// The shortest decimal text that reads back as exactly value.
std::string realToString(double value) {
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string classNameOf(const SPObject& value) {
  const SPClass clazz = value->getClass();
  return clazz ? clazz->getName() : std::string();
}

template <class T>
bool appendIfInteger(const SPObject& value, std::string& out) {
  const T* number = dynamic_cast<const T*>(value.get());
  if (number == nullptr) return false;
  out += "<integer>" + number->toString() + "</integer>";
  return true;
}

void fromObjectToPList(const SPObject& value, std::string& out) {
  if (!value) VREK_THROW(IllegalArgumentException, "A null value cannot be processed as a plist node.");
  if (const Dictionary* dictionary = dynamic_cast<const Dictionary*>(value.get())) {
    out += "<dict>";
    for (const auto& entry : *dictionary) {
      checkWritable(entry.first, "dictionary key");
      out += "<key>";
      if (isPlainKey(entry.first)) {
        out += entry.first;
      } else {
        appendText(entry.first, out);
      }
      out += "</key>";
      fromObjectToPList(entry.second, out);
    }
    out += "</dict>";
    return;
  }
  if (dynamic_cast<const String*>(value.get()) != nullptr) {
    const std::string text = value->toString();
    checkWritable(text, "string");
    out += "<string>";
    appendText(text, out);
    out += "</string>";
    return;
  }
  if (const UInt64* number = dynamic_cast<const UInt64*>(value.get())) {
    // The reader gives Int64: a larger value would make the whole document
    // unreadable.
    if (number->getValue() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      VREK_THROW(IllegalArgumentException, "The unsigned integer " + number->toString() +
                                               " to be processed as a plist node is beyond the 64-bit signed range.");
    }
  }
  if (appendIfInteger<Int8>(value, out) || appendIfInteger<Int16>(value, out) ||
      appendIfInteger<Int32>(value, out) || appendIfInteger<Int64>(value, out) ||
      appendIfInteger<UInt8>(value, out) || appendIfInteger<UInt16>(value, out) ||
      appendIfInteger<UInt32>(value, out) || appendIfInteger<UInt64>(value, out)) {
    return;
  }
  if (dynamic_cast<const Float32*>(value.get()) != nullptr || dynamic_cast<const Float64*>(value.get()) != nullptr) {
    const double real = static_cast<const Number*>(value.get())->doubleValue();
    if (!std::isfinite(real)) {
      VREK_THROW(IllegalArgumentException, "The real " + value->toString() +
                                               " to be processed as a plist node is not a finite number.");
    }
    out += "<real>" + realToString(real) + "</real>";
    return;
  }
  if (const Array* array = dynamic_cast<const Array*>(value.get())) {
    out += "<array>";
    for (const SPObject& element : *array) fromObjectToPList(element, out);
    out += "</array>";
    return;
  }
  if (const Boolean* boolean = dynamic_cast<const Boolean*>(value.get())) {
    out += boolean->getValue() ? "<true/>" : "<false/>";
    return;
  }
  VREK_THROW(IllegalArgumentException,
             "Unknown object class '" + classNameOf(value) + "' to be processed as a plist node");
}

// The text of a node whose children must all be text (plain or CDATA): a
// key, whose text the writer may split across CDATA sections. No child is
// the empty key.
std::string joinedText(const TiXmlNode* node, const std::string& nodeName, const std::string& resourceName) {
  std::string text;
  for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
    XMLUtils::checkNode(child, "", TiXmlNode::TINYXML_TEXT, -1, nodeName, resourceName);
    text += child->ValueStr();
  }
  return text;
}

// The text of a node that must hold exactly one text child.
const std::string& singleText(const TiXmlNode* node, const std::string& nodeName, const std::string& resourceName) {
  const TiXmlNode* child = node->FirstChild();
  XMLUtils::checkNode(child, "", TiXmlNode::TINYXML_TEXT, 0, nodeName, resourceName);
  return child->ValueStr();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of text from at on; at is moved past them.
size_t skipDigits(const std::string& text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at - start;
}

// The text of an integer or real element without the white space around
// it, when it is wholly a decimal number: an optional sign and digits; for a
// real also a fraction (digits may stand on one side of the point only) and
// an exponent. NumberFormatException otherwise, since a number read from a
// prefix (12 from "12abc") would be a silently wrong value.
std::string numberText(const std::string& raw, bool real, const std::string& resourceName) {
  const size_t first = raw.find_first_not_of(" \t\n\r");
  const size_t last = raw.find_last_not_of(" \t\n\r");
  const std::string text = first == std::string::npos ? std::string() : raw.substr(first, last - first + 1);
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  size_t digits = skipDigits(text, at);
  if (real && at < text.size() && text[at] == '.') {
    ++at;
    digits += skipDigits(text, at);
  }
  bool whole = digits > 0;
  if (whole && real && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    whole = skipDigits(text, at) > 0;
  }
  if (!whole || at != text.size()) {
    VREK_THROW(NumberFormatException, std::string("The text of ") + (real ? "a real" : "an integer") +
                                          " is not a decimal number inside the " + resourceName);
  }
  return text;
}

SPObject fromPListXMLNodeToObject(const TiXmlNode* node, const std::string& resourceName) {
  if (node == nullptr) return SPObject();
  if (node->Type() != TiXmlNode::TINYXML_ELEMENT) {
    VREK_THROW(IllegalArgumentException, "The given node to be processed as Object is not of ELEMENT type.");
  }
  const std::string& name = node->ValueStr();
  if (name == "dict") {
    SPDictionary dictionary = Dictionary::New();
    const TiXmlNode* keyNode = node->FirstChild();
    while (keyNode != nullptr) {
      XMLUtils::checkNode(keyNode, "key", TiXmlNode::TINYXML_ELEMENT, -1, "key", resourceName);
      const std::string key = joinedText(keyNode, "key text", resourceName);
      const TiXmlNode* valueNode = keyNode->NextSibling();
      if (valueNode == nullptr) {
        VREK_THROW(IllegalArgumentException,
                   "There is no value node for '" + key + "' dictionary key inside the " + resourceName);
      }
      dictionary->setValue(key, fromPListXMLNodeToObject(valueNode, resourceName));
      keyNode = valueNode->NextSibling();
    }
    return dictionary;
  }
  if (name == "string") {
    // Every text child, so that a string split across CDATA sections is
    // whole again; other children are ignored.
    std::string text;
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
      if (child->Type() == TiXmlNode::TINYXML_TEXT) text += child->ValueStr();
    }
    return String::New(text);
  }
  if (name == "integer") {
    const std::string text = numberText(singleText(node, "integer text", resourceName), false, resourceName);
    return Int64::New(text);
  }
  if (name == "real") {
    return Float64::New(numberText(singleText(node, "real text", resourceName), true, resourceName));
  }
  if (name == "array") {
    SPArray array = Array::New();
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
      array->add(fromPListXMLNodeToObject(child, resourceName));
    }
    return array;
  }
  if (name == "true" || name == "false") return Boolean::New(name == "true");
  VREK_THROW(IllegalArgumentException,
             "Unknown node name '" + name + "' (or type) to be processed as Object inside the " + resourceName);
}

SPDictionary loadPList(const TiXmlDocument& document, const std::string& resourceName) {
  const TiXmlNode* plist = document.FirstChild("plist");
  XMLUtils::checkNode(plist, "plist", TiXmlNode::TINYXML_ELEMENT, 0, "root", resourceName);
  const TiXmlNode* dict = plist->FirstChild();
  XMLUtils::checkNode(dict, "dict", TiXmlNode::TINYXML_ELEMENT, 0, "dict", resourceName);
  SPDictionary result = std::dynamic_pointer_cast<Dictionary>(fromPListXMLNodeToObject(dict, resourceName));
  if (!result) VREK_THROW(IllegalArgumentException, "The recursively loaded object is not a dictionary.");
  return result;
}

}  // namespace

SPDictionary PListUtils::parsePList(const std::string& text) {
  TiXmlDocument document;
  // Text keeps its white space: the values are the user's data.
  const std::string fault = XMLUtils::parse(document, text, false);
  if (!fault.empty()) VREK_THROW(IllegalArgumentException, "Could not parse the given string: " + fault);
  const std::string resourceName = "string to be parsed of " + std::to_string(text.size()) + " bytes";
  try {
    return loadPList(document, resourceName);
  } catch (const std::shared_ptr<Exception>& failure) {
    // The node checks throw shared pointers; callers of the reader catch
    // exception objects.
    VREK_THROW(IllegalArgumentException, failure ? failure->toString() : std::string());
  }
}

std::string PListUtils::toPListString(const SPObject& root) {
  if (!root) VREK_THROW(NullPointerException, "The given root object cannot be null.");
  if (dynamic_cast<const Dictionary*>(root.get()) == nullptr) {
    VREK_THROW(IllegalArgumentException, "The root object of a plist must be a Dictionary.");
  }
  std::string out = PLIST_HEADER;
  fromObjectToPList(root, out);
  out += PLIST_FOOTER;
  return out;
}

}  // namespace framework
}  // namespace tarvo
