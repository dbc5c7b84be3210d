/*
 * Checks XMLUtils in three parts: names for TinyXML's node types, checkNode's tests of a single
 * node, and parse, which examines the text itself before TinyXML gets it. The first two report
 * failure by throwing a shared pointer to an Exception, which failureOf turns into comparable
 * text, whereas parse returns its message and an empty string on success. Positions in the
 * messages are byte offsets counted from 0.
 */
#include "tarvo/util/XMLUtils.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "tarvo/Exception.h"

namespace tarvo {
namespace util {
namespace {

// The bare text of the shared-pointer exception that call throws, or
// "no exception".
template <class Call>
std::string failureOf(Call call) {
  // Just this one kind of exception is caught; another type passes through and fails the test
  // under its own name.
  try {
    call();
  } catch (const std::shared_ptr<Exception>& e) {
    return e ? e->toString() : "null exception";
  }
  return "no exception";
}

TEST(XMLUtilsTest, NodeTypeNames) {
  // The position in the list is TinyXML's number for the type, so 7 and -1 are the nearest values
  // outside it.
  const char* names[] = {"DOCUMENT", "ELEMENT", "COMMENT", "UNKNOWN", "TEXT", "DECLARATION", "TYPECOUNT"};
  for (int type = 0; type < 7; ++type) EXPECT_EQ(XMLUtils::nodeTypeToString(type), names[type]);
  EXPECT_EQ(XMLUtils::nodeTypeToString(TiXmlNode::TINYXML_TEXT), "TEXT");
  EXPECT_EQ(failureOf([] { XMLUtils::nodeTypeToString(7); }), "'7' is an unknown node type.");
  EXPECT_EQ(failureOf([] { XMLUtils::nodeTypeToString(-1); }), "'-1' is an unknown node type.");
}

// Holds a parsed document whose plist element is followed by one sibling, the trailing comment,
// and contains two dict elements. Those counts are what the sibling checks below rely on.
class XMLUtilsCheckNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document.Parse("<?xml version=\"1.0\"?><plist><dict/><dict/></plist><!-- trailing -->");
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    plist = document.FirstChild("plist");
    ASSERT_NE(plist, nullptr);
  }

