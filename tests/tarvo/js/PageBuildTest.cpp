// Pages built into the node tree through the JavaScript service, HTML
// cleaning included: the order in which markup scripts run against the
// elements around them, and deferred scripts.
#include <gtest/gtest.h>

#include <string>

#include "PageApplicationFixture.h"

namespace tarvo {
namespace testing {
namespace {

using io::FileSystem;

// Loads five small pages in turn through one service and reads back what their scripts left in
// global variables. For each row the test overwrites the same start page, loads its folder and
// evaluates the row's expression in the page that results. It reads the value straight after the
// load, without turning the main loop, so whatever a row expects must have happened before
// loadFromPath returns.
class PageBuildTest : public PageApplicationTest {
 protected:
  PageBuildTest() : PageApplicationTest("page-build", javaScriptService()) {}
};

TEST_F(PageBuildTest, MarkupScriptsSeeTheElementsAroundThemAndDeferredOnesTheWholeDocument) {
  struct Row {
    const char* label;
    const char* page;     // www/index.html
    const char* result;   // read once the page loaded
    const char* expected;
  };
  const Row rows[] = {
      {"a script sees the elements that enclose it and its earlier siblings",
       "<html><body><div id=wrap><canvas id=c></canvas><script>"
       "seen = [!!document.getElementById('wrap'), !!document.getElementById('c'),"
       " document.getElementById('wrap').parentNode === document.body].join();"
       "</script></div></body></html>",
       "seen", "true,true,true"},
      {"a script inside an unclosed canvas finds the canvas",
       "<html><body><canvas id=c><script>seen = String(!!document.getElementById('c'));</script></body></html>",
       "seen", "true"},
      {"a script deep in nested elements sees each of them in the document",
       "<html><body><section id=a><div id=b><p id=c><span id=d><script>"
       "seen = ['a', 'b', 'c', 'd'].map(function (id) {"
       " var n = document.getElementById(id); return n && n.parentNode ? n.parentNode.tagName : 'none'; }).join();"
       "</script></span></p></div></section></body></html>",
       "seen", "BODY,SECTION,DIV,P"},
      {"a script still does not see what follows it",
       "<html><body><div id=wrap><script>seen = String(document.getElementById('after'));</script>"
       "<p id=after></p></div></body></html>",
       "seen", "null"},
      {"deferred head scripts run in order after the document is built, before DOMContentLoaded",
       "<html><head><script>var log = [];"
       "document.addEventListener('DOMContentLoaded', function () { log.push('DOMContentLoaded'); });</script>"
       "<script defer src=first.js></script><script defer src=second.js></script>"
       "<script defer>log.push('inline defer runs at once');</script>"
       "<script>log.push('head');</script></head>"
       "<body><p id=late>x</p><script>log.push('body');</script></body></html>",
       "log.join(' | ')",
       "inline defer runs at once | head | body | first body:true late:true | second | DOMContentLoaded"},
  };
  // Written once, before the loop, because the rows replace only index.html; the last row's page
  // alone names these two files. The entry probes the body and an element far down the page, so it
  // shows how much of the tree existed when the script ran.
  bundleFile("www/first.js",
             "log.push('first body:' + !!document.body.firstChild + ' late:' + !!document.getElementById('late'));");
  bundleFile("www/second.js", "log.push('second');");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    bundleFile("www/index.html", row.page);
    service->loadFromPath(FileSystem::APP_STORAGE, "www/");
    // In the last row the script marked defer but without a src logs before 'head', since defer
    // counts only for scripts with a file; first.js and second.js wait for the body.
    EXPECT_EQ(result(row.result), row.expected);
  }
  // The loop never clears the recorder, so this one check covers the five loads.
  EXPECT_TRUE(listener->failures.empty());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
