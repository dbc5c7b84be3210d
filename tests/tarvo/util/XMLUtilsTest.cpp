#include "tarvo/util/XMLUtils.h"

#include <gtest/gtest.h>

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
  try {
    call();
  } catch (const std::shared_ptr<Exception>& e) {
    return e ? e->toString() : "null exception";
  }
  return "no exception";
}

TEST(XMLUtilsTest, NodeTypeNames) {
  const char* names[] = {"DOCUMENT", "ELEMENT", "COMMENT", "UNKNOWN", "TEXT", "DECLARATION", "TYPECOUNT"};
  for (int type = 0; type < 7; ++type) EXPECT_EQ(XMLUtils::nodeTypeToString(type), names[type]);
  EXPECT_EQ(XMLUtils::nodeTypeToString(TiXmlNode::TINYXML_TEXT), "TEXT");
  EXPECT_EQ(failureOf([] { XMLUtils::nodeTypeToString(7); }), "'7' is an unknown node type.");
  EXPECT_EQ(failureOf([] { XMLUtils::nodeTypeToString(-1); }), "'-1' is an unknown node type.");
}

class XMLUtilsCheckNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document.Parse("<?xml version=\"1.0\"?><plist><dict/><dict/></plist><!-- trailing -->");
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    plist = document.FirstChild("plist");
    ASSERT_NE(plist, nullptr);
  }

  TiXmlDocument document;
  const TiXmlNode* plist = nullptr;
};

TEST_F(XMLUtilsCheckNodeTest, ChecksInOrderAndStopsAtTheFirstFailure) {
  const TiXmlNode* firstDict = plist->FirstChild();
  const TiXmlNode* lastDict = firstDict->NextSibling();
  const int ELEMENT = TiXmlNode::TINYXML_ELEMENT;
  const int TEXT = TiXmlNode::TINYXML_TEXT;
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

}  // namespace
}  // namespace util
}  // namespace tarvo
