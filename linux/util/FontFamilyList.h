// The family list of a CSS font, read as CSS reads a font-family value: a
// comma-separated list of family names, each either a quoted string or a
// run of unquoted words (white space between them collapsed to one space),
// and the generic families (serif, sans-serif, monospace, cursive, fantasy,
// system-ui), which are generic only when written unquoted, in any case.
//
// A Font's family comes from its CSS text with one quote cut from each end
// when the text began or ended with one ("A", B gives A", B), so parse puts
// a quote back at either end when that alone makes the list whole. Text
// that no such repair makes a list is one family name, its quotes dropped.
#pragma once

#include <string>
#include <vector>

namespace tarvo {
namespace util {

struct FontFamilyName {
  // The name as written (unquoted; its case kept); for a generic family its
  // keyword in lower case.
  std::string name;
  bool generic = false;

  bool operator==(const FontFamilyName& other) const { return name == other.name && generic == other.generic; }
};

class FontFamilyList {
 public:
  // The names of text in order; empty for text without any name.
  static std::vector<FontFamilyName> parse(const std::string& text);
};

}  // namespace util
}  // namespace tarvo
