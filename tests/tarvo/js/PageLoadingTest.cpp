// Loading pages and their resources through the JavaScript service inside a
// Linux application: start pages, ciphered twins, folder scripts, the HTML
// cleaning, the prelude, fonts, and paths that try to leave the page.
#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/input/Input.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/net/LoadLimits.h"
#include "tarvo/util/Cipher.h"

// fontconfig keeps its objects through encoded offsets that the leak
// checker cannot follow, so the page fonts' registrations look leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tarvo {
namespace testing {
namespace {

using com::merovand::service::js::JavaScriptServiceJSCore;
using io::FileSystem;

// Writes pages, scripts and other files into the bundle storage, loads them through the service
// and checks the outcome from two sides: globals read from the page with result(), and the
// successes and failures the listener recorded. The later tests, built on ResourceLoadingTest,
// load no page but point the page host at a folder and call its loaders directly. Work that ends
// on a later turn of the main loop has to be waited for with turnUntil before its result is read.
// Errors that do not fail a load are found only in the log, so a capture has to be open before the
// load starts.
const char* const KEY = "page-key";

class PageLoadingTest : public PageApplicationTest {
 protected:
  // The service gets the same key that cipheredBundleFile uses; if the two differed, the ciphered
  // files of these tests could not be read.
  PageLoadingTest() : PageApplicationTest("page", javaScriptService(decipherEntry(KEY))) {}

