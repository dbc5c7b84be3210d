// The URL object's split and the URL check.
#include <gtest/gtest.h>

#include "tarvo/net/URL.h"

namespace tarvo {
namespace net {
namespace {

TEST(URL, SplitsTheText) {
  struct Row {
    const char* text;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
    const char* query;
  };
  const Row rows[] = {
      {"http://h:8080/p?q=1", "http", "h", "8080", "/p", "q=1"},
      {"https://user:pw@example.com/a/b#frag", "https", "example.com", "", "/a/b", ""},
      {"http://[::1]:9000/x", "http", "[::1]", "9000", "/x", ""},
      {"file:///var/x.json", "file", "", "", "/var/x.json", ""},
      {"HTTP://H/", "HTTP", "H", "", "/", ""},
      {"h/index.html?a", ":", "", "", "h/index.html", "a"},   // no scheme
      {"http://h/a b", ":", "", "", "", ""},                  // does not parse
      {"http://h:port/", ":", "", "", "", ""},                // a port that is no number
      {"", ":", "", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    URL url;
    url.setURL(row.text);
    EXPECT_EQ(url.getURL(), row.text);
    EXPECT_EQ(url.getScheme(), row.scheme);
    EXPECT_EQ(url.getHost(), row.host);
    EXPECT_EQ(url.getPort(), row.port);
    EXPECT_EQ(url.getPath(), row.path);
    EXPECT_EQ(url.getQuery(), row.query);
  }
}

// A split by regular expression recursed once per character and overflowed
// the stack on text of this length.
TEST(URL, LongTextIsSplitWithoutOverflowingTheStack) {
  const std::string path(1 << 20, 'a');
  URL url;
  url.setURL("http://h/" + path + "?q");
  EXPECT_EQ(url.getPath().size(), path.size() + 1);
  EXPECT_EQ(url.getQuery(), "q");
}

TEST(URL, SettingAgainForgetsThePreviousParts) {
  URL url;
  url.setURL("http://h:1/p?q");
  url.setURL("relative");
  EXPECT_EQ(url.getScheme(), ":");
  EXPECT_EQ(url.getHost(), "");
  EXPECT_EQ(url.getPort(), "");
  EXPECT_EQ(url.getQuery(), "");
}

TEST(URL, CheckTellsNetworkURLsFromLocalPaths) {
  struct Row {
    const char* text;
    bool valid;
  };
  const Row rows[] = {
      {"http://h/a b", true},                 // a blank counts as %20
      {"file:///var/x.json", true},
      {"https://h/p?a=1&b=2#top", true},
      {"ftp://h/f", true},
      {"HTTP://h", true},                     // schemes in any letter case
      {"Https://h", true},
      {"http://[::1]:8080/", true},           // IPv6 literal
      {"http://h/$*'!", true},                // sub-delimiters
      {"http://h/path?", true},               // trailing question mark
      {"http://h/a|b", true},
      {"http://h/%41", true},
      {"h/index.html", false},                // a local path
      {"/var/x.json", false},
      {"mailto:a@b", false},                  // another scheme
      {"httpx://h", false},
      {"http:/h", false},                     // no "://"
      {"http://", false},                     // nothing after it
      {"http://h/<script>", false},           // outside RFC 3986
      {"http://h/\"q\"", false},
      {"http://h/\xC3\xA9", false},           // raw non-ASCII bytes
      {" http://h", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isValidURL(row.text), row.valid) << row.text;
  }
}

}  // namespace
}  // namespace net
}  // namespace tarvo
