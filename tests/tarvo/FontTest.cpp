/*
 * Tests fonts in two parts: the CSS text they are parsed from and written to, and the metrics and
 * text sizes they get from a font manager. RecordingFontManager plays the manager, returning
 * values the test sets and noting each request, so tests can tell a kept answer from a new one.
 * The manager is reached through the registered application or passed in directly. The application
 * is a global, so tests that register one must clear it again.
 */
#include "tarvo/Font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessageForm.h"
#include "TestApplication.h"
#include "tarvo/util/FontManager.h"

namespace tarvo {
namespace {

// A font manager that answers set values and records what it was asked.
class RecordingFontManager : public util::FontManager {
 public:
  bool loadFont(io::FileSystem::StorageType, const std::string&, const std::string&) override { return false; }
  // Returns a copy of the current metrics field, so a test can change the answer between two calls
  // and see whether the font asked again.
  FontMetrics getFontMetrics(const SPFont& font) override {
    metricsAsked.push_back(font);
    return metrics;
  }
  // The width is simply the number of bytes in the text and the height is fixed, so "abc" measures
  // 3 by 7 and the expected sizes need no real font.
  Dimension2D measureText(const SPFont& font, const std::string& text) override {
    measured.push_back(font);
    texts.push_back(text);
    return Dimension2D(static_cast<float>(text.size()), 7);
  }

  FontMetrics metrics;
  std::vector<SPFont> metricsAsked;
  std::vector<SPFont> measured;
  std::vector<std::string> texts;
};

// Makes the inherited fontManager settable from a test. If the setter is not called, the
// application stands for one that has no font manager.
class FontApplication : public testing::TestApplication {
 public:
  void setFontManager(const util::SPFontManager& service) { fontManager = service; }
};

// One CSS text and the font expected from it. The family, size and flags are checked just for rows
// whose text matches; the others leave them at blank values.
struct ParseRow {
  const char* label;
  const char* css;
  bool matches;
  const char* family;
  float size;
  int flags;
};

TEST(FontTest, ParsesCSSFontTextOrGivesTheFallbackItself) {
  const ParseRow rows[] = {
      {"both style words", "bold italic 16px Georgia", true, "Georgia", 16, Font::BOLD | Font::ITALIC},
      {"quoted family keeps its blanks", "12pt \"Times New Roman\"", true, "Times New Roman", 12, 0},
      {"single quotes, blanks around", "  italic 12px   'My Font'  ", true, "My Font", 12, Font::ITALIC},
      {"of two sizes the second counts", "normal 10px/12px Arial", true, "Arial", 12, 0},
      {"size alone has an empty family", "16px", true, "", 16, 0},
      {"case-insensitive", "BOLD 20PX ARIAL", true, "ARIAL", 20, Font::BOLD},
      {"no size", "Arial", false, "", 0, 0},
      {"unknown style word", "oblique 12px Arial", false, "", 0, 0},
      {"unit other than px and pt", "12em Arial", false, "", 0, 0},
      {"more than four digits", "12345px Arial", false, "", 0, 0},
      {"empty text", "", false, "", 0, 0},
  };
  const SPFont fallback = std::make_shared<Font>("Fallback", 0, 10);
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.label);
    // The number is taken as written, whether in px or pt: "12pt" gives 12 with no conversion. In
    // "10px/12px" the size is 12, the one after the slash.
    const SPFont font = Font::parseFont(row.css, fallback);
    ASSERT_TRUE(font);
    if (!row.matches) {
      // Compares addresses, not contents: a text that does not match must return the caller's own
      // fallback object, not a font equal to it.
      EXPECT_EQ(font.get(), fallback.get()) << "css '" << row.css << "' should not match";
      continue;
    }
    EXPECT_NE(font.get(), fallback.get());
    EXPECT_EQ(font->getFamily(), row.family);
    EXPECT_EQ(font->getSize(), row.size);
    EXPECT_EQ(font->isBold(), (row.flags & Font::BOLD) != 0);
    EXPECT_EQ(font->isItalic(), (row.flags & Font::ITALIC) != 0);
    EXPECT_EQ(font->isNormal(), row.flags == 0);
    EXPECT_EQ(font->toCSSString().find("underline"), std::string::npos);
  }
}

TEST(FontTest, CacheKeyWritesSizeWithTwoDecimalsFlagsAndFamily) {
  // The key is the size with two decimals, then the flags as a number, then the family, with
  // nothing between: "10.00", "0" and "Sans-Serif". In the next line the 1 after "12.00" is the
  // bold flag.
  EXPECT_EQ(Font("Sans-Serif", 0, 10).getCacheKey(), "10.000Sans-Serif");
  EXPECT_EQ(Font("Arial", Font::BOLD, 12).getCacheKey(), "12.001Arial");
  // Sizes that differ below the second decimal share a key.
  EXPECT_EQ(Font("Arial", 0, 10.001f).getCacheKey(), Font("Arial", 0, 10).getCacheKey());
  EXPECT_NE(Font("Arial", Font::ITALIC, 10).getCacheKey(), Font("Arial", 0, 10).getCacheKey());
}