  void SetUp() override {
    PageApplicationTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // command below would run for an application that may not be set up.
    if (HasFatalFailure()) return;
    // bundleFile makes the folders it needs, but a test may load before it has written anything,
    // as the one for a missing page does.
    ASSERT_EQ(system(("mkdir -p '" + bundle + "'").c_str()), 0);
  }
  // The caller puts the .cdf ending into the name itself. The string is built from pointer and
  // size because ciphered bytes may include zeros, at which a plain C string would end.
  void cipheredBundleFile(const std::string& name, const std::string& text) {
    const SPData ciphered = util::Cipher::cipher(std::make_shared<Data>(text), KEY);
    bundleFile(name, std::string(reinterpret_cast<const char*>(ciphered->getData()), ciphered->getSize()));
  }
  // Copies a page folder of the fixtures into the bundle storage.
  void bundleFixture(const std::string& name, const std::string& as) {
    const std::string from = std::string(VREK_PAGE_FIXTURES) + "/" + name;
    // The "/." after the source copies the folder's contents and not the folder: "scripts" copied
    // as "game" gives game/<files>, not game/scripts/<files>. A failed assertion leaves only this
    // helper; the calling test goes on, already marked as failed.
    ASSERT_EQ(system(("mkdir -p '" + bundle + "/" + as + "' && cp -R '" + from + "/.' '" + bundle + "/" + as + "'")
                         .c_str()),
              0);
  }
  js::PageHost* context() { return js::PageHost::getExistingInstance(); }
};

TEST_F(PageLoadingTest, AFolderRunsItsStartPageFoundByName) {
  struct Row {
    const char* label;
    const char* file;  // the one page of the folder
    // When set, the page is written ciphered, and file already carries the .cdf ending.
    bool ciphered;
    bool found;
  };
  const Row rows[] = {
      {"mirethjs.html", "mirethjs.html", false, true},
      {"index.html", "index.html", false, true},
      {"index.htm", "index.htm", false, true},
      {"any case of a start name", "Index.HTML", false, false},  // the listing is case-sensitive
      {"upper-case name", "INDEX.HTML", false, false},
      {"ciphered twin", "Index.html.cdf", true, true},
      {"other page", "game.html", false, false},
  };
  int folder = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new folder for each row, site0/ to site6/, keeps the page of one row from being found by
    // the next.
    const std::string name = "site" + std::to_string(folder++) + "/";
    const std::string page = "<html><body><script>var ran = 'page';</script></body></html>";
    if (row.ciphered) {
      cipheredBundleFile(name + row.file, page);
    } else {
      bundleFile(name + row.file, page);
    }
    // The recorder outlives the row. Left uncleared, a second failing row would count two failures
    // and a second good one two finished loads.
    listener->failures.clear();
    listener->finished = 0;
    service->loadFromPath(FileSystem::APP_STORAGE, name);
    // Expected of the failing rows too, so this flag does not tell a page that ran from a folder
    // with nothing to run; the listener does.
    EXPECT_TRUE(service->isPageLoaded());
    if (row.found) {
      EXPECT_EQ(listener->finished, 1);
      EXPECT_EQ(result("typeof ran === 'undefined' ? 'no' : ran"), "page");
    } else {
      ASSERT_EQ(listener->failures.size(), 1u);
      // The message names the folder without its final slash, which substr cuts off: "site3/"
      // becomes "site3".
      EXPECT_EQ(listener->failures[0]->getMessage(),
                "Could not find anything to be executed. The folder '" + bundle + "/" + name.substr(0, name.size() - 1) +
                    "' holds no start page (index.html, index.htm or mirethjs.html) and no .js script.");
    }
  }
}

TEST_F(PageLoadingTest, ALoneFileRunsByItsExtension) {
  bundleFile("www/page.html", "<html><body><script>var kind = 'html';</script></body></html>");
  bundleFile("www/game.js", "var kind = 'js';");
  bundleFile("www/notes.txt", "var kind = 'txt';");
  service->loadFromPath(FileSystem::APP_STORAGE, "www/page.html");
  EXPECT_EQ(result("kind"), "html");
  service->loadFromPath(FileSystem::APP_STORAGE, "www/game.js");
  EXPECT_EQ(result("kind"), "js");
  // The counter adds up over the loads of a test: the page and the script make 2, and the text
  // file then goes to failures.
  EXPECT_EQ(listener->finished, 2);
  service->loadFromPath(FileSystem::APP_STORAGE, "www/notes.txt");
  ASSERT_EQ(listener->failures.size(), 1u);
  EXPECT_EQ(listener->failures[0]->getMessage(),
            "Could not find anything to be executed. '" + bundle + "/www/notes.txt' is neither an HTML page "
            "(.html, .htm) nor a script (.js).");
}

TEST_F(PageLoadingTest, AFolderWithoutAPageRunsEveryScriptInByteOrder) {
  bundleFixture("scripts", "game");
  // This twin supplies the "a" of the order expected below, while "Z" and "b" come from the copied
  // fixture. It makes the global array only if no earlier script has done so, so it does not
  // depend on its place.
  cipheredBundleFile("game/a.js.cdf", "(this.order = this.order || []).push('a');");
  // Plain text under a ciphered name. Its failure shows only in the missing "c": the load still
  // counts as finished and the listener hears of no error.
  bundleFile("game/c.js.cdf", "not ciphered at all, so it cannot be deciphered");
  service->loadFromPath(FileSystem::APP_STORAGE, "game/");
  // Upper case sorts first; the damaged script does not stop the others.
  EXPECT_EQ(result("order.join(',')"), "Z,a,b");
  EXPECT_EQ(listener->finished, 1);
  EXPECT_TRUE(listener->failures.empty());
}

TEST_F(PageLoadingTest, InlineScriptsSurviveTheCleaningUnchangedAndRunInDocumentOrder) {
  bundleFixture("inline", "www/inline");
  // The page lies in www/inline/, so this file is two folders above it but still within the
  // storage.
  bundleFile("outside.js", "order.push('outside the page folder');");
  // Beside the bundle storage's root: the page's climbing script sources
  // must not reach it.
  std::ofstream(root + "/leak.js") << "order.push('leaked');";
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  service->loadFromPath(FileSystem::APP_STORAGE, "www/inline/");
  EXPECT_EQ(listener->finished, 1);
  // Characters that XML treats as markup have to reach the engine as the page wrote them. If the
  // cleaning left &lt; or &amp;&amp; in the script, the entities would appear in this value.
  EXPECT_EQ(result("comparison"), "a<b && c>d");
  EXPECT_EQ(result("marker"), "]]>");
  EXPECT_EQ(result("tagText"), "<p>&amp;</p>");
  // Scripts that hold the section markers themselves, unpaired or paired
  // inside the text, and the XHTML idiom that wraps a whole script in them.
  EXPECT_EQ(result("sectionOpen"), "<![CDATA[");
  EXPECT_EQ(result("guarded"), "kept");
  EXPECT_EQ(result("section"), "<![CDATA[a<b]]>&");
  EXPECT_EQ(result("idiom"), "xhtml");
  // The shader's text is not run; the script beneath www/ that the page
  // climbs to is inside the storage and runs; those above the storage's
  // root are not found.
  EXPECT_EQ(result("order.join(',')"), "head,helper,div,outside the page folder,body");
  // Three steps up from www/inline/ lead through www and the bundle folder to the root, where
  // leak.js does exist. It is reported as not found all the same, and the page's load goes on.
  EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "Cannot open the javascript file '../../../leak.js': File not found"));
  EXPECT_TRUE(context()->getXHTMLDocument());
}

