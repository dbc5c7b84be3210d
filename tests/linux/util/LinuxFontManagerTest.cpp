#include "linux/util/LinuxFontManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "MessageForm.h"
#include "tarvo/Data.h"
#include "tarvo/util/PageFonts.h"
#include "util/FontFixture.h"

// fontconfig keeps its objects through encoded offsets that the leak
// checker cannot follow, so its configuration and font lists look leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tarvo {
namespace util {
namespace {

using io::FileSystem;

SPFont font(const std::string& family, int flags, float size) { return std::make_shared<Font>(family, flags, size); }

// Pages as the page runtime holds their fonts: a slot each, the one made
// current answered by the source installed while this object lives.
class TestPages {
 public:
  TestPages() { PageFonts::setSource(&source); }
  ~TestPages() {
    PageFonts::setSource(nullptr);
    current = nullptr;
  }
  TestPages(const TestPages&) = delete;
  TestPages& operator=(const TestPages&) = delete;

  // Null: no page is current.
  void makeCurrent(PageFonts::Slot* page) { current = page; }

 private:
  static PageFonts::Slot* source() { return current; }
  static PageFonts::Slot* current;
};

PageFonts::Slot* TestPages::current = nullptr;

// Whether fontconfig's configuration lists the file.
bool fontconfigLists(const std::string& path) {
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  bool found = false;
  for (int i = 0; set != nullptr && i < set->nfont && !found; ++i) {
    FcChar8* file = nullptr;
    found = FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file != nullptr &&
            path == reinterpret_cast<const char*>(file);
  }
  if (set != nullptr) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

class LinuxFontManagerTest : public testing::FontFixture {
 protected:
  static std::vector<char> dejaVuBytes(const std::string& dejaVuFile) {
    std::ifstream stream(std::string(DEJAVU_FOLDER) + dejaVuFile, std::ios::binary);
    EXPECT_TRUE(stream) << dejaVuFile << " is not installed";
    return std::vector<char>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  }

  // Copies an installed DejaVu file into the internal storage.
  void installFont(const std::string& dejaVuFile, const std::string& path) {
    const std::vector<char> bytes = dejaVuBytes(dejaVuFile);
    fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, path,
                         std::make_shared<Data>(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
  }

  std::string resolvedName(const SPFont& requested) {
    const LinuxFontManager::SPCachedFont resolved = fonts->resolveFont(requested);
    return resolved ? resolved->getPostScriptName() : std::string("(none)");
  }
  std::string resolvedPath(const std::string& family, int flags = 0) {
    const LinuxFontManager::SPCachedFont resolved = fonts->resolveFont(font(family, flags, 14));
    return resolved ? resolved->getFilePath() : std::string("(none)");
  }
  std::string internalPath(const std::string& path) {
    return fileSystem->getAbsolutePath(FileSystem::INTERNAL_STORAGE, path);
  }
};

// The font list loaded on another thread serves the look-ups as the one
// loaded at the first look-up does, whether they come while it loads or
// after; a manager that loads and never looks up ends with its thread.
TEST_F(LinuxFontManagerTest, AFontListLoadedInTheBackgroundServesTheLookUps) {
  { LinuxFontManager unused; unused.loadConfigurationInBackground(); }
  fonts->loadConfigurationInBackground();
  fonts->loadConfigurationInBackground();
  EXPECT_EQ("DejaVuSans-Bold", resolvedName(font("DejaVu Sans", Font::BOLD, 14)));
  EXPECT_EQ("DejaVuSerif", resolvedName(font("serif", 0, 14)));
}

TEST_F(LinuxFontManagerTest, DejaVuSansMetricsAreConsistentAndScaleWithSize) {
  const FontMetrics metrics = fonts->getFontMetrics(font("DejaVu Sans", 0, 20));
  EXPECT_GT(metrics.ascender, 0);
  EXPECT_LT(metrics.descender, 0);
  EXPECT_GE(metrics.lineHeight, metrics.ascender - metrics.descender - 0.001f);
  EXPECT_GT(metrics.capHeight, 0);
  EXPECT_LT(metrics.capHeight, metrics.ascender);
  EXPECT_GT(metrics.xHeight, 0);
  EXPECT_LT(metrics.xHeight, metrics.capHeight);
  // A 20-point Latin font: its ascender and cap height lie between 10 and
  // 20 points.
  EXPECT_GT(metrics.capHeight, 10);
  EXPECT_LT(metrics.ascender, 20);

  const FontMetrics doubled = fonts->getFontMetrics(font("DejaVu Sans", 0, 40));
  EXPECT_NEAR(doubled.ascender, 2 * metrics.ascender, 0.01);
  EXPECT_NEAR(doubled.descender, 2 * metrics.descender, 0.01);
  EXPECT_NEAR(doubled.lineHeight, 2 * metrics.lineHeight, 0.01);
  EXPECT_NEAR(doubled.capHeight, 2 * metrics.capHeight, 0.1);
  EXPECT_NEAR(doubled.xHeight, 2 * metrics.xHeight, 0.1);
}

TEST_F(LinuxFontManagerTest, MeasuredWidthGrowsWithTextAndHeightIsTheLineHeight) {
  const SPFont sans = font("DejaVu Sans", 0, 20);
  const float lineHeight = fonts->getFontMetrics(sans).lineHeight;
  float previous = -1;
  for (const char* text : {"", "W", "Wi", "Wide text"}) {
    SCOPED_TRACE(text);
    const Dimension2D size = fonts->measureText(sans, text);
    EXPECT_GT(size.width, previous);
    EXPECT_EQ(size.height, lineHeight);
    EXPECT_GE(size.height, 20);
    previous = size.width;
  }
  EXPECT_EQ(fonts->measureText(sans, "").width, 0);
  // Unhinted advances: twice the size, twice the width (each of the nine
  // advances is rounded to 1/64 pixel).
  EXPECT_NEAR(fonts->measureText(font("DejaVu Sans", 0, 40), "Wide text").width, 2 * previous, 9 / 64.0);
  // The same text is wider in bold.
  EXPECT_GT(fonts->measureText(font("DejaVu Sans", Font::BOLD, 20), "Wide text").width, previous);
}

TEST_F(LinuxFontManagerTest, SizesWithoutPlatformFontMeasureZeroWidthAndTheSize) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float size : {0.0f, -3.0f, nan, 100000.0f}) {
    SCOPED_TRACE(size);
    const SPFont unsized = font("DejaVu Sans", 0, size);
    EXPECT_FALSE(fonts->resolveFont(unsized));
    const Dimension2D measured = fonts->measureText(unsized, "text");
    EXPECT_EQ(measured.width, 0);
    if (!std::isnan(size)) {
      EXPECT_EQ(measured.height, size);
    }
    EXPECT_EQ(fonts->getFontMetrics(unsized).ascender, 0);
  }
  EXPECT_FALSE(fonts->resolveFont(SPFont()));
}

struct FaceRow {
  const char* label;
  const char* family;
  int flags;
  const char* postScriptName;
};

TEST_F(LinuxFontManagerTest, FamilyAndStyleSelectTheFaceAndUnknownFamiliesFallBack) {
  const FaceRow rows[] = {
      {"regular", "DejaVu Sans", 0, "DejaVuSans"},
      {"bold", "DejaVu Sans", Font::BOLD, "DejaVuSans-Bold"},
      {"family in another case", "dejavu sans", Font::BOLD, "DejaVuSans-Bold"},
      {"another family", "DejaVu Serif", 0, "DejaVuSerif"},
      {"another family, bold", "DejaVu Serif", Font::BOLD, "DejaVuSerif-Bold"},
      {"mono, bold", "DejaVu Sans Mono", Font::BOLD, "DejaVuSansMono-Bold"},
      {"unknown family", "No Such Family 4711", 0, "DejaVuSans"},
      {"unknown family, bold", "No Such Family 4711", Font::BOLD, "DejaVuSans-Bold"},
      {"the generic default of the 2D engine", "Sans-Serif", 0, "DejaVuSans"},
      {"empty family", "", 0, "DejaVuSans"},
  };
  for (const FaceRow& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(resolvedName(font(row.family, row.flags, 12)), row.postScriptName);
  }

  // Italic needs an oblique face, which fonts-dejavu-extra adds; without
  // one an italic request falls back to the default family's regular face.
  const bool obliqueInstalled = std::ifstream(std::string(DEJAVU_FOLDER) + "DejaVuSans-Oblique.ttf").good();
  const bool boldObliqueInstalled = std::ifstream(std::string(DEJAVU_FOLDER) + "DejaVuSans-BoldOblique.ttf").good();
  EXPECT_EQ(resolvedName(font("DejaVu Sans", Font::ITALIC, 12)),
            obliqueInstalled ? "DejaVuSans-Oblique" : "DejaVuSans");
  EXPECT_EQ(resolvedName(font("DejaVu Sans", Font::BOLD | Font::ITALIC, 12)),
            boldObliqueInstalled ? "DejaVuSans-BoldOblique" : "DejaVuSans-Bold");
}

TEST_F(LinuxFontManagerTest, CacheIsKeyedByCacheKeyAndDropsTheFirstInsertedBeyondThirty) {
  const LinuxFontManager::SPCachedFont first = fonts->resolveFont(font("DejaVu Sans", 0, 10));
  ASSERT_TRUE(first);
  EXPECT_EQ(fonts->resolveFont(font("DejaVu Sans", 0, 10.001f)), first) << "same key, same entry";
  EXPECT_NE(fonts->resolveFont(font("DejaVu Sans", Font::BOLD, 10)), first);
  // The bold entry and 29 more sizes make 31 entries: the first goes.
  std::vector<LinuxFontManager::SPCachedFont> others;
  for (int size = 11; size < 11 + 29; ++size) others.push_back(fonts->resolveFont(font("DejaVu Sans", 0, size)));
  EXPECT_EQ(fonts->resolveFont(font("DejaVu Sans", 0, 11)), others[0]) << "still cached";
  const LinuxFontManager::SPCachedFont again = fonts->resolveFont(font("DejaVu Sans", 0, 10));
  ASSERT_TRUE(again);
  EXPECT_NE(again, first) << "evicted, so opened anew";
  EXPECT_EQ(again->getPostScriptName(), "DejaVuSans");
}

TEST_F(LinuxFontManagerTest, LoadedFontResolvesUnderItsFileNameOrGivenFamily) {
  installFont("DejaVuSerif-Bold.ttf", "fonts/MyFace.ttf");
  installFont("DejaVuSansMono.ttf", "fonts/other.ttf");
  const std::string myFacePath = fileSystem->getAbsolutePath(FileSystem::INTERNAL_STORAGE, "fonts/MyFace.ttf");

  const LinuxFontManager::SPCachedFont before = fonts->resolveFont(font("MyFace", 0, 16));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->getPostScriptName(), "DejaVuSans") << "unknown before loading";

  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/MyFace.ttf", ""));
  const LinuxFontManager::SPCachedFont loaded = fonts->resolveFont(font("MyFace", 0, 16));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->getFilePath(), myFacePath);
  EXPECT_EQ(loaded->getPostScriptName(), "DejaVuSerif-Bold");
  EXPECT_EQ(resolvedName(font("MYFACE", 0, 16)), "DejaVuSerif-Bold") << "family names are caseless";
  // A bold request takes the bold face of the registered font's family.
  EXPECT_EQ(resolvedName(font("myface", Font::BOLD, 16)), "DejaVuSerif-Bold");