  TiXmlDocument document;
  // Points into document, which owns its nodes, so it is valid only while document is neither
  // parsed again nor destroyed.
  const TiXmlNode* plist = nullptr;
};

TEST_F(XMLUtilsCheckNodeTest, ChecksInOrderAndStopsAtTheFirstFailure) {
  const TiXmlNode* firstDict = plist->FirstChild();
  const TiXmlNode* lastDict = firstDict->NextSibling();
  const int ELEMENT = TiXmlNode::TINYXML_ELEMENT;
  const int TEXT = TiXmlNode::TINYXML_TEXT;
  // The checks run in the order null, type, value, siblings; the second row is wrong in both type
  // and value and must report the type. An empty value or a sibling count of -1 skips that check.
  // Only later siblings count: the first dict has one and the last has none. An empty resource
  // name drops the resource from the message.
  struct Row {
    const char* label;
    const TiXmlNode* node;
    const char* value;
    int type;
    int siblings;
    const char* resource;
    const char* failure;
  } rows[] = {
      {"null node", nullptr, "plist", ELEMENT, 0, "R", "There is no 'root' node inside the R"},
      {"wrong type before wrong value", plist, "other", TEXT, 0, "R",
       "The root node is not of TEXT type inside the R"},
      {"wrong value", plist, "array", ELEMENT, 0, "R", "The found 'plist' root node when array'plist' was expected inside the R"},
      {"a comment follows", plist, "plist", ELEMENT, 0, "R",
       "The 'plist' node seems to have '1' siblings and '0' siblings were expected inside the 'R' resource"},
      {"siblings without a resource name", firstDict, "", ELEMENT, 0, "",
       "The 'dict' node seems to have '1' siblings and '0' siblings were expected."},
      {"siblings before the node are not counted", lastDict, "dict", ELEMENT, 0, "R", "no exception"},
      {"any sibling count", plist, "", ELEMENT, -1, "R", "no exception"},
      {"matching count", plist, "plist", ELEMENT, 1, "R", "no exception"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(failureOf([&] { XMLUtils::checkNode(row.node, row.value, row.type, row.siblings, "root", row.resource); }),
              row.failure);
  }
}

// Opens all elements before closing them: a depth of 2 gives <a><a></a></a>.
std::string nested(const char* name, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += std::string("<") + name + ">";
  for (int i = 0; i < depth; ++i) text += std::string("</") + name + ">";
  return text;
}

// What parse refuses before TinyXML sees the text, and what it lets through.
TEST(XMLUtilsTest, ParseChecksTheTextFirst) {
  // The offsets can be recounted from the texts. An opening <a> is 3 bytes, so the 257th begins at
  // 256 * 3 = 768. The DOCTYPE is taken to end at the first closing bracket, which leaves the
  // square bracket at byte 29 as stray text. The text with a NUL needs its length of 10 spelled
  // out, or the string would stop at the NUL.
  struct Row {
    const char* label;
    std::string text;
    std::string failureStart;  // empty: parses
  } rows[] = {
      {"a plain document", "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a x='1&amp;2'>t</a>", ""},
      {"an internal subset, which the parser cannot read", "<!DOCTYPE a [<!ELEMENT a ANY>]><a/>",
       "There is text outside the root element at byte 29."},
      {"byte-order mark, comments and instructions around the root",
       "\xEF\xBB\xBF<!-- c --><a><![CDATA[<&>]]></a>\n<!-- c --><?pi x?>\n", ""},
      {"the predefined entities and character references",
       "<a>&amp;&lt;&gt;&quot;&apos;&#65;&#x41;&#x10FFFF;&#9;</a>", ""},
      {"nesting at the limit", nested("a", XMLUtils::MAX_DEPTH), ""},
      {"nesting past the limit", nested("a", XMLUtils::MAX_DEPTH + 1),
       "Elements are nested deeper than 256 levels at byte 768."},
      {"deep nesting of self-closed elements inside", "<a>" + std::string(100000, ' ') + "<b/></a>", ""},
      {"a cut-off UTF-8 sequence at the end", std::string("<?xmLa><aaaa>\xC4" "a\xCA"),
       "The text is not valid UTF-8 at byte 13."},
      {"an encoded surrogate", "<a>\xED\xA0\x80</a>", "The text is not valid UTF-8 at byte 3."},
      {"a NUL byte", std::string("<a>x\0y</a>", 10), "The text holds a character that XML cannot hold at byte 4."},
      {"a control character", "<a>\x01</a>", "The text holds a character that XML cannot hold at byte 3."},
      {"U+FFFE", "<a>\xEF\xBF\xBE</a>", "The text holds a character that XML cannot hold at byte 3."},
      {"an unknown entity", "<a>&bogus;</a>", "There is a malformed or unknown reference at byte 3."},
      {"a bare ampersand", "<a>fish & chips</a>", "There is a malformed or unknown reference at byte 8."},
      {"a reference to NUL", "<a>&#0;</a>", "There is a malformed or unknown reference at byte 3."},
      {"a reference beyond U+10FFFF", "<a>&#x110000;</a>", "There is a malformed or unknown reference at byte 3."},
      {"a reference to a surrogate", "<a>&#xD800;</a>", "There is a malformed or unknown reference at byte 3."},
      {"an upper-case X", "<a>&#X41;</a>", "There is a malformed or unknown reference at byte 3."},
      {"a huge decimal reference", "<a>&#99999999999;</a>", "There is a malformed or unknown reference at byte 3."},
      {"an unknown entity in an attribute", "<a x=\"&bogus;\"/>", "There is a malformed or unknown reference at byte 6."},
      {"text after the root", "<a/>junk", "There is text outside the root element at byte 4."},
      {"text before the root", "junk<a/>", "There is text outside the root element at byte 0."},
      {"a second root", "<a/><b/>", "There is an element after the root element at byte 4."},
      {"no root", "<!-- only -->", "There is no root element."},
      {"empty text", "", "There is no root element."},
      {"an unclosed element", "<a><b></b>", "An element is not closed at the end of the text."},
      {"an unclosed comment", "<a><!-- </a>", "A comment is not closed at byte 3."},
      {"an unclosed CDATA section", "<a><![CDATA[ </a>", "A CDATA section is not closed at byte 3."},
      {"an unclosed start tag", "<a x='1'", "A start tag is not closed at byte 0."},
      {"a stray end tag", "</a>", "There is an end tag without a start tag at byte 0."},
      {"a declaration inside the root", "<a><!DOCTYPE a></a>",
       "There is a declaration that is not before the root element at byte 3."},
      {"a mismatched end tag, left to the parser", "<a></b>", "Error reading end tag."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TiXmlDocument document;
    const std::string failure = XMLUtils::parse(document, row.text, true);
    // An accepted text must also leave a root element in the document, so an empty message alone
    // is not enough.
    if (row.failureStart.empty()) {
      EXPECT_EQ(failure, "");
      EXPECT_NE(document.RootElement(), nullptr);
    } else {
      // rfind from position 0 asks whether the message starts with the expected text, so anything
      // added after it does not matter.
      EXPECT_EQ(failure.rfind(row.failureStart, 0), 0u) << failure;
      // checkText must find the fault by itself in each refused row but the mismatched end tag,
      // which it lets pass and TinyXML then reports.
      EXPECT_EQ(XMLUtils::checkText(row.text).empty(), row.failureStart == "Error reading end tag.");
    }
  }
}

// TinyXML keeps the condensing choice in a static flag shared by all documents, so parse has to
// apply its argument on each call; using both values in turn shows that it does. Condensing drops
// blanks at the ends and turns the inner run of tab and space into one space.
TEST(XMLUtilsTest, ParseKeepsOrCondensesWhiteSpace) {
  const std::string text = "<a> x\t y\n</a>";
  TiXmlDocument kept;
  ASSERT_EQ(XMLUtils::parse(kept, text, false), "");
  // GetText returns a C string; the std::string on the other side makes this compare contents and
  // not pointers.
  EXPECT_EQ(kept.RootElement()->GetText(), std::string(" x\t y\n"));
  TiXmlDocument condensed;
  ASSERT_EQ(XMLUtils::parse(condensed, text, true), "");
  EXPECT_EQ(condensed.RootElement()->GetText(), std::string("x y"));
}

}  // namespace
}  // namespace util
}  // namespace tarvo