TEST_F(PageLoadingTest, ThePageBecomesNodesWithScriptsInOrderThenTheLoadEvents) {
  bundleFixture("document", "doc");
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  service->loadFromPath(FileSystem::APP_STORAGE, "doc/");
  EXPECT_EQ(listener->finished, 1);
  // Markup scripts run while the page is built, each seeing only what came
  // before it; the load events follow; asynchronous scripts run on later
  // turns of the main loop.
  EXPECT_EQ(result("log.join(' | ')"),
            "sync sees body:0 | inline sees score:true later:false | after append | "
            "readystatechange:interactive | readystatechange:complete | body onload | DOMContentLoaded | "
            "window load");
  EXPECT_EQ(result("document.readyState + ' ' + document.getElementById('later').textContent"), "complete later");
  // The prelude's selectors work on the built tree.
  EXPECT_EQ(result("document.querySelectorAll('body > p').length + ' ' + document.querySelector('#score').textContent"),
            "2 0 & 1");
  // The load itself left 8 entries, checked above, and the asynchronous scripts add 5, which makes
  // 13. turnUntil gives up after a number of turns, so a missing entry fails the next check and
  // does not hang the test.
  turnUntil([&] { return result("log.length") == "13"; });
  EXPECT_EQ(result("log.slice(8).join(' | ')"), "async | made src | made load | made inline | missing error");
  EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "Cannot load the script 'missing.js': "));
}

TEST_F(PageLoadingTest, AScriptElementRunsItsFileOnceAndAgainAfterAFailedLoad) {
  bundleFile("www/index.html", "<html><body></body></html>");
  // The file counts its own runs in a global: 1 after the first run, 2 if it were run again.
  bundleFile("www/count.js", "count = (typeof count === 'number' ? count : 0) + 1;");
  service->loadFromPath(FileSystem::APP_STORAGE, "www/");
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // With async set to false the append tries the load at once, which is why the error can be
  // looked up without turning the main loop.
  result(R"(
    var events = [];
    var script = document.createElement('script');
    script.async = false;
    script.src = 'later.js';
    script.onerror = function () { events.push('error'); };
    document.body.appendChild(script);
  )");
  // A synchronous load that fails is only logged.
  EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "Cannot open the javascript file 'later.js': "));
  // Written only now, so that the first append had to fail. A failed load does not use up the
  // element's single run.
  bundleFile("www/later.js", "events.push('later ran');");
  // Moved, the element tries again; page-made, it runs on a later turn.
  result("document.head.appendChild(script); events.push('appended');");
  // The two entries are "appended" and "later ran". Had the first failure called onerror, its
  // entry would have ended this wait too early and spoilt the order checked next.
  turnUntil([&] { return result("events.length") == "2"; });
  EXPECT_EQ(result("events.join()"), "appended,later ran");
  // The onload handler attaches the element again after it has run. Unlike the failed script
  // above, this one must not load a second time.
  result(R"(
    var counted = document.createElement('script');
    counted.src = 'count.js';
    counted.onload = function () { events.push('count ' + count); document.head.appendChild(counted); };
    document.body.appendChild(counted);
  )");
  turnUntil([&] { return result("events.length") == "3"; });
  // Gives a wrong second run the chance to happen before the count is read. FALSE keeps an
  // iteration from blocking when nothing is pending.
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  // The value ends in "count 1 1": the first 1 was noted by onload, the second is the global read
  // now, after the element was moved.
  EXPECT_EQ(result("events.join() + ' ' + count"), "appended,later ran,count 1 1");
}

