// The URL object's split, the split of the parts pages read, and the URL
// check.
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

// The parts pages read from anchors and their location. Every row is what
// the libcurl URL API (7.88) answered for the same text before this split
// replaced it; null parts: the text does not split.
TEST(URLParts, SplitsAsPagesHaveAlwaysReadTheirURLs) {
  struct Row {
    const char* text;
    const char* parts;  // scheme|host|port|path|query|fragment
  };
  const Row rows[] = {
      // What anchors and the location of remote pages show.
      {"http://example.com:8080/dir/page.html?a=1&b=2#top", "http|example.com|8080|/dir/page.html|a=1&b=2|top"},
      {"https://example.com", "https|example.com||/||"},
      {"https://h.example/game/", "https|h.example||/game/||"},
      {"HTTP://Example.COM/P?Q#F", "http|Example.COM||/P|Q|F"},  // the scheme alone in lower case
      {"x-y+z.w://h/", "x-y+z.w|h||/||"},
      {"http://h?q", "http|h||/|q|"},
      {"http://h#f", "http|h||/||f"},
      {"http://h/?#", "http|h||/||"},
      {"http:/h/p", "http|h||/p||"},  // one to three slashes
      {"http:///h/p", "http|h||/p||"},
      {"http:////h/p", nullptr},
      {"http:h/p", nullptr},
      // User information goes; the port is a number up to 65535.
      {"http://user:pass@host:8080/p", "http|host|8080|/p||"},
      {"http://@host/", "http|host||/||"},
      {"http://a@b@c/", nullptr},
      {"http://user@/p", nullptr},
      {"http://h:/", "http|h||/||"},
      {"http://h:0080/", "http|h|80|/||"},
      {"http://h:65535/", "http|h|65535|/||"},
      {"http://h:65536/", nullptr},
      {"http://h:8a/", nullptr},
      {"http://h:-1/", nullptr},
      {"http://", nullptr},
      // Hosts: IPv6 literals shortened and without their zone, numbers as
      // four decimals, escapes decoded.
      {"ftp://[::1]:21/file?x", "ftp|[::1]|21|/file|x|"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http|[::1]|8080|/||"},
      {"http://[fe80::1%25eth0]/", "http|[fe80::1]||/||"},
      {"http://[::FFFF:1.2.3.4]/", "http|[::FFFF:1.2.3.4]||/||"},
      {"http://[1::2::3]/", nullptr},
      {"http://[::1/", nullptr},
      {"http://[::1]x/", nullptr},
      {"http://127.1/", "http|127.0.0.1||/||"},
      {"http://0x7f.0.0.1/", "http|127.0.0.1||/||"},
      {"http://2130706433/", "http|127.0.0.1||/||"},
      {"http://256.1.1.1/", "http|256.1.1.1||/||"},
      {"http://%41.example/", "http|A.example||/||"},
      {"http://a%2fb/", nullptr},
      {"http://ex_ample.com/", "http|ex_ample.com||/||"},
      // Paths: escapes kept, dot segments removed.
      {"http://h/a%20b?x=%41#%42", "http|h||/a%20b|x=%41|%42"},
      {"http://h/a/./b/../c", "http|h||/a/c||"},
      {"http://h/..", "http|h||/||"},
      {"http://h/a/%2e%2e/b", "http|h||/a/%2e%2e/b||"},
      {"http://h/\xC3\xA9", "http|h||/\xC3\xA9||"},
      // Files: no host but this machine's, no drive letter.
      {"file:///var/x.json", "file|||/var/x.json||"},
      {"file://localhost/var/x.json", "file|||/var/x.json||"},
      {"file://LocalHost/x", "file|||/x||"},
      {"file://127.0.0.1/x", "file|||/x||"},
      {"file:/var/x", "file|||/var/x||"},
      {"file:///", "file|||/||"},
      {"file://other/x", nullptr},
      {"file:x", nullptr},
      {"file:///c:/x", nullptr},
      {"file://", nullptr},
      // No authority, no scheme, blanks and control characters.
      {"data:text/plain,hi", nullptr},
      {"about:blank", nullptr},
      {"mailto:player@example.org", nullptr},
      {"javascript:void(0)", nullptr},
      {"level2.html", nullptr},
      {"//h/p", nullptr},
      {"/abs/path", nullptr},
      {"?q", nullptr},
      {"#f", nullptr},
      {"", nullptr},
      {"http://a b/", nullptr},
      {"http://h/a b", nullptr},
      {"http://h/a\tb", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    URLParts parts;
    const bool split = parts.parse(row.text);
    const std::string joined = parts.getScheme() + "|" + parts.getHost() + "|" + parts.getPort() + "|" +
                               parts.getPath() + "|" + parts.getQuery() + "|" + parts.getFragment();
    EXPECT_EQ(split, row.parts != nullptr);
    EXPECT_EQ(joined, row.parts != nullptr ? row.parts : "|||||");
  }
}

// A second split forgets the first; text with a NUL does not split (a
// control character, which libcurl never saw: the text ended there for it);
// text and scheme are bounded as they always were.
TEST(URLParts, ReparsingAndBounds) {
  URLParts parts;
  ASSERT_TRUE(parts.parse("http://h:1/p?q#f"));
  EXPECT_FALSE(parts.parse("level2.html"));
  EXPECT_EQ(parts.getScheme() + parts.getHost() + parts.getPort() + parts.getPath() + parts.getQuery() +
                parts.getFragment(),
            "");
  EXPECT_FALSE(parts.parse(std::string("http://h/\0x", 10)));
  const std::string longPath(URLParts::MAX_LENGTH - std::string("http://h/").size(), 'a');
  EXPECT_TRUE(parts.parse("http://h/" + longPath));
  EXPECT_EQ(parts.getPath().size(), longPath.size() + 1);
  EXPECT_FALSE(parts.parse("http://h/" + longPath + "a"));
  EXPECT_TRUE(parts.parse(std::string(URLParts::MAX_SCHEME_LENGTH, 's') + "://h/"));
  EXPECT_FALSE(parts.parse(std::string(URLParts::MAX_SCHEME_LENGTH + 1, 's') + "://h/"));
}

}  // namespace
}  // namespace net
}  // namespace tarvo
