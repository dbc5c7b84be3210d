// Font belongs to tarvo_framework: its forms without a font manager look up
// the registered application's, and parseFont matches with Boost.Regex.
#include "tarvo/Font.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "tarvo/Exception.h"
#include "tarvo/framework/Application.h"
#include "tarvo/util/FontManager.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {

namespace {

util::SPFontManager applicationFontManager() {
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFontManager()) {
    VREK_THROW(IllegalStateException, "There is no application font manager to ask for font metrics.");
  }
  return application->getFontManager();
}

// The size as a whole number for CSS text: truncated toward zero, and held
// within the range of int (a NaN writes 0).
int truncatedSize(float size) {
  if (!(size == size)) return 0;
  const double truncated = std::trunc(static_cast<double>(size));
  if (truncated >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (truncated <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(truncated);
}

// Capture 1: the style words; capture 4: the last "<digits>px/" size;
// capture 7: the family between optional quotes.
const boost::regex& cssFontExpression() {
  static const boost::regex expression(
      "\\s*((bold\\s*|italic\\s*|normal\\s*){0,3})(((\\d{1,4}(px|pt))/?){1,2})\\s*"
      "['\"]?"
      "(.*?)"
      "['\"]?"
      "\\s*",
      boost::regex::perl | boost::regex::icase);
  return expression;
}

}  // namespace

Font::Font(const std::string& family, int styleFlags, float size)
    : family(family), size(size), styleFlags(styleFlags) {
  // The description never changes: its key is written once here, not on
  // every text run drawn or measured with it.
  char numbers[64];
  const int length = std::snprintf(numbers, sizeof(numbers), "%.2f%d", static_cast<double>(size), styleFlags);
  if (length > 0 && static_cast<size_t>(length) < sizeof(numbers)) {
    cacheKey.assign(numbers, static_cast<size_t>(length));
  } else {
    cacheKey = util::StringUtils::format("%.2f%d", static_cast<double>(size), styleFlags);
  }
  cacheKey += family;
}

Font::~Font() {}

const FontMetrics& Font::getFontMetrics(const util::SPFontManager& fontManager) {
  if (metrics.ascender == 0 && metrics.lineHeight == 0) {
    if (!fontManager) VREK_THROW(IllegalStateException, "There is no font manager to ask for font metrics.");
    metrics = fontManager->getFontMetrics(getSPThis<Font>());
  }
  return metrics;
}

const FontMetrics& Font::getFontMetrics() {
  if (metrics.ascender != 0 || metrics.lineHeight != 0) return metrics;
  return getFontMetrics(applicationFontManager());
}

Dimension2D Font::measureText(const util::SPFontManager& fontManager, const std::string& text) {
  if (!fontManager) VREK_THROW(IllegalStateException, "There is no font manager to measure text with.");
  return fontManager->measureText(getSPThis<Font>(), text);
}

Dimension2D Font::measureText(const std::string& text) { return measureText(applicationFontManager(), text); }

std::string Font::getCacheKey() const { return cacheKey; }

void Font::appendCacheKey(std::string& out) const { out += cacheKey; }

std::string Font::toCSSString() const {
  if (!cssText.empty()) return cssText;
  std::string css;
  if (styleFlags & BOLD) css += "bold ";
  if (styleFlags & ITALIC) css += "italic ";
  if (styleFlags & UNDERLINE) css += "underline ";
  return css + util::StringUtils::format("%dpt \"%s\"", truncatedSize(size), family.c_str());
}

SPFont Font::parseFont(const std::string& css, const SPFont& fallback) {
  boost::smatch match;
  try {
    if (!boost::regex_match(css, match, cssFontExpression())) return fallback;
  } catch (const std::exception&) {
    // The matcher gives up on pathological input instead of running on.
    return fallback;
  }

  // The size group holds at most four digits and a unit, so it always
  // reads as a number.
  const std::string sizeText = match[4].str();
  float parsedSize = 0;
  for (char c : sizeText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    parsedSize = parsedSize * 10 + static_cast<float>(c - '0');
  }

  const std::string styles = util::StringUtils::toLowerCase(match[1].str());
  int flags = 0;
  if (styles.find("bold") != std::string::npos) flags |= BOLD;
  if (styles.find("italic") != std::string::npos) flags |= ITALIC;

  return std::make_shared<Font>(util::StringUtils::trim(match[7].str()), flags, parsedSize);
}

}  // namespace tarvo