TEST_F(PageLoadingTest, TheInputServicesTouchesAndTapsReachTheLoadedPage) {
  bundleFile("www/index.html",
             "<html><body><script>var got = [];"
             "document.body.addEventListener('touchstart', function (e) {"
             "  got.push('start ' + e.changedTouches[0].clientX + ',' + e.changedTouches[0].clientY); });"
             "document.body.addEventListener('touchend', function (e) { got.push('end'); });"
             "document.body.addEventListener('click', function () { got.push('click'); });"
             "</script></body></html>");
  // Before a page is loaded nothing listens.
  const input::SPInput& input = application->getInput();
  ASSERT_TRUE(input);
  service->loadFromPath(FileSystem::APP_STORAGE, "www/");
  ASSERT_EQ(listener->finished, 1);
  // The body's rectangle, as layout would give it.
  context()->getBodyNode()->setLayoutRect(Rect(0, 0, 320, 240));
  int finger = 0;
  // The address of finger is the identity of the original touch. The release below has to pass the
  // same address to end this touch.
  input::SPTouch touch = input->getTouchForOriginalTouch(&finger);
  touch->position = Point2D(30, 40);
  input->notifyTouchesBegan({touch});
  // The ended touch has left the live touches; its event still carries it.
  input->releaseTouchForOriginalTouch(&finger);
  input->notifyTouchesEnded({touch});
  input->notifySingleTap(Point2D(5, 5));
  // The first entry has a comma of its own: "start 30,40" is one entry, followed by "end" and
  // "click". The position reaches the page unscaled.
  EXPECT_EQ(result("got.join()"), "start 30,40,end,click");
}

TEST_F(PageLoadingTest, TheCleanedPageCarriesNumericEntitiesAndNoMarkOfTheCleaner) {
  const std::string xhtml = JavaScriptServiceJSCore::tidyHTMLToXHTML(
      "<html><head><title>t</title><script>if (a < b && c) x = \"]]>\";</script></head>"
      "<body><p>a&nbsp;b &amp; c</p></body></html>");
  // XML itself defines &amp; but not &nbsp;, so the cleaned page must carry the space as a number
  // or the XML parser would refuse it.
  EXPECT_NE(xhtml.find("a&#160;b &amp; c"), std::string::npos) << xhtml;
  EXPECT_EQ(xhtml.find("generator"), std::string::npos) << xhtml;
  // A CDATA section ends at the first ]]>, so one inside a script has to be split: "]]" closes the
  // first section and ">" opens the next. Read back, the two pieces join to the original ]]>.
  EXPECT_NE(xhtml.find("if (a < b && c) x = \"]]]]><![CDATA[>\";"), std::string::npos) << xhtml;
  // Text that is not HTML at all still comes back as a document.
  EXPECT_NE(JavaScriptServiceJSCore::tidyHTMLToXHTML("just text").find("<html"), std::string::npos);
}

TEST_F(PageLoadingTest, APageThatIsNotWellFormedAfterCleaningFailsTheLoad) {
  service->loadFromPath(FileSystem::APP_STORAGE, "missing.html");
  ASSERT_EQ(listener->failures.size(), 1u);
  // rfind with position 0 looks only at the start, so this checks a prefix; what follows it, the
  // reason, is left open and printed on failure.
  EXPECT_EQ(listener->failures[0]->getMessage().rfind("Cannot open the html file 'missing.html': ", 0), 0u)
      << listener->failures[0]->getMessage();
  // Handed straight to the host, the text skips the cleaning, which might otherwise repair the
  // unclosed paragraph.
  EXPECT_THROW(context()->evaluateXHTMLDocument("<html><body><p>open</body></html>"), Exception);
  try {
    context()->evaluateXHTMLDocument("<html><p>&nbsp;</p></html>");
    FAIL() << "an unknown entity must be refused";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error parsing xhtml document: ", 0), 0u) << e.what();
  }
}

