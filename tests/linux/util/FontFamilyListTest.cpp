/*
 * Checks how FontFamilyList::parse splits a font's family text into an ordered list of names, each
 * marked as generic or as a named family. Each row gives a text and the list expected from it, and
 * both lists are compared as text through describe. The rows run from well-formed lists to ones
 * with a quote cut off and ones that can't be read as a list.
 */
#include "linux/util/FontFamilyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace util {
namespace {

FontFamilyName named(const std::string& name) { return FontFamilyName{name, false}; }
FontFamilyName generic(const std::string& name) { return FontFamilyName{name, true}; }

// Generic names appear as <serif> and others as [serif], so a wrong flag shows as clearly as a
// wrong name. An empty list gives an empty text. The conditionals need their parentheses, since +
// binds tighter than ?:.
std::string describe(const std::vector<FontFamilyName>& names) {
  std::string text;
  for (const FontFamilyName& family : names) {
    text += (family.generic ? "<" : "[") + family.name + (family.generic ? ">" : "]");
  }
  return text;
}

struct ListRow {
  const char* label;
  const char* text;  // the family as a Font holds it
  std::vector<FontFamilyName> names;
};

// Unquoted generic names come out in lower case. With its cut quote put back in front,
// NoSuchFont", monospace reads as a quoted family and a generic one. A text that stays unreadable,
// such as A,,B, becomes a single name, not an empty list.
TEST(FontFamilyListTest, ListsAreReadAsCSSReadsThem) {
  const ListRow rows[] = {
      {"one family", "DejaVu Sans", {named("DejaVu Sans")}},
      {"words joined by one space", "  DejaVu \t  Sans  ", {named("DejaVu Sans")}},
      {"a fallback list", "GameFont, monospace", {named("GameFont"), generic("monospace")}},
      {"generic names in any case", "SERIF,Sans-Serif , Cursive,fantasy,system-ui,MonoSpace",
       {generic("serif"), generic("sans-serif"), generic("cursive"), generic("fantasy"), generic("system-ui"),
        generic("monospace")}},
      {"a quoted generic name is a family", "\"monospace\", 'serif'", {named("monospace"), named("serif")}},
      {"a generic word within a name", "serif Pro", {named("serif Pro")}},
      {"quotes keep commas, blanks and case", "\"A,  B\", 'c d'", {named("A,  B"), named("c d")}},
      {"an escaped quote", "\"Say \\\"Hi\\\"\"", {named("Say \"Hi\"")}},
      // parseFont cuts one quote from each end of the family text.
      {"leading quote cut", "NoSuchFont\", monospace", {named("NoSuchFont"), generic("monospace")}},
      {"trailing quote cut", "monospace, 'Game Font", {generic("monospace"), named("Game Font")}},
      {"both quotes cut", "A\", \"B", {named("A"), named("B")}},
      {"single quotes cut", "My Font', serif", {named("My Font"), generic("serif")}},
      {"empty text", "", {}},
      {"blank text", "  \t", {}},
      {"a repair may quote the whole text", "a\"b, c", {named("a\"b, c")}},
      {"no repair makes a list: the text is one name", "x \"a' b, c", {named("x a b, c")}},
      {"an empty entry: one name", "A,,B", {named("A,,B")}},
  };
  for (const ListRow& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(describe(FontFamilyList::parse(row.text)), describe(row.names)) << "text: " << row.text;
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo
