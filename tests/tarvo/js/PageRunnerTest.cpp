// Running a located page on a document context of its own: the order of
// its scripts when one cannot be read, and the order of its load events.
#include <gtest/gtest.h>

#include <string>

#include "PageApplicationFixture.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/PageRunner.h"
#include "tarvo/js/page/PageSourceLocator.h"

namespace tarvo {
namespace testing {
namespace {

using io::FileSystem;
using js::PageRunner;
using js::PageSource;

// Each test starts with the global context already initialised, so it only bundles files, runs a
// path and reads script variables back with text().
class PageRunnerTest : public DocumentContextTest {
 protected:
  PageRunnerTest() : DocumentContextTest("runner") {}

  void SetUp() override {
    DocumentContextTest::SetUp();
    // A fatal assertion in the base SetUp() only returns from that function, so without this check
    // the next line would use a context that may not have been made.
    if (HasFatalFailure()) return;
    context->initGlobalContext();
  }

  PageSource locate(const std::string& path) {
    return js::PageSourceLocator(application->getFileSystem()).locate(FileSystem::APP_STORAGE, path);
  }
  // Enters and runs what path names.
  PageRunner::Outcome run(const std::string& path) {
    // enter() and run() get the same located source, and enter() comes first. The runner lives
    // only for this call, so a test that needs finish() makes its own.
    const PageSource source = locate(path);
    PageRunner runner(*context);
    runner.enter(source);
    return runner.run(source);
  }
};

TEST_F(PageRunnerTest, AScriptThatCannotBeReadIsReportedByNameAndTheLaterOnesStillRunInOrder) {
  // a.js declares the array the others push to, so it has to run first: otherwise order would not
  // exist for c.js and d.js.
  bundleFile("www/a.js", "var order = ['a'];");
  // A ciphered twin without a key: listed, but nothing can be read.
  bundleFile("www/b.js.cdf", "not ciphered with any key");
  // The page's own exception: reported by the context, and the script ran.
  bundleFile("www/c.js", "order.push('c'); throw new Error('c threw');");
  bundleFile("www/d.js", "order.push('d');");
  const PageRunner::Outcome outcome = run("www");
  EXPECT_TRUE(outcome.ran);
  // 'c' is there because the push precedes the throw, and 'd' because neither the unreadable b.js
  // nor that throw stops the scripts after it.
  EXPECT_EQ(text("order.join(',')"), "a,c,d");
  // One failure, not two: the exception thrown inside c.js is not counted here. The entry carries
  // the plain name b.js although the file is b.js.cdf.
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].resource, "b.js");
  const std::string& error = outcome.failures[0].error;
  // rfind() with position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(error.rfind("Native Exception evaluating javascript: ", 0), 0u) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_EQ(outcome.error, error);
}

TEST_F(PageRunnerTest, WhatCannotRunSaysWhyAndRunsNothing) {
  struct Row {
    const char* label;
    const char* path;
    // The start of the error.
    const char* error;
  };
  const Row rows[] = {
      {"a page above the root", "../page.html",
       "Cannot open the html file 'page.html': The given '../page.html' path climbs above its storage root."},
      {"a missing page", "missing.html", "Cannot open the html file 'missing.html': "},
      {"a missing script", "missing.js", "Native Exception evaluating javascript: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const PageRunner::Outcome outcome = run(row.path);
    EXPECT_FALSE(outcome.ran);
    EXPECT_EQ(outcome.error.rfind(row.error, 0), 0u) << outcome.error;
  }
}

TEST_F(PageRunnerTest, TheLoadEventsFollowTheScriptsInTheirOrder) {
  bundleFile("www/index.html",
             "<html><head><script>\n"
             "var log = [];\n"
             "document.addEventListener('readystatechange', function () { log.push(document.readyState); });\n"
             "['DOMContentReady', 'DOMContentLoaded', 'load'].forEach(function (type) {\n"
             "  document.addEventListener(type, function () { log.push('document ' + type); });\n"
             "  window.addEventListener(type, function () { log.push('window ' + type); });\n"
             "});\n"
             "</script><script src=\"deferred.js\" defer=\"defer\"></script>\n"
             "<script>log.push('inline');</script></head>\n"
             "<body onload=\"log.push('body onload')\"><p>text</p></body></html>\n");
  bundleFile("www/deferred.js", "log.push('deferred');");
  PageSource source = locate("www");
  ASSERT_EQ(source.kind, PageSource::HTML_PAGE);
  PageRunner runner(*context);
  runner.enter(source);
  EXPECT_TRUE(runner.run(source).ran);
  // run() has executed the inline scripts only; deferred.js and the load events wait for finish().
  EXPECT_EQ(text("log.join(' | ')"), "inline");
  runner.finish();
  // readyState turns interactive before the deferred script and complete after it. Then the body's
  // onload comes ahead of the three event types, each reaching the document before the window.
  EXPECT_EQ(text("log.join(' | ')"),
            "inline | interactive | deferred | complete | body onload | document DOMContentReady | "
            "window DOMContentReady | document DOMContentLoaded | window DOMContentLoaded | document load | "
            "window load");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