// A local page or script larger than the page limit is not read: the load
// fails with the reason a page over HTTP gives, and one of exactly the limit
// runs. The limit is set small through its setting, then a 512 MB page
// (a sparse file) meets the default limit.
TEST_F(PageLoadingTest, ALocalPageOrScriptPastThePageLimitFailsWithTheLimitsReason) {
  // Sets the limit for a block and removes it on leaving, also when an assertion returns early, so
  // that neither the large page below nor a later test runs with 1024 bytes.
  struct Limit {
    Limit() { setenv("MIRETHJS_MAX_PAGE_BYTES", "1024", 1); }
    ~Limit() { unsetenv("MIRETHJS_MAX_PAGE_BYTES"); }
  };
  const std::string page = "<html><body><script>var ran = 'page';</script></body></html>";
  const std::string padding = "<!--" + std::string(2048, 'p') + "-->";
  // The page is 60 bytes long, so 964 spaces bring the file to exactly 1024. A page longer than
  // 1024 bytes would make the unsigned subtraction wrap around.
  bundleFile("www/limit/index.html", page + std::string(1024 - page.size(), ' '));
  // The comment adds 2055 bytes to the 60 of the page, 2115 in all, well past the limit.
  bundleFile("www/big/index.html", page + padding);
  bundleFile("www/big.js", "var ran = 'script';//" + std::string(2048, 'p'));
  bundleFile("www/host/index.html", "<html><body></body></html>");
  bundleFile("www/host/big.js", "ran = 'element';//" + std::string(2048, 'p'));
  {
    Limit limit;
    service->loadFromPath(FileSystem::APP_STORAGE, "www/limit/index.html");
    EXPECT_EQ(result("ran"), "page") << "a page of exactly the limit";
    ASSERT_TRUE(listener->failures.empty());
    struct Row {
      const char* path;
      const char* failure;
    };
    const Row rows[] = {
        {"www/big/index.html", "Cannot open the html file 'index.html': "},
        {"www/big.js", "Native Exception evaluating javascript: "},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.path);
      listener->failures.clear();
      service->loadFromPath(FileSystem::APP_STORAGE, row.path);
      ASSERT_EQ(listener->failures.size(), 1u);
      EXPECT_EQ(listener->failures[0]->getMessage(),
                std::string(row.failure) + "The response is larger than 1024 bytes");
      // The page loaded first had set ran. Undefined here means that the refused file did not run
      // and that no global of the earlier page is left.
      EXPECT_EQ(result("typeof ran"), "undefined");
    }
    // A script element of the page: its error event, nothing run.
    service->loadFromPath(FileSystem::APP_STORAGE, "www/host/index.html");
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    result("var outcome = ''; var s = document.createElement('script'); s.src = 'big.js';"
           "s.onload = function() { outcome = 'load'; }; s.onerror = function() { outcome = 'error'; };"
           "document.body.appendChild(s);");
    // The wait stays inside the block, so the small limit is still set until the element's load
    // has been answered.
    turnUntil([&] { return result("outcome") != ""; });
    EXPECT_EQ(result("outcome + ' ' + typeof ran"), "error undefined");
    EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "GET RESOURCE 'big.js': The response is larger than 1024 bytes"));
  }
  // 512 MB that take no disk, against the default limit.
  bundleFile("www/huge/index.html", page);
  // Extending the file leaves a hole that reads as zeros: its size becomes 536870912 bytes while
  // the page's text stays at the front.
  ASSERT_EQ(truncate((bundle + "/www/huge/index.html").c_str(), 512LL << 20), 0);
  listener->failures.clear();
  service->loadFromPath(FileSystem::APP_STORAGE, "www/huge/index.html");
  ASSERT_EQ(listener->failures.size(), 1u);
  // The number comes from the constant, so the default may change without touching this test as
  // long as it stays below the file's size.
  EXPECT_EQ(listener->failures[0]->getMessage(),
            "Cannot open the html file 'index.html': The response is larger than " +
                std::to_string(net::LoadLimits::DEFAULT_MAX_PAGE_BYTES) + " bytes");
}