  // Loading again succeeds and empties the cache.
  EXPECT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/MyFace.ttf", ""));
  EXPECT_NE(fonts->resolveFont(font("MyFace", 0, 16)), loaded);

  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/other.ttf", "Page Mono"));
  EXPECT_EQ(resolvedName(font("Page Mono", 0, 16)), "DejaVuSansMono");
  // A file registered already (the page's fonts go by file name) also takes
  // a family given later, as a style sheet's font face does.
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/MyFace.ttf", "Sheet Face"));
  EXPECT_EQ(resolvedName(font("Sheet Face", 0, 16)), "DejaVuSerif-Bold");
  EXPECT_EQ(resolvedName(font("MyFace", 0, 16)), "DejaVuSerif-Bold");
}

TEST_F(LinuxFontManagerTest, GenericFamiliesAndFallbackListsResolveLeftToRight) {
  const FaceRow rows[] = {
      {"monospace", "monospace", 0, "DejaVuSansMono"},
      {"monospace, bold", "monospace", Font::BOLD, "DejaVuSansMono-Bold"},
      {"serif", "serif", 0, "DejaVuSerif"},
      {"serif, bold", "SERIF", Font::BOLD, "DejaVuSerif-Bold"},
      {"sans-serif", "sans-serif", 0, "DejaVuSans"},
      {"an unknown family falls back", "NoSuchFont 4711, monospace", 0, "DejaVuSansMono"},
      {"as parseFont leaves a quoted first name", "NoSuchFont 4711\", monospace", 0, "DejaVuSansMono"},
      {"the first family that exists wins", "dejavu serif, monospace", 0, "DejaVuSerif"},
      {"a known family before a generic one", "DejaVu Sans Mono, serif", Font::BOLD, "DejaVuSansMono-Bold"},
      {"only unknown families give the default", "No Such 1, 'No Such 2'", 0, "DejaVuSans"},
      {"a quoted generic name is a family of that name", "\"monospace\"", 0, "DejaVuSans"},
  };
  for (const FaceRow& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(resolvedName(font(row.family, row.flags, 12)), row.postScriptName);
  }

  // In a monospaced family narrow and wide letters advance alike; from CSS
  // text as a page writes it.
  const SPFont mono = Font::parseFont("20px \"NoSuchFont 4711\", monospace", SPFont());
  const SPFont sans = Font::parseFont("20px NoSuchFont 4711, sans-serif", SPFont());
  ASSERT_TRUE(mono && sans);
  EXPECT_FLOAT_EQ(fonts->measureText(mono, "iiii").width, fonts->measureText(mono, "MMMM").width);
  EXPECT_LT(fonts->measureText(sans, "iiii").width, fonts->measureText(sans, "MMMM").width);
}

