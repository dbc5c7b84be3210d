// Shared URL pieces: the split of URL text into its parts (URL, as the
// event-stream and WebSocket connections and local storage read it; URLParts,
// as pages read their anchors and location), the check that tells a network
// URL from a local path, and sending an opened request with a callback for
// its end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "tarvo/Object.h"
#include "tarvo/net/XMLHttpRequest.h"

namespace tarvo {
namespace net {

class URL;
typedef std::shared_ptr<URL> SPURL;

// A URL split into its parts (RFC 3986, appendix B). Text that has no scheme
// reports the scheme ":"; the other parts are empty when absent.
class URL : public Object {
 public:
  URL() = default;

  // Stores the text unchanged and splits it.
  void setURL(const std::string& text);

  const std::string& getURL() const { return url; }
  // Without its colon; ":" when the text has none.
  const std::string& getScheme() const { return scheme; }
  // Without user information and port; an IPv6 literal keeps its brackets.
  const std::string& getHost() const { return host; }
  const std::string& getPath() const { return path; }
  // Without the question mark.
  const std::string& getQuery() const { return query; }
  // Decimal text; empty when the URL gives none.
  const std::string& getPort() const { return port; }

 private:
  std::string url;
  std::string scheme = ":";
  std::string host;
  std::string path;
  std::string query;
  std::string port;
};

// An absolute URL split into the parts that a page reads from its anchors
// and its location, and the check of an address handed to the desktop.
//
// Only an absolute, hierarchical URL splits: a scheme of at most 40
// characters, then one to three slashes and an authority with a host, or
// for the file scheme a path (its host empty, "localhost" or 127.0.0.1). Text
// with a blank or a control character, a relative reference, an address
// without an authority (data:, about:, mailto:), a port that is not a number
// up to 65535 and a host with characters no host name holds do not split.
class URLParts {
 public:
  URLParts() = default;

  // Splits text; false, with every part empty, when it does not split.
  bool parse(const std::string& text);

  // Lower case, without its colon.
  const std::string& getScheme() const { return scheme; }
  // Without user information and port. A host of numbers is written as
  // four decimal numbers (127.1 and 0x7f.0.0.1 as 127.0.0.1); an IPv6
  // literal keeps its brackets, loses its zone and is shortened where a
  // shorter form exists. The file scheme has none.
  const std::string& getHost() const { return host; }
  // Decimal text without leading zeros; empty when the URL gives none.
  const std::string& getPort() const { return port; }
  // Without "." and ".." segments; "/" when the URL has no path.
  const std::string& getPath() const { return path; }
  // Without the question mark; empty for none and for "?" alone.
  const std::string& getQuery() const { return query; }
  // Without the number sign; empty for none and for "#" alone.
  const std::string& getFragment() const { return fragment; }

  // The longest text that splits.
  static constexpr size_t MAX_LENGTH = 8000000;
  static constexpr size_t MAX_SCHEME_LENGTH = 40;

 private:
  bool split(const std::string& text);

  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
  std::string query;
  std::string fragment;
};

// Whether text is a URL that the HTTP request sends over the network (or
// reads as a file URL), rather than a local path: an http, https, ftp or file
// scheme in any letter case, "://", then at least one character that RFC 3986
// allows in a URL (a blank counts as %20; "|" is accepted too). Anything else
// is taken for a local path.
bool isValidURL(const std::string& text);

typedef std::function<void(const SPXMLHttpRequest&)> RequestCallback;

// Sends the opened request with no body. progress (may be empty) is called
// for every chunk; at onLoadEnd every listener of the request is removed,
// then loadEnd (may be empty) is called. Callers read the outcome from the
// request (getResponseError, getResponseData). Main thread only.
void readContentsOfURLAsync(const SPXMLHttpRequest& request, const RequestCallback& loadEnd,
                            const RequestCallback& progress);

}  // namespace net
}  // namespace tarvo
