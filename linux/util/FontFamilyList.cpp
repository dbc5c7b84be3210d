#include "linux/util/FontFamilyList.h"

namespace tarvo {
namespace util {

namespace {

const char* const GENERIC_FAMILIES[] = {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isQuote(char c) { return c == '"' || c == '\''; }

std::string asciiLowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// An unquoted name: its words joined by one space, and whether it is one
// word naming a generic family.
FontFamilyName unquotedName(const std::string& text) {
  FontFamilyName family;
  size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    if (isBlank(c)) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      if (!family.name.empty()) family.name += ' ';
      ++words;
      inWord = true;
    }
    family.name += c;
  }
  if (words == 1) {
    const std::string lower = asciiLowerCase(family.name);
    for (const char* generic : GENERIC_FAMILIES) {
      if (lower == generic) {
        family.name = lower;
        family.generic = true;
      }
    }
  }
  return family;
}

// The list when text is one, as CSS reads it: no empty entry, every quoted
// string closed, nothing but blanks between a string and the next comma,
// and no quote inside an unquoted name. A backslash in a string takes the
// next character as it is.
bool parseStrictly(const std::string& text, std::vector<FontFamilyName>& names) {
  names.clear();
  size_t i = 0;
  const size_t end = text.size();
  while (true) {
    while (i < end && isBlank(text[i])) ++i;
    if (i == end) return false;  // an empty list or an empty last entry
    if (isQuote(text[i])) {
      const char quote = text[i++];
      FontFamilyName family;
      bool closed = false;
      while (i < end) {
        const char c = text[i++];
        if (c == quote) {
          closed = true;
          break;
        }
        if (c == '\\' && i < end) {
          family.name += text[i++];
        } else {
          family.name += c;
        }
      }
      if (!closed) return false;
      while (i < end && isBlank(text[i])) ++i;
      names.push_back(family);
    } else {
      const size_t start = i;
      while (i < end && text[i] != ',') {
        if (isQuote(text[i])) return false;
        ++i;
      }
      FontFamilyName family = unquotedName(text.substr(start, i - start));
      if (family.name.empty()) return false;
      names.push_back(family);
    }
    if (i == end) return true;
    if (text[i] != ',') return false;
    ++i;
  }
}

}  // namespace

std::vector<FontFamilyName> FontFamilyList::parse(const std::string& text) {
  std::vector<FontFamilyName> names;
  bool blank = true;
  for (char c : text) blank = blank && isBlank(c);
  if (blank) return names;
  if (parseStrictly(text, names)) return names;
  static const std::string QUOTES[] = {"\"", "'"};
  for (const std::string& quote : QUOTES) {
    if (parseStrictly(quote + text, names) || parseStrictly(text + quote, names)) return names;
  }
  for (const std::string& opening : QUOTES) {
    for (const std::string& closing : QUOTES) {
      if (parseStrictly(opening + text + closing, names)) return names;
    }
  }
  names.clear();
  std::string unquoted;
  for (char c : text) {
    if (!isQuote(c)) unquoted += c;
  }
  FontFamilyName family = unquotedName(unquoted);
  family.generic = false;
  if (!family.name.empty()) names.push_back(family);
  return names;
}

}  // namespace util
}  // namespace tarvo