TEST_F(LinuxFontManagerTest, APageFamilyWinsOverSystemFamiliesAndGenerics) {
  installFont("DejaVuSerif.ttf", "fonts/game.ttf");
  const std::string gamePath = fileSystem->getAbsolutePath(FileSystem::INTERNAL_STORAGE, "fonts/game.ttf");
  auto resolvedPath = [&](const std::string& family) {
    const LinuxFontManager::SPCachedFont resolved = fonts->resolveFont(font(family, 0, 14));
    return resolved ? resolved->getFilePath() : std::string("(none)");
  };
  EXPECT_EQ(resolvedName(font("GameFont, monospace", 0, 14)), "DejaVuSansMono") << "not registered yet";

  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/game.ttf", "GameFont"));
  EXPECT_EQ(resolvedPath("GameFont, monospace"), gamePath);
  EXPECT_EQ(resolvedPath("'gamefont', serif"), gamePath);
  EXPECT_EQ(resolvedPath("NoSuchFont 4711, GameFont"), gamePath);

  // Registered under the name of a system family, the page's face wins.
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/game.ttf", "DejaVu Sans Mono"));
  EXPECT_EQ(resolvedPath("DejaVu Sans Mono"), gamePath);
  EXPECT_EQ(resolvedPath("monospace"), "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")
      << "the generic name still means the system's choice";

  // Registered through another manager (the registrations are the
  // process's), it is seen here too.
  EXPECT_EQ(resolvedName(font("Late Face, monospace", 0, 14)), "DejaVuSansMono");
  const SPLinuxFontManager other = std::make_shared<LinuxFontManager>();
  ASSERT_TRUE(other->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/game.ttf", "Late Face"));
  EXPECT_EQ(resolvedPath("Late Face, monospace"), gamePath);
}

// Two pages in one process: a family one page registers is that page's
// alone. The other page, the application and a page made after the first
// ended resolve the name as though it had never been registered; fontconfig,
// which is the process's, never lists a page's file.
TEST_F(LinuxFontManagerTest, AFamilyAPageRegistersIsThatPagesAlone) {
  installFont("DejaVuSerif-Bold.ttf", "fonts/first.ttf");
  installFont("DejaVuSansMono.ttf", "fonts/second.ttf");
  const std::string firstPath = internalPath("fonts/first.ttf");
  const std::string secondPath = internalPath("fonts/second.ttf");
  TestPages pages;
  PageFonts::Slot first;
  PageFonts::Slot second;

  pages.makeCurrent(&first);
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/first.ttf", "Page Only Face"));
  EXPECT_EQ(resolvedPath("Page Only Face, monospace"), firstPath);
  EXPECT_EQ(resolvedPath("page only face", Font::BOLD), firstPath);

  pages.makeCurrent(&second);
  EXPECT_EQ(resolvedName(font("Page Only Face, monospace", 0, 14)), "DejaVuSansMono");
  EXPECT_EQ(resolvedName(font("Page Only Face", 0, 14)), "DejaVuSans") << "the default family";
  EXPECT_EQ(resolvedName(font("Page Only Face", Font::BOLD, 14)), "DejaVuSans-Bold");
  pages.makeCurrent(nullptr);
  EXPECT_EQ(resolvedName(font("Page Only Face, monospace", 0, 14)), "DejaVuSansMono") << "nor the application's";

  // The second page gives the name to another file: each page keeps its
  // own, and the first page's text still resolves to its font.
  pages.makeCurrent(&second);
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/second.ttf", "Page Only Face"));
  EXPECT_EQ(resolvedPath("Page Only Face"), secondPath);
  pages.makeCurrent(&first);
  EXPECT_EQ(resolvedPath("Page Only Face"), firstPath);
  EXPECT_FALSE(fontconfigLists(firstPath));
  EXPECT_FALSE(fontconfigLists(secondPath));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->getScope(), second->getScope());

  // A page that ends drops its fonts: one made after it starts without them.
  first.reset();
  PageFonts::Slot third;
  pages.makeCurrent(&third);
  EXPECT_EQ(resolvedName(font("Page Only Face, monospace", 0, 14)), "DejaVuSansMono");
  EXPECT_EQ(PageFonts::currentScope(), 0u) << "a page without fonts of its own";
}

