#include "tarvo/net/URL.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "tarvo/Log.h"

namespace tarvo {
namespace net {

namespace {

// Characters RFC 3986 allows in a URL: unreserved, reserved and "%".
bool isURLCharacter(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':                                      // unreserved
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':        // gen-delims
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*':       // sub-delims
    case '+': case ',': case ';': case '=':
    case '%':
      return true;
    default:
      return false;
  }
}

bool isSchemeText(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (unsigned char c : text) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool isDigits(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!std::isdigit(c)) return false;
  }
  return true;
}

// Splits an authority into host and port: user information before the last
// "@" goes; an IPv6 literal keeps its brackets; the port is what follows the
// host's last colon. False when the port is not a number.
bool splitAuthority(const std::string& authority, std::string& host, std::string& port) {
  const size_t at = authority.rfind('@');
  const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
  size_t hostEnd;
  if (!hostPort.empty() && hostPort[0] == '[') {
    hostEnd = hostPort.find(']');
    if (hostEnd == std::string::npos) return false;
    ++hostEnd;
  } else {
    hostEnd = hostPort.find(':');
    if (hostEnd == std::string::npos) hostEnd = hostPort.size();
  }
  host = hostPort.substr(0, hostEnd);
  if (hostEnd < hostPort.size()) {
    if (hostPort[hostEnd] != ':') return false;
    const std::string digits = hostPort.substr(hostEnd + 1);
    if (!digits.empty()) {
      if (!isDigits(digits) || digits.size() > 9) return false;
      port = std::to_string(std::stoul(digits));
    }
  }
  return true;
}

class ReadContentsOfURLAsyncHelper : public XMLHttpRequestListener {
 public:
  ReadContentsOfURLAsyncHelper(const RequestCallback& loadEnd, const RequestCallback& progress)
      : loadEnd(loadEnd), progress(progress) {}

  void onLoadStart(const SPXMLHttpRequest&) override {}
  void onProgress(const SPXMLHttpRequest& request) override {
    if (progress) progress(request);
  }
  void onAbort(const SPXMLHttpRequest&) override {}
  void onError(const SPXMLHttpRequest&, const SPError&) override {}
  void onLoad(const SPXMLHttpRequest&) override {}
  void onTimeout(const SPXMLHttpRequest&, const SPError&) override {}
  void onReadyStateChange(const SPXMLHttpRequest&) override {}

  // The request holds the helper as its listener; the delivery in progress
  // holds it too, so it lives through this call and goes with the last of
  // them (or with the request, when the transfer never ends).
  void onLoadEnd(const SPXMLHttpRequest& request) override {
    request->removeAllXMLHttpRequestListeners();
    if (loadEnd) loadEnd(request);
  }

 private:
  const RequestCallback loadEnd;
  const RequestCallback progress;
};

}  // namespace

void URL::setURL(const std::string& text) {
  url = text;
  scheme = ":";
  host.clear();
  path.clear();
  query.clear();
  port.clear();
  for (unsigned char c : text) {
    if (!isURLCharacter(c)) return;  // does not parse
  }
  // RFC 3986, appendix B: scheme ":", "//" authority, path, "?" query,
  // "#" fragment. Split by hand: a regular expression's matcher recurses per
  // character and overflows the stack on long text.
  size_t at = 0;
  const size_t schemeEnd = text.find_first_of(":/?#");
  const bool hasScheme = schemeEnd != std::string::npos && schemeEnd > 0 && text[schemeEnd] == ':';
  if (hasScheme) {
    if (!isSchemeText(text.substr(0, schemeEnd))) return;
    at = schemeEnd + 1;
  }
  const bool hasAuthority = text.compare(at, 2, "//") == 0;
  std::string authority;
  if (hasAuthority) {
    const size_t authorityEnd = std::min(text.find_first_of("/?#", at + 2), text.size());
    authority = text.substr(at + 2, authorityEnd - at - 2);
    at = authorityEnd;
  }
  const size_t pathEnd = std::min(text.find_first_of("?#", at), text.size());
  const std::string parsedPath = text.substr(at, pathEnd - at);
  std::string parsedQuery;
  if (pathEnd < text.size() && text[pathEnd] == '?') {
    const size_t queryEnd = std::min(text.find('#', pathEnd), text.size());
    parsedQuery = text.substr(pathEnd + 1, queryEnd - pathEnd - 1);
  }
  std::string parsedHost;
  std::string parsedPort;
  if (hasAuthority && !splitAuthority(authority, parsedHost, parsedPort)) return;
  if (hasScheme) scheme = text.substr(0, schemeEnd);
  host = parsedHost;
  port = parsedPort;
  path = parsedPath;
  query = parsedQuery;
}

bool isValidURL(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] != ':') ++i;
  if (i == text.size()) return false;
  std::string scheme = text.substr(0, i);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "file") return false;
  if (text.compare(i, 3, "://") != 0) return false;
  const size_t rest = i + 3;
  if (rest == text.size()) return false;
  for (size_t j = rest; j < text.size(); ++j) {
    const unsigned char c = static_cast<unsigned char>(text[j]);
    // A blank stands for %20; "|" was always accepted.
    if (c != ' ' && c != '|' && !isURLCharacter(c)) return false;
  }
  return true;
}

void readContentsOfURLAsync(const SPXMLHttpRequest& request, const RequestCallback& loadEnd,
                            const RequestCallback& progress) {
  request->addXMLHttpRequestListener(std::make_shared<ReadContentsOfURLAsyncHelper>(loadEnd, progress));
  request->send(SPData());
}

}  // namespace net
}  // namespace tarvo