TEST(FontTest, CSSStringComposesStyleWordsAndTruncatedSizeUnlessTextIsSet) {
  EXPECT_EQ(Font("Arial", Font::BOLD, 12.5f).toCSSString(), "bold 12pt \"Arial\"");
  // The size is cut, not rounded: 9.99 is written as 9 and the 12.5 above as 12. The style words
  // keep a fixed order and the family is put in quotes.
  EXPECT_EQ(Font("Face", Font::BOLD | Font::ITALIC | Font::UNDERLINE, 9.99f).toCSSString(),
            "bold italic underline 9pt \"Face\"");
  Font font("Arial", 0, 10);
  // Text that was set wins over the composed form and is returned as given, px unit included,
  // without being parsed here.
  font.setCSSText("10px serif");
  EXPECT_EQ(font.toCSSString(), "10px serif");
}

// Registers an application with a recording font manager around each test. GoogleTest builds a new
// fixture object per test, so the recorded requests start empty each time.
class FontMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application->setFontManager(fonts);
    framework::Application::setInstance(application);
  }
  // Clears the global instance, because tests outside this fixture expect no application to be
  // registered.
  void TearDown() override { framework::Application::setInstance(framework::SPApplication()); }

  const std::shared_ptr<RecordingFontManager> fonts = std::make_shared<RecordingFontManager>();
  const std::shared_ptr<FontApplication> application = std::make_shared<FontApplication>();
};

TEST_F(FontMetricsTest, MetricsAreAskedOnceWithTheFontItselfAndKept) {
  fonts->metrics = FontMetrics{9.5f, -2.5f, 7, 12, 5};
  const SPFont font = std::make_shared<Font>("Face", 0, 10);
  const FontMetrics& first = font->getFontMetrics();
  // The manager's answer changes after the first request. A font that asked again would now report
  // an ascender of 1 rather than 9.5.
  fonts->metrics = FontMetrics{1, -1, 1, 2, 1};
  const FontMetrics& second = font->getFontMetrics();
  ASSERT_EQ(fonts->metricsAsked.size(), 1u);
  EXPECT_EQ(fonts->metricsAsked[0].get(), font.get());
  // The same address twice shows that the metrics live in the font and are returned by reference,
  // not rebuilt for each call.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.ascender, 9.5f);
  EXPECT_EQ(second.descender, -2.5f);
  EXPECT_EQ(second.capHeight, 7);
  EXPECT_EQ(second.lineHeight, 12);
  EXPECT_EQ(second.xHeight, 5);
}

TEST_F(FontMetricsTest, MetricsWithZeroAscenderAndLineHeightAreAskedAgain) {
  // An ascender and line height of 0 count as not yet known, even though other fields are filled.
  // Such an answer is not kept, so the second call goes to the manager again.
  fonts->metrics = FontMetrics{0, -2, 7, 0, 5};
  const SPFont font = std::make_shared<Font>("Face", 0, 10);
  font->getFontMetrics();
  font->getFontMetrics();
  EXPECT_EQ(fonts->metricsAsked.size(), 2u);
}

TEST_F(FontMetricsTest, MeasureTextAsksEveryTimeAndReturnsTheAnswer) {
  const SPFont font = std::make_shared<Font>("Face", Font::BOLD, 10);
  const Dimension2D size = font->measureText("abc");
  // The same text is measured a second time to show that sizes, unlike metrics, are not kept: two
  // requests must be recorded.
  font->measureText("abc");
  EXPECT_EQ(size.width, 3);
  EXPECT_EQ(size.height, 7);
  ASSERT_EQ(fonts->measured.size(), 2u);
  EXPECT_EQ(fonts->measured[0].get(), font.get());
  EXPECT_EQ(fonts->texts[0], "abc");
}

// A font manager handed to the font is asked instead of the application's,
// with no application registered at all.
TEST(FontTest, TheGivenFontManagerIsAskedWithoutAnApplication) {
  const auto fonts = std::make_shared<RecordingFontManager>();
  fonts->metrics = FontMetrics{9, -3, 7, 12, 5};
  const SPFont font = std::make_shared<Font>("Face", 0, 10);
  EXPECT_EQ(font->getFontMetrics(fonts).lineHeight, 12);
  EXPECT_EQ(font->measureText(fonts, "abcd").width, 4);
  ASSERT_EQ(fonts->metricsAsked.size(), 1u);
  EXPECT_EQ(fonts->metricsAsked[0].get(), font.get());
  EXPECT_EQ(fonts->texts, std::vector<std::string>{"abcd"});

  // A new font is needed here: the first one already holds metrics and so need not turn to a
  // manager, while this one has nothing to fall back on.
  const SPFont other = std::make_shared<Font>("Face", 0, 11);
  EXPECT_THROW(other->getFontMetrics(util::SPFontManager()), IllegalStateException);
  EXPECT_THROW(other->measureText(util::SPFontManager(), "a"), IllegalStateException);
}

TEST(FontTest, MetricsAndMeasuringWithoutFontManagerFail) {
  const SPFont font = std::make_shared<Font>("Face", 0, 10);
  const std::string reason = "There is no application font manager to ask for font metrics.";
  try {
    // Relies on no application being registered when the test starts.
    font->getFontMetrics();
    FAIL() << "no exception without an application";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException", reason));
  }
  const std::shared_ptr<FontApplication> application = std::make_shared<FontApplication>();
  // The second way to fail: an application exists but has no font manager. The instance is cleared
  // by hand afterwards, since this test has no fixture to do it.
  framework::Application::setInstance(application);
  EXPECT_THROW(font->measureText("a"), IllegalStateException);
  framework::Application::setInstance(framework::SPApplication());
}

}  // namespace
}  // namespace tarvo