// A page's files are found without fontconfig: the styles of a family the
// page registered, the family names its files give themselves (its copy of
// a system family comes first), and a family given later for a file
// registered before, each in that page only. The application's fonts,
// registered after the page resolved a name, reach the page too.
TEST_F(LinuxFontManagerTest, APagesFamiliesTakeTheirStylesFromThePagesFiles) {
  installFont("DejaVuSansMono.ttf", "fonts/code.ttf");
  installFont("DejaVuSansMono-Bold.ttf", "fonts/code-bold.ttf");
  installFont("DejaVuSerif.ttf", "fonts/application.ttf");
  const std::string codePath = internalPath("fonts/code.ttf");
  const std::string boldPath = internalPath("fonts/code-bold.ttf");
  TestPages pages;
  PageFonts::Slot page;
  PageFonts::Slot other;
  pages.makeCurrent(&page);
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/code.ttf", "Page Code"));
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/code-bold.ttf", ""));
  EXPECT_EQ(resolvedName(font("Page Heavy, monospace", 0, 14)), "DejaVuSansMono") << "not given yet";
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/code-bold.ttf", "Page Heavy"));
  EXPECT_EQ(resolvedName(font("Application Serif, monospace", 0, 14)), "DejaVuSansMono") << "not registered yet";

  pages.makeCurrent(nullptr);
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/application.ttf", "Application Serif"));

  // The other page resolves each name as the application does (no page
  // current), never to a file of the page.
  struct Row {
    const char* family;
    int flags;
    std::string inPage;
    bool pageFile;
  };
  const Row rows[] = {
      {"Page Code", 0, codePath, true},
      {"Page Code", Font::BOLD, boldPath, true},
      {"DejaVu Sans Mono", Font::BOLD, boldPath, true},
      {"code-bold", 0, boldPath, true},
      {"Page Heavy, monospace", 0, boldPath, true},
      {"Application Serif, monospace", 0, internalPath("fonts/application.ttf"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.family) + (row.flags != 0 ? " bold" : ""));
    pages.makeCurrent(&page);
    EXPECT_EQ(resolvedPath(row.family, row.flags), row.inPage);
    pages.makeCurrent(nullptr);
    const std::string application = resolvedPath(row.family, row.flags);
    pages.makeCurrent(&other);
    EXPECT_EQ(resolvedPath(row.family, row.flags), application);
    if (row.pageFile) {
      EXPECT_NE(application, row.inPage);
    } else {
      EXPECT_EQ(application, row.inPage);
    }
  }
  pages.makeCurrent(&other);
  EXPECT_EQ(resolvedPath("Page Code"), std::string(DEJAVU_FOLDER) + "DejaVuSans.ttf");
}

