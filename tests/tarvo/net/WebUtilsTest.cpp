// Resolving relative URLs and percent-escaping, which need no platform.
#include "tarvo/net/WebUtils.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace util {
namespace {

TEST(WebUtils, ResolveRelativeURL) {
  struct Row {
    const char* base;
    const char* relative;
    const char* expected;
  };
  const Row rows[] = {
      {"file:///app/www/index.html", "js/main.js", "file:///app/www/js/main.js"},
      {"http://h/a/b.html", "../c.png", "http://h/c.png"},
      {"http://h/a/b.html", "/root.js", "http://h/root.js"},
      {"http://h/a/b.html", "?q=1", "http://h/a/b.html?q=1"},
      {"http://h/a/b.html", "https://other/x", "https://other/x"},
      {"http://[::1]:8080/a/", "b", "http://[::1]:8080/a/b"},
      {"not a url", "js/main.js", "not a urljs/main.js"},  // a base that is no URL: joined
      {"js/", "main.js", "js/main.js"},                    // a base without a scheme: joined
      {"http://h/a b/", "c", "http://h/a b/c"},              // blanks: joined
      {"http://h", "x", "http://h/x"},                      // an empty base path under an authority
      {"http://h/a/b", "../../../x", "http://h/x"},          // never above the root
      {"http://h/a/b?q#f", "", "http://h/a/b?q"},
      {"http://h/a/b?q", "#g", "http://h/a/b?q#g"},
      {"http://h/a/b", "//other/./p/../q", "http://other/q"},
      {"http://h/a/b", "g;x=1/../y", "http://h/a/y"},
      {"http://h/a/b/c", "./", "http://h/a/b/"},
      {"http://h/a/b/c", "..", "http://h/a/"},
      {"http://h/a/b/c", "mailto:x@y", "mailto:x@y"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WebUtils::resolveRelativeURL(row.base, row.relative), row.expected) << row.base << " + " << row.relative;
  }
}

TEST(WebUtils, AddPercentEscapes) {
  struct Row {
    const char* url;
    const char* expected;
  };
  const Row rows[] = {
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/%41%2", "http://h/%41%2"},  // escapes already present survive
      {"http://h/\"<>{}\\^`|", "http://h/%22%3C%3E%7B%7D%5C%5E%60%7C"},
      {"http://h/caf\xC3\xA9", "http://h/caf%C3%A9"},
      {"http://u:p@h:1/p;x?a=1&b=$*'!(),+#f~", "http://u:p@h:1/p;x?a=1&b=$*'!(),+#f~"},
      {"http://h/\t\n", "http://h/%09%0A"},
  };
  for (const Row& row : rows) EXPECT_EQ(WebUtils::addPercentEscapes(row.url), row.expected) << row.url;
}

}  // namespace
}  // namespace util
}  // namespace tarvo
