// The style element's font faces inside a Linux application: local fonts
// resolved against the page, quotes and format parts, rules without a
// source, paths that try to leave the page, remote sources through the
// document context's loader, and text that would make the rule search slow.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "tarvo/Font.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/core/JSStyleNode.h"
#include "tarvo/js/dom/HTMLStyleElement.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/util/FontManager.h"

namespace tarvo {
namespace testing {
namespace {

using io::FileSystem;

// Each test starts with game/index.html loaded and a font at game/fonts/Mono Face.ttf. Whether a
// face was registered is judged by measuring: text in its family then has the width of DejaVu Sans
// Mono instead of that of the fallback.
class StyleElementTest : public PageApplicationTest {
 protected:
  StyleElementTest() : PageApplicationTest("style") {}

  void SetUp() override {
    PageApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string font = fileText("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_FALSE(font.empty());
    bundleFile("game/fonts/Mono Face.ttf", font);
    bundleFile("game/index.html", "<html><body></body></html>");
    // Outside the bundle storage, beside it.
    bundleFile("../escape.ttf", font);
    service->loadFromPath(FileSystem::APP_STORAGE, "game/");
    ASSERT_TRUE(service->isPageLoaded());
  }
  void TearDown() override {
    // The nodes and protected script objects belong to the page's context, so they are let go
    // before the base class takes the page down.
    head.reset();
    held.clear();
    PageApplicationTest::TearDown();
  }
  // A style element with css as its text, attached to a head node.
  js::SPWebKitNode attachStyle(const std::string& css) {
    JSContextRef ctx = js::PageHost::getExistingInstance()->getGlobalContext();
    JSObjectRef object = js::core::JSStyleNode::JSClass()->makeObject(ctx);
    // Nothing in the page refers to the new object yet, so it is protected until TearDown();
    // otherwise the collector could take it while only native code uses it.
    held.push_back(std::make_shared<js::JSProtectedObject>(ctx, object));
    js::SPWebKitNode style = js::core::JSNode::getWebKitNode(ctx, object);
    if (!style) return style;
    // The text goes in before the node is attached, since attaching is what makes the element read
    // its font faces.
    style->setInnerText(css);
    // The head is made on the first call and shared by the later ones, so a test that uses head
    // itself must call attachStyle() first.
    if (!head) {
      JSObjectRef headObject = js::core::JSNode::JSClass()->makeNodeObject(ctx, "head");
      held.push_back(std::make_shared<js::JSProtectedObject>(ctx, headObject));
      head = js::core::JSNode::getWebKitNode(ctx, headObject);
    }
    head->appendChild(style);
    return style;
  }
  float width(const std::string& family) {
    // The letter i is narrow in a proportional font and full width in a monospaced one, so eight
    // of them make the two widths differ clearly.
    return application->getFontManager()->measureText(std::make_shared<Font>(family, 0, 20.0f), "iiiiiiii").width;
  }

  js::SPWebKitNode head;
  std::vector<js::SPJSProtectedObject> held;
};

TEST_F(StyleElementTest, ALocalFontFaceIsRegisteredUnderItsFamilyWithoutQuotes) {
  Log::setMinimumLevel(VREK_LOG_LEVEL_DEBUG);
  LogCaptureScope captured;
  // Measured before the style is attached, while the family is still unknown, to have the
  // fallback's width for the last expectation.
  const float fallback = width("StyleElementFamily");
  js::SPWebKitNode style = attachStyle(
      "body { color: red }\n"
      "@font-face { font-family: \"StyleElementFamily\"; src: url('fonts/Mono Face.ttf') format('truetype'); }\n"
      "@font-face { font-family: 'NoSource'; }\n");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->getTagName(), "style");
  EXPECT_FALSE(style->isLayoutEnabled());
  EXPECT_TRUE(captured.has(VREK_LOG_LEVEL_DEBUG, "Loading FontFace: fonts/Mono Face.ttf"));
  EXPECT_FALSE(captured.has(VREK_LOG_LEVEL_ERROR, "Error loading FontFace"));
  EXPECT_FALSE(captured.mentions("NoSource")) << "a rule without src is skipped";
  const float registered = width("StyleElementFamily");
  EXPECT_FLOAT_EQ(registered, width("DejaVu Sans Mono"));
  EXPECT_NE(registered, fallback);
}

TEST_F(StyleElementTest, MarkupMakesAStyleElementThatActsWhenAttached) {
  // An empty style is attached only so that the head exists; setInnerHTML() then replaces it,
  // which is why one child is left.
  attachStyle("");
  head->setInnerHTML("<style>@font-face { font-family: 'Markup Face'; src: url(\"fonts/Mono Face.ttf\") }</style>");
  ASSERT_EQ(head->getChildren().size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<js::HTMLStyleElement>(head->getChildren().front()));
  EXPECT_FLOAT_EQ(width("Markup Face"), width("DejaVu Sans Mono"));
}

// A page's font face comes first: before a generic family later in the
// list, and before a system family of the same name.
TEST_F(StyleElementTest, APageFontFaceWinsOverSystemFamilies) {
  const float serif = width("serif");
  const float mono = width("DejaVu Sans Mono");
  ASSERT_NE(serif, mono);
  // Measuring the family before it exists also checks that this early result does not stick once
  // the face is registered.
  EXPECT_FLOAT_EQ(width("GameFont, serif"), serif) << "not loaded yet";
  attachStyle(
      "@font-face { font-family: 'GameFont'; src: url('fonts/Mono Face.ttf'); }\n"
      "@font-face { font-family: \"DejaVu Serif\"; src: url('fonts/Mono Face.ttf'); }\n");
  EXPECT_FLOAT_EQ(width("GameFont, serif"), mono);
  // Quoted and in lower case, this still finds GameFont: the family is matched without regard to
  // case.
  EXPECT_FLOAT_EQ(width("\"gamefont\", serif"), mono);
  EXPECT_FLOAT_EQ(width("DejaVu Serif"), mono);
  EXPECT_FLOAT_EQ(width("No Such Family 4711, serif"), serif) << "the generic family is the system's";
}

TEST_F(StyleElementTest, SourcesThatAreNoFontsOrLeaveThePageAreLoggedAndDropped) {
  struct Row {
    const char* label;
    const char* src;
    const char* logged;  // the start of the error line
  };
  // escape.ttf is a copy of a real font, so the second row fails because of its path and not its
  // content. In the third row %2e is not decoded to a dot. index.html does exist, so the last row
  // fails on its content.
  const Row rows[] = {
      {"a local() reference is a path as written", "local('Mono Face')", "Error loading FontFace: local(Mono Face)"},
      {"climbing out of the storage", "url(../../escape.ttf)", "Error loading FontFace: ../../escape.ttf: not found"},
      {"an encoded climb is a name", "url(%2e%2e/%2e%2e/escape.ttf)", "Error loading FontFace: %2e%2e/%2e%2e/escape.ttf"},
      {"an absolute path stays in the storage", "url(/etc/passwd)", "Error loading FontFace: /etc/passwd"},
      {"a file that is no font", "url(index.html)", "Error loading FontFace: index.html"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCaptureScope captured;
    attachStyle(std::string("@font-face { font-family: Escape; src: ") + row.src + "; }");
    EXPECT_TRUE(captured.has(VREK_LOG_LEVEL_ERROR, row.logged)) << ::testing::PrintToString(captured.messages());
  }
  EXPECT_NE(width("Escape"), width("DejaVu Sans Mono")) << "nothing was registered";
}

TEST_F(StyleElementTest, ARemoteFontFaceGoesThroughTheLoaderUnderAHashedName) {
  LogCaptureScope captured;
  // Nothing listens on port 1 of the loopback: the download fails at once.
  attachStyle("@font-face { font-family: '../../evil/x'; src: url(http://127.0.0.1:1/a/font.ttf); }");
  // The download ends on a later turn of the loop, so the loop is turned until the error arrives.
  // The expectation after it decides, in case the wait ran out.
  turnUntil([&]() { return captured.has(VREK_LOG_LEVEL_ERROR, "Error downloading FontFace"); });
  EXPECT_TRUE(captured.has(VREK_LOG_LEVEL_ERROR, "Error downloading FontFace: ")) << ::testing::PrintToString(
      captured.messages());
  // Whatever the family says, the download is a plain name.
  const std::string name = js::HTMLStyleElement::downloadName("http://example.org/a/font.ttf");
  // Without a slash the name cannot lead into another folder, and two addresses that differ in a
  // single character get different names.
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_EQ(name.compare(0, 9, "fontface-"), 0);
  EXPECT_NE(name, js::HTMLStyleElement::downloadName("http://example.org/a/font2.ttf"));
}

TEST_F(StyleElementTest, MovingTheElementReadsItAgainAndHostileTextEndsQuickly) {
  LogCaptureScope captured;
  js::SPWebKitNode style =
      attachStyle("@font-face{font-family:Again;src:url(\"fonts/Mono Face.ttf\")}");
  ASSERT_TRUE(style);
  // Detaching and attaching again makes the element read its text a second time, so two loading
  // lines are expected: one from attachStyle() and one from here.
  head->removeChild(style);
  head->appendChild(style);
  int loads = 0;
  for (const std::string& message : captured.messages()) loads += message == "Loading FontFace: fonts/Mono Face.ttf";
  EXPECT_EQ(loads, 2);

  // Grows to at least 1 MiB: 95326 copies of 11 characters, 1048586 in all, with no closing brace.
  // A search that ran to the end of the text from each opening would take quadratic time.
  std::string unclosed;
  while (unclosed.size() < (1u << 20)) unclosed += "@font-face{";
  attachStyle(unclosed);
  // A single closing brace at the very end, with a src before it, gives the openings an end to
  // find.
  attachStyle(unclosed + "src:x}");
  // 80660 complete but empty rules, so that many matches are covered as well as failed ones.
  std::string braces;
  while (braces.size() < (1u << 20)) braces += "@font-face {}";
  attachStyle(braces);
}

// Two pages in one process: the fonts a page registers (its folder's and
// its style sheets') are its own. The other page measures the family in the
// fallback, the page itself still in its font, and a page made after one
// that ended starts without that page's fonts.
TEST_F(StyleElementTest, APagesFontFacesAreItsOwn) {
  js::PageHost* first = js::PageHost::getExistingInstance();
  attachStyle("@font-face { font-family: 'Sheet Face'; src: url('fonts/Mono Face.ttf'); }");
  const float mono = width("DejaVu Sans Mono");
  const float fallback = width("No Such Family 4711");
  ASSERT_NE(mono, fallback);
  // The script leaves c as a global of the page it runs in, so that page can measure again later
  // without setting the font.
  const std::string measure =
      "var c = document.createElement('canvas').getContext('2d'); c.font = '20px \"Sheet Face\"';"
      "c.measureText('iiiiiiii').width";
  auto run = [](js::PageHost* page, const std::string& script) {
    SPError error;
    const std::string result = page->evaluateJavaScriptAndGetResult(script, "", "", &error);
    EXPECT_FALSE(error) << script;
    return result;
  };
  const std::string firstMeasured = run(first, measure);

  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->setBasePath(FileSystem::APP_STORAGE, "game/");
  second->initGlobalContext();
  const std::string secondMeasured = run(second.get(), measure);
  // The second page became current when it was made, so width() now resolves in its fonts. It was
  // given the folder only as a base path, which does not register the folder's fonts, so Mono Face
  // falls back too.
  EXPECT_FLOAT_EQ(width("Sheet Face"), fallback);
  EXPECT_FLOAT_EQ(width("Mono Face"), fallback) << "the first page's folder font";
  run(second.get(), "var style = document.createElement('style');"
                    "style.textContent = \"@font-face { font-family: 'Second Face'; src: url('fonts/Mono Face.ttf'); }\";"
                    "document.head.appendChild(style);");
  EXPECT_FLOAT_EQ(width("Second Face"), mono);

  first->makeCurrent();
  EXPECT_FLOAT_EQ(width("Sheet Face"), mono);
  EXPECT_FLOAT_EQ(width("Mono Face"), mono);
  EXPECT_FLOAT_EQ(width("Second Face"), fallback);
  // The canvas context c still lives in the first page with its font set, so the same width shows
  // that the face outlasted the switch to the second page.
  EXPECT_EQ(run(first, "c.measureText('iiiiiiii').width"), firstMeasured);
  EXPECT_NE(firstMeasured, secondMeasured);

  second->endGlobalContext();
  second.reset();
  std::unique_ptr<js::PageHost> third = js::PageHost::create();
  third->initGlobalContext();
  third->makeCurrent();
  EXPECT_FLOAT_EQ(width("Second Face"), fallback);
  third->endGlobalContext();
  third.reset();
  EXPECT_EQ(js::PageHost::getExistingInstance(), first);
}

// A call into a page while another page is current works in the called
// page's fonts: a style element it attaches registers its face with it, and
// text it measures resolves in its fonts.
TEST_F(StyleElementTest, ACallIntoAPageWhileAnotherIsCurrentUsesThatPagesFonts) {
  js::PageHost* first = js::PageHost::getExistingInstance();
  const float mono = width("DejaVu Sans Mono");
  const float fallback = width("No Such Family 4711");
  ASSERT_NE(mono, fallback);
  SPError error;
  // Both functions become globals of the first page, so later calls can enter it by name while
  // another page is current.
  first->evaluateJavaScript(
      "function addFace() { var style = document.createElement('style');"
      "  style.textContent = \"@font-face { font-family: 'Called Face'; src: url('fonts/Mono Face.ttf'); }\";"
      "  document.head.appendChild(style); return 'added'; }"
      "function measure(family) { var c = document.createElement('canvas').getContext('2d');"
      "  c.font = '20px \"' + family + '\"'; return c.measureText('iiiiiiii').width; }",
      "", "", &error);
  ASSERT_FALSE(error);
  // The reference widths are kept as the script's own strings, so that the later result can be
  // compared exactly, without converting numbers.
  const std::string inMono = first->evaluateJavaScriptAndGetResult("measure('DejaVu Sans Mono')", "", "");
  const std::string inFallback = first->evaluateJavaScriptAndGetResult("measure('No Such Family 4711')", "", "");
  ASSERT_NE(inMono, inFallback);

  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->setBasePath(FileSystem::APP_STORAGE, "game/");
  second->initGlobalContext();
  // The test rests on this: the second page, not the first, is current during the calls below.
  ASSERT_EQ(js::PageHost::getExistingInstance(), second.get());
  EXPECT_EQ(evaluateWithoutMakingCurrent(first, "addFace()"), "added");
  EXPECT_EQ(js::PageHost::getExistingInstance(), second.get());
  EXPECT_FLOAT_EQ(width("Called Face"), fallback) << "not the current page's face";
  // The face was registered with the first page, so measuring there gives the monospaced width
  // although the second page is current and itself has only the fallback.
  EXPECT_EQ(evaluateWithoutMakingCurrent(first, "measure('Called Face')"), inMono);
  EXPECT_EQ(js::PageHost::getExistingInstance(), second.get());
  first->makeCurrent();
  EXPECT_FLOAT_EQ(width("Called Face"), mono);

  second->endGlobalContext();
  second.reset();
  EXPECT_EQ(js::PageHost::getExistingInstance(), first);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