// Copies of one face in several places: the page's own copy comes before
// the application's, and the application's before the system's, whatever
// the paths of their files (here the application's copy sorts first by
// path, and the system's does when the storage lies below "/usr").
TEST_F(LinuxFontManagerTest, ARegisteredCopyOfAFaceComesBeforeTheOthersWhereverItIsStored) {
  installFont("DejaVuSerif-Bold.ttf", "fonts/a-application-copy.ttf");
  installFont("DejaVuSerif-Bold.ttf", "fonts/z-page-copy.ttf");
  const std::string applicationCopy = internalPath("fonts/a-application-copy.ttf");
  const std::string pageCopy = internalPath("fonts/z-page-copy.ttf");
  TestPages pages;
  PageFonts::Slot page;
  pages.makeCurrent(nullptr);
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/a-application-copy.ttf", "Application Copy"));
  pages.makeCurrent(&page);
  ASSERT_TRUE(fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/z-page-copy.ttf", "Page Copy"));

  struct Row {
    const char* family;
    bool inPage;
    std::string expected;
  };
  const Row rows[] = {
      {"Page Copy", true, pageCopy},
      {"DejaVu Serif", true, pageCopy},
      {"Application Copy", true, pageCopy},
      {"DejaVu Serif", false, applicationCopy},
      {"Application Copy", false, applicationCopy},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.family) + (row.inPage ? " in the page" : " in the application"));
    pages.makeCurrent(row.inPage ? &page : nullptr);
    EXPECT_EQ(resolvedPath(row.family, Font::BOLD), row.expected);
  }
}