TEST_F(PageLoadingTest, ThePreludeGivesAnXMLParserAndSelectors) {
  bundleFile("prelude.js", "var loaded = true;");
  // The script's content does not matter. Loading it gives a page context, and DOMParser is there
  // although the file never defines it.
  service->loadFromPath(FileSystem::APP_STORAGE, "prelude.js");
  struct Row {
    const char* label;
    const char* script;
    const char* expected;
  };
  // In the selector row 'h t, #one t' gives "31": matches come in the order of the selector's
  // parts, not of the document. 'G.x' finds the element g, so tag names match in either case, and
  // the null of 'nothing' joins as empty text, which leaves the last comma. In the document row,
  // node type 4 is a CDATA section.
  const Row rows[] = {
      {"both names", "typeof DOMParser + ' ' + (domParser === DOMParser)", "function true"},
      {"other types", "typeof new DOMParser().parseFromString('<a/>', 'text/html')", "undefined"},
      {"document and text",
       "var d = new DOMParser().parseFromString('<?xml version=\"1.0\"?><map w=\"2\"><!-- c --><row>a &amp; "
       "&#x3c;b&#62;</row><row><![CDATA[<x>]]></row></map>', 'text/xml');"
       "d.documentElement.nodeName + '|' + d.documentElement.getAttribute('w') + '|' + "
       "d.getElementsByTagName('row')[0].textContent + '|' + d.getElementsByTagName('row').item(1).firstChild.nodeType",
       "map|2|a & <b>|4"},
      {"selectors",
       "var d = new DOMParser().parseFromString('<r><g id=\"one\" class=\"x y\"><t k=\"v\">1</t></g>"
       "<g class=\"y\"><t>2</t><h><t k=\"w\">3</t></h></g></r>', 'application/xml');"
       "[d.querySelectorAll('g > t').length, d.querySelectorAll('g t').length, d.querySelector('#one t').textContent,"
       " d.querySelectorAll('.y t[k]').length, d.querySelector('t[k=\"w\"]').textContent,"
       " d.querySelectorAll('h t, #one t').map(function (e) { return e.textContent; }).join(''),"
       " d.querySelector('G.x') !== null, d.querySelector('nothing')].join(',')",
       "2,3,1,2,3,31,true,"},
      {"malformed XML",
       "var d = new DOMParser().parseFromString('<a><b></a>', 'text/xml');"
       "d.documentElement.nodeName + ' ' + d.getElementsByTagName('parsererror').length",
       "parsererror 1"},
      {"unknown entity", "new DOMParser().parseFromString('<a>&nbsp;</a>', 'text/xml').documentElement.nodeName",
       "parsererror"},
      {"bad selector",
       "try { new DOMParser().parseFromString('<a/>', 'text/xml').querySelector('a >'); 'no' } catch (e) { e.name }",
       "SyntaxError"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(result(row.script), row.expected);
  }
}

TEST_F(PageLoadingTest, TrueTypeFontsOfThePageAndItsFontsFolderAreRegistered) {
  // The test needs this font on the machine; without it the assertion below stops the test before
  // anything is loaded.
  const std::string font = fileText("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(font.empty());
  bundleFile("game/Font.TTF", font);
  bundleFile("game/fonts/Other.ttf", font);
  // The same valid bytes as the other two, so only the ending can keep this file from being
  // registered.
  bundleFile("game/fonts/font.otf", font);
  bundleFile("game/fonts/Broken.ttf", "not a font");
  bundleFile("game/index.html", "<html><body></body></html>");
  // The messages about loaded fonts are logged at debug level, so the level has to drop before the
  // load for the capture to see them.
  Log::setMinimumLevel(VREK_LOG_LEVEL_DEBUG);
  LogCaptureScope captured;
  service->loadFromPath(FileSystem::APP_STORAGE, "game/");
  EXPECT_TRUE(captured.has(VREK_LOG_LEVEL_DEBUG, "Custom font loaded: game/Font.TTF"));
  EXPECT_TRUE(captured.has(VREK_LOG_LEVEL_DEBUG, "Custom font loaded: game/fonts/Other.ttf"));
  EXPECT_TRUE(captured.has(VREK_LOG_LEVEL_WARNING, "Custom font failed to load: game/fonts/Broken.ttf"));
  EXPECT_FALSE(captured.mentions("font.otf"));
  // The broken font costs only a warning; the page still loads.
  EXPECT_EQ(listener->finished, 1);
}

// ---- The resource loaders --------------------------------------------

class ResourceLoadingTest : public PageLoadingTest {
 protected:
  void SetUp() override {
    PageLoadingTest::SetUp();
    bundleFile("www/img/a.txt", "image");
    bundleFile("www/data.txt", "data");
    // Outside the bundle storage's root, beside it.
    std::ofstream(root + "/secret.txt") << "secret";
    // No page is loaded: this alone makes www the folder against which the loaders resolve paths.
    context()->setBasePath(FileSystem::APP_STORAGE, "www");
  }
  // Null data reads as empty text, so callers cannot tell a load without data from an empty file.
  std::string text(const SPData& data) {
    return data ? std::string(reinterpret_cast<const char*>(data->getData()), data->getSize()) : std::string();
  }
};

TEST_F(ResourceLoadingTest, PathsResolveAgainstThePageFolder) {
  struct Row {
    const char* path;
    const char* expected;
  };
  // A leading slash means the page's folder and not the storage's root: "/img/a.txt" reads
  // www/img/a.txt. The local host name is treated likewise, a query is dropped, and a path may
  // climb out of www as long as it stays within the storage.
  const Row rows[] = {
      {"img/a.txt", "image"},
      {"/img/a.txt", "image"},
      {"http://mirethjslocalhost/img/a.txt", "image"},
      {"./img/../data.txt", "data"},
      {"data.txt?v=3", "data"},
      {"../www/data.txt", "data"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(text(context()->getResourceLoader().load(row.path)), row.expected);
    EXPECT_EQ(context()->getResourceLoader().loadString(row.path, false), row.expected);
  }
  // The base keeps its closing slash, the root does not.
  EXPECT_EQ(context()->getLocation().getBaseURL(), "www/");
  EXPECT_EQ(context()->getLocation().getRootURL(), "www");
  EXPECT_EQ(context()->getLocation().resolveURL("img/a.txt"), bundle + "/www/img/a.txt");
}

TEST_F(ResourceLoadingTest, HostilePathsNeverReadOutsideTheStorage) {
  ASSERT_EQ(symlink((root + "/secret.txt").c_str(), (bundle + "/www/absolute-link.txt").c_str()), 0);
  // A relative link is resolved from the folder that holds it: up from www to the bundle folder,
  // then to the root beside which nothing else is needed to reach secret.txt. The assertions
  // matter, since a link that was never made would let its row pass without testing anything.
  ASSERT_EQ(symlink("../../secret.txt", (bundle + "/www/relative-link.txt").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), (bundle + "/www/folder-link").c_str()), 0);
  const std::string rows[] = {
      "../../secret.txt",
      "../../../../../../secret.txt",
      "/../../secret.txt",
      "%2e%2e/%2e%2e/secret.txt",
      "..%2f..%2fsecret.txt",
      root + "/secret.txt",
      "http://mirethjslocalhost/../../secret.txt",
      "absolute-link.txt",
      "relative-link.txt",
      "folder-link/secret.txt",
  };
  for (const std::string& path : rows) {
    SCOPED_TRACE(path);
    std::string read;
    // The loader may throw or return no data; both leave read empty. Only the file's text would
    // fail the row.
    try {
      read = text(context()->getResourceLoader().load(path));
    } catch (const std::exception&) {
    }
    EXPECT_EQ(read, "");
    EXPECT_ANY_THROW(context()->getResourceLoader().loadString(path, false));
    // The callback writes to these locals by reference on a later turn, so the wait has to come
    // before the end of the iteration.
    bool called = false;
    SPError error;
    SPData data;
    context()->loadResourceAsync(path, [&](const SPData& d, const SPError& e) {
      called = true;
      data = d;
      error = e;
    });
    turnUntil([&] { return called; });
    EXPECT_TRUE(called);
    EXPECT_TRUE(error);
    EXPECT_FALSE(data);
  }
  // A path that climbs above the root is refused before anything is opened.
  try {
    context()->getResourceLoader().load("../../secret.txt");
    FAIL() << "a climbing path must not load";
  } catch (const IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}

TEST_F(ResourceLoadingTest, ACipheredTwinIsReadOnlyWithAKey) {
  bundleFile("www/level.json", "plain");
  cipheredBundleFile("www/level.json.cdf", "deciphered");
  // The key from the fixture's configuration is in force, and with it the twin wins over the plain
  // file of the same name.
  EXPECT_EQ(text(context()->getResourceLoader().load("level.json")), "deciphered");
  EXPECT_EQ(context()->getResourceLoader().loadString("level.json", false), "deciphered");
  context()->setDecipherKey("");
  EXPECT_EQ(text(context()->getResourceLoader().load("level.json")), "plain");
  context()->setDecipherKey("wrong key");
  // A wrong key is an error: the loader does not fall back to the plain level.json that lies
  // beside the twin.
  EXPECT_ANY_THROW(context()->getResourceLoader().load("level.json"));
}

TEST_F(ResourceLoadingTest, AsynchronousLoadsAnswerOnceOnALaterTurn) {
  int calls = 0;
  std::string got;
  SPError failure;
  context()->loadResourceStringAsync("data.txt", [&](const std::string& t, StringEncoding encoding,
                                                     const SPError& e) {
    ++calls;
    got = t;
    failure = e;
    EXPECT_EQ(encoding, UTF8_STRING_ENCODING);
  }, true);
  // The callback must not run inside the call that asks for the load, even for a small local file.
  EXPECT_EQ(calls, 0);
  turnUntil([&] { return calls > 0; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, "data");
  EXPECT_FALSE(failure);

  int missingCalls = 0;
  SPError missing;
  context()->loadResourceAsync("img/missing.png", [&](const SPData& data, const SPError& e) {
    ++missingCalls;
    missing = e;
    EXPECT_FALSE(data);
  });
  EXPECT_EQ(missingCalls, 0);
  turnUntil([&] { return missingCalls > 0; });
  // Turns the loop further after the first answer, so that a second one would be counted.
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(missingCalls, 1);
  EXPECT_TRUE(missing);
}

TEST_F(ResourceLoadingTest, RemoteLocationsResolveAgainstThePageAddress) {
  context()->setBasePath(FileSystem::APP_STORAGE, "http://example.org/games/a/index.html");
  EXPECT_TRUE(context()->getLocation().isRemote());
  // The part after the last slash is dropped, so index.html does not belong to the base.
  EXPECT_EQ(context()->getLocation().getBaseURL(), "http://example.org/games/a/");
  EXPECT_EQ(context()->getLocation().getRootURL(), "http://example.org");
  EXPECT_EQ(context()->getLocation().resolveURL("img/b.png"), "http://example.org/games/a/img/b.png");
  // On a remote page a leading slash starts from the host, not from the page's folder as in local
  // storage.
  EXPECT_EQ(context()->getLocation().resolveURL("/img/b.png"), "http://example.org/img/b.png");
  context()->setURL("http://example.org/games/a/index.html");
  EXPECT_EQ(context()->getLocation().getURLPath(), "/games/a/index.html");
  context()->setBasePath(FileSystem::APP_STORAGE, "http://example.org");
  EXPECT_EQ(context()->getLocation().getBaseURL(), "http://example.org/");
  // For an address without a path the root ends in a slash, unlike the root of the longer address
  // above.
  EXPECT_EQ(context()->getLocation().getRootURL(), "http://example.org/");
  context()->setURL("http://example.org");
  EXPECT_EQ(context()->getLocation().getURLPath(), "");
  // A remote page's resources are fetched: a server that is not there
  // fails the load with the request's error.
  context()->setBasePath(FileSystem::APP_STORAGE, "http://127.0.0.1:1/games/a/index.html");
  try {
    context()->getResourceLoader().load("img/b.png");
    FAIL() << "a load from a closed port must fail";
  } catch (const IllegalStateException& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
  }
}

TEST_F(ResourceLoadingTest, OnlyUnusualEncodingsAreWarnedAbout) {
  // The length of 6 is given because the text holds zero bytes: the byte order mark FF FE, then
  // "h" and "i" in two bytes each. Without it the string would end after "h".
  bundleFile("www/utf16.txt", std::string("\xFF\xFE" "h\0i\0", 6));
  // The byte 8E cannot follow "caf" in valid UTF-8, where it may only continue a longer sequence.
  bundleFile("www/roman.txt", "caf\x8E");
  LogCaptureScope warnings(VREK_LOG_LEVEL_WARNING);
  EXPECT_EQ(context()->getResourceLoader().loadString("utf16.txt", true), "hi");
  // Checked before the second file is read, so the single warning counted below belongs to
  // roman.txt.
  EXPECT_TRUE(warnings.messages().empty());
  context()->getResourceLoader().loadString("roman.txt", true);
  ASSERT_EQ(warnings.messages().size(), 1u);
  EXPECT_EQ(warnings.messages()[0].rfind("It's recommended to use utf8 or utf16 encoding. Loaded 'roman.txt'", 0), 0u)
      << warnings.messages()[0];
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
