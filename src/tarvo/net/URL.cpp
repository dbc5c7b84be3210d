#include "tarvo/net/URL.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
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

// ASCII only: the character classes of URLs do not follow the locale.
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
int hexValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  return asciiLower(c) - 'a' + 10;
}

// The character at index, NUL past the end.
char charAt(const std::string& text, size_t index) { return index < text.size() ? text[index] : '\0'; }

bool startsWithIgnoringCase(const std::string& text, size_t at, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (at + i >= text.size() || asciiLower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// A drive letter ("c:" or "c|", then a slash, a backslash or the end): a
// Windows path, which a file URL of this system never names.
bool startsWithDriveLetter(const std::string& text, size_t at) {
  const char after = charAt(text, at + 2);
  return isAsciiAlpha(charAt(text, at)) && (charAt(text, at + 1) == ':' || charAt(text, at + 1) == '|') &&
         (after == '/' || after == '\\' || after == '\0');
}

// RFC 3986, section 5.2.4: "." and ".." segments removed from a path.
std::string removeDotSegments(const std::string& input) {
  std::string output;
  output.reserve(input.size());
  const size_t size = input.size();
  // The last segment of the output goes, with the slash before it.
  auto dropLastSegment = [&output] {
    const size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  size_t at = 0;
  while (at < size) {
    if (input.compare(at, 3, "../") == 0) {
      at += 3;
    } else if (input.compare(at, 2, "./") == 0) {
      at += 2;
    } else if (input.compare(at, 3, "/./") == 0) {
      at += 2;  // "/./" becomes the "/" it ends with
    } else if (at + 2 == size && input.compare(at, 2, "/.") == 0) {
      output += '/';
      break;
    } else if (input.compare(at, 4, "/../") == 0) {
      at += 3;
      dropLastSegment();
    } else if (at + 3 == size && input.compare(at, 3, "/..") == 0) {
      dropLastSegment();
      output += '/';
      break;
    } else if (input.compare(at, std::string::npos, ".") == 0 || input.compare(at, std::string::npos, "..") == 0) {
      break;
    } else {
      size_t end = input.find('/', input[at] == '/' ? at + 1 : at);
      if (end == std::string::npos) end = size;
      output.append(input, at, end - at);
      at = end;
    }
  }
  return output;
}

// A host of one to four numbers (decimal, octal with a leading 0,
// hexadecimal with 0x) separated by dots, written as four decimal numbers;
// false for any other host, and for numbers too large for their place.
bool normalizeIPv4(const std::string& host, std::string& normalized) {
  uint64_t parts[4] = {0, 0, 0, 0};
  size_t count = 0;
  size_t at = 0;
  while (true) {
    if (!isAsciiDigit(charAt(host, at))) return false;
    uint64_t value = 0;
    if (host[at] == '0' && asciiLower(charAt(host, at + 1)) == 'x') {
      at += 2;
      // "0x" alone is the number 0 followed by an "x".
      if (!isAsciiHexDigit(charAt(host, at))) return false;
      while (isAsciiHexDigit(charAt(host, at))) {
        value = value * 16 + static_cast<uint64_t>(hexValue(host[at++]));
        if (value > 0xFFFFFFFFu) return false;
      }
    } else if (host[at] == '0') {
      while (charAt(host, at) >= '0' && charAt(host, at) <= '7') {
        value = value * 8 + static_cast<uint64_t>(host[at++] - '0');
        if (value > 0xFFFFFFFFu) return false;
      }
    } else {
      while (isAsciiDigit(charAt(host, at))) {
        value = value * 10 + static_cast<uint64_t>(host[at++] - '0');
        if (value > 0xFFFFFFFFu) return false;
      }
    }
    parts[count] = value;
    if (at == host.size()) break;
    if (host[at] != '.' || count == 3) return false;
    ++count;
    ++at;
  }
  uint64_t address = 0;
  switch (count) {
    case 0:
      address = parts[0];
      break;
    case 1:
      if (parts[0] > 0xFF || parts[1] > 0xFFFFFF) return false;
      address = (parts[0] << 24) | parts[1];
      break;
    case 2:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF) return false;
      address = (parts[0] << 24) | (parts[1] << 16) | parts[2];
      break;
    default:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFF || parts[3] > 0xFF) return false;
      address = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
      break;
  }
  normalized = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
               std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
  return true;
}

// An IPv6 literal in its brackets: hexadecimal digits, colons and dots,
// then perhaps a zone ("%25" or "%" and at most 15 characters), which is
// dropped. The address must be one inet_pton takes; it is written in its
// shortest form when that is shorter.
bool normalizeIPv6(const std::string& literal, std::string& normalized) {
  if (literal.size() < 4 || literal.front() != '[' || literal.back() != ']') return false;
  const std::string inside = literal.substr(1, literal.size() - 2);
  const size_t addressEnd = inside.find_first_not_of("0123456789abcdefABCDEF:.");
  std::string address = inside.substr(0, addressEnd);
  if (addressEnd != std::string::npos) {
    if (inside[addressEnd] != '%') return false;
    size_t zone = addressEnd + 1;
    if (inside.compare(zone, 2, "25") == 0 && zone + 2 < inside.size()) zone += 2;
    const size_t zoneLength = inside.size() - zone;
    if (zoneLength == 0 || zoneLength > 15) return false;
  }
  unsigned char binary[16];
  if (inet_pton(AF_INET6, address.c_str(), binary) != 1) return false;
  char shortest[INET6_ADDRSTRLEN];
  if (inet_ntop(AF_INET6, binary, shortest, sizeof(shortest)) != nullptr && std::strlen(shortest) < address.size()) {
    address = shortest;
  }
  normalized = "[" + address + "]";
  return true;
}

// Percent-escapes in a host name decoded ("%" without two hexadecimal
// digits stays as it is); false for one that gives a control character.
bool decodeHostEscapes(std::string& host) {
  if (host.find('%') == std::string::npos) return true;
  std::string decoded;
  decoded.reserve(host.size());
  for (size_t i = 0; i < host.size(); ++i) {
    if (host[i] != '%') {
      decoded += host[i];
      continue;
    }
    if (!isAsciiHexDigit(charAt(host, i + 1)) || !isAsciiHexDigit(charAt(host, i + 2))) {
      decoded += host[i];
      continue;
    }
    const char c = static_cast<char>(hexValue(host[i + 1]) * 16 + hexValue(host[i + 2]));
    if (static_cast<unsigned char>(c) < 0x20) return false;
    decoded += c;
    i += 2;
  }
  host = decoded;
  return true;
}

// A host name holds none of these (nor a blank or a line break).
bool isHostName(const std::string& host) {
  return !host.empty() && host.find_first_of(" \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()") == std::string::npos;
}

// The host and port of an authority, its user information dropped.
bool splitHostAndPort(const std::string& authority, std::string& host, std::string& port) {
  const size_t at = authority.find('@');
  std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
  size_t colon;
  if (!hostPort.empty() && hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string::npos) return false;
    colon = close + 1;
    if (colon == hostPort.size()) {
      colon = std::string::npos;
    } else if (hostPort[colon] != ':') {
      return false;
    }
  } else {
    colon = hostPort.find(':');
  }
  port.clear();
  if (colon != std::string::npos) {
    const std::string digits = hostPort.substr(colon + 1);
    hostPort.erase(colon);
    // "host:" takes the scheme's port.
    if (!digits.empty()) {
      if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
      const size_t significant = std::min(digits.find_first_not_of('0'), digits.size());
      if (digits.size() - significant > 5) return false;
      const unsigned long number = std::stoul("0" + digits.substr(significant));
      if (number > 65535) return false;
      port = std::to_string(number);
    }
  }
  if (hostPort.empty()) return false;
  if (normalizeIPv4(hostPort, host)) return true;
  if (hostPort[0] == '[') return normalizeIPv6(hostPort, host);
  // Escapes are decoded after the literals are told: "%5B::1%5D" is no
  // IPv6 literal, and a bracket is no character of a host name.
  if (!decodeHostEscapes(hostPort) || !isHostName(hostPort)) return false;
  host = hostPort;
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

bool URLParts::parse(const std::string& text) {
  if (split(text)) return true;
  scheme.clear();
  host.clear();
  port.clear();
  path.clear();
  query.clear();
  fragment.clear();
  return false;
}

bool URLParts::split(const std::string& text) {
  if (text.size() > MAX_LENGTH) return false;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  // The scheme: letters, digits, "+", "-" and "." (a leading digit or sign
  // taken too, as it always was).
  size_t schemeEnd = 0;
  while (schemeEnd < MAX_SCHEME_LENGTH) {
    const char c = charAt(text, schemeEnd);
    if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') break;
    ++schemeEnd;
  }
  if (schemeEnd == 0 || charAt(text, schemeEnd) != ':') return false;
  scheme = text.substr(0, schemeEnd);
  for (char& c : scheme) c = asciiLower(c);

  size_t pathStart;
  host.clear();
  port.clear();
  if (scheme == "file") {
    // "file:" and at least two characters.
    if (text.size() <= 6) return false;
    pathStart = schemeEnd + 1;
    if (text.compare(pathStart, 2, "//") == 0) {
      pathStart += 2;
      // A host, unless the path or a drive letter follows at once: only
      // this machine's.
      if (charAt(text, pathStart) != '/' && !startsWithDriveLetter(text, pathStart)) {
        if (!startsWithIgnoringCase(text, pathStart, "localhost/") &&
            !startsWithIgnoringCase(text, pathStart, "127.0.0.1/")) {
          return false;
        }
        pathStart += 9;
      }
    }
    if ((charAt(text, pathStart) == '/' && startsWithDriveLetter(text, pathStart + 1)) ||
        startsWithDriveLetter(text, pathStart)) {
      return false;
    }
  } else {
    size_t slashes = 0;
    size_t at = schemeEnd + 1;
    while (slashes < 4 && charAt(text, at) == '/') {
      ++slashes;
      ++at;
    }
    if (slashes < 1 || slashes > 3) return false;
    const size_t authorityEnd = std::min(text.find_first_of("/?#", at), text.size());
    if (authorityEnd == at) return false;
    if (!splitHostAndPort(text.substr(at, authorityEnd - at), host, port)) return false;
    pathStart = authorityEnd;
  }

  const size_t hash = text.find('#', pathStart);
  const size_t pathAndQueryEnd = hash == std::string::npos ? text.size() : hash;
  fragment = hash == std::string::npos ? std::string() : text.substr(hash + 1);
  const size_t question = text.find('?', pathStart);
  size_t pathEnd = pathAndQueryEnd;
  query.clear();
  if (question < pathAndQueryEnd) {
    pathEnd = question;
    query = text.substr(question + 1, pathAndQueryEnd - question - 1);
  }
  // A path of one character (a slash, or the rare "file:x?q") reads as "/".
  path = pathEnd - pathStart <= 1 ? std::string("/") : removeDotSegments(text.substr(pathStart, pathEnd - pathStart));
  return true;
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
