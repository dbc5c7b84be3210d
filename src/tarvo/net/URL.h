// Shared URL pieces: the parsed URL behind anchor elements, the check that
// tells a network URL from a local path, and sending an opened request with
// a callback for its end.
#pragma once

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