struct LoadFailureRow {
  const char* label;
  FileSystem::StorageType storage;
  const char* path;
};

TEST_F(LinuxFontManagerTest, FilesThatAreNotFontsOrLeaveTheirStorageAreRefused) {
  const std::string text = "not a font";
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "fonts/text.ttf",
                       std::make_shared<Data>(text.data(), static_cast<uint32_t>(text.size()), true));
  // A real font beside the internal storage's root, so that only the path
  // refuses it.
  const std::vector<char> outside = dejaVuBytes("DejaVuSans.ttf");
  std::ofstream(base + "/outside.ttf", std::ios::binary).write(outside.data(), static_cast<std::streamsize>(outside.size()));
  const LoadFailureRow rows[] = {
      {"not a font", FileSystem::INTERNAL_STORAGE, "fonts/text.ttf"},
      {"missing file", FileSystem::INTERNAL_STORAGE, "fonts/missing.ttf"},
      {"climbs above the storage", FileSystem::INTERNAL_STORAGE, "../outside.ttf"},
      {"absolute path", FileSystem::INTERNAL_STORAGE, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"storage without root", FileSystem::APP_STORAGE, "DejaVuSans.ttf"},
  };
  for (const LoadFailureRow& row : rows) {
    SCOPED_TRACE(row.label);
    const LinuxFontManager::SPCachedFont cached = fonts->resolveFont(font("DejaVu Sans", 0, 12));
    EXPECT_FALSE(fonts->loadFont(row.storage, row.path, "Refused"));
    EXPECT_NE(fonts->resolveFont(font("DejaVu Sans", 0, 12)), cached) << "the cache is emptied all the same";
    EXPECT_EQ(resolvedName(font("Refused", 0, 12)), "DejaVuSans");
  }
}

TEST_F(LinuxFontManagerTest, LoadingWithoutApplicationFileSystemFails) {
  framework::Application::setInstance(framework::SPApplication());
  try {
    fonts->loadFont(FileSystem::INTERNAL_STORAGE, "fonts/MyFace.ttf", "");
    FAIL() << "no exception without an application";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                        "There is no application file system to load the font from."));
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo
