// Opening and sharing through the opener the platform layer hands over, and
// resolving relative URLs.
#include "tarvo/net/WebUtils.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <string>

#include "tarvo/Exception.h"

namespace tarvo {
namespace util {

namespace {

// Process-wide registry: the platform layer installs its opener when it
// loads; any thread.
std::atomic<WebUtils::Opener> platformOpener{nullptr};

// The pointer is loaded once into a local, so the value tested for null is the value returned,
// even when setOpener runs on another thread in between.
WebUtils::Opener opener() {
  const WebUtils::Opener open = platformOpener.load();
  if (open == nullptr) VREK_THROW(IllegalStateException, "No platform layer is loaded to open addresses");
  return open;
}

}  // namespace

namespace {

// The parts of a URL reference (RFC 3986, appendix B).
struct Reference {
  std::string scheme;
  std::string authority;
  std::string path;
  std::string query;
  std::string fragment;
  // The flags tell an absent part from an empty one: "a?" gives hasQuery with an empty query, and
  // recompose then keeps the "?", while "a" gets none.
  bool hasScheme = false;
  bool hasAuthority = false;
  bool hasQuery = false;
  bool hasFragment = false;
};

// False for text with blanks or control characters, which no URL holds.
bool splitReference(const std::string& text, Reference& out) {
  // Bytes are read as unsigned, so those from 0x80 up pass this test instead of counting as
  // negative and being refused.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  const size_t size = text.size();
  size_t at = 0;
  // A colon ends a scheme only when it comes before any "/", "?" or "#": in "a/b:c" the slash is
  // found first, so the whole text is a path.
  const size_t colon = text.find_first_of(":/?#");
  if (colon != std::string::npos && colon > 0 && text[colon] == ':' &&
      std::isalpha(static_cast<unsigned char>(text[0]))) {
    bool schemeCharacters = true;
    for (size_t i = 1; i < colon; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      schemeCharacters = schemeCharacters && (std::isalnum(c) || c == '+' || c == '-' || c == '.');
    }
    // When a character does not fit, as in "a_b:c", at stays 0 and the text up to and including
    // the colon is parsed as part of the path.
    if (schemeCharacters) {
      out.hasScheme = true;
      out.scheme = text.substr(0, colon);
      at = colon + 1;
    }
  }
  if (text.compare(at, 2, "//") == 0) {
    // find_first_of gives npos when nothing follows the authority; min turns that into the text's
    // end, so the lengths computed from end stay right.
    const size_t end = std::min(text.find_first_of("/?#", at + 2), size);
    out.hasAuthority = true;
    out.authority = text.substr(at + 2, end - at - 2);
    at = end;
  }
  size_t end = std::min(text.find_first_of("?#", at), size);
  out.path = text.substr(at, end - at);
  at = end;
  if (at < size && text[at] == '?') {
    // Only "#" ends the query, so a second "?" stays inside it: "p?a?b#c" has the query "a?b" and
    // the fragment "c".
    end = std::min(text.find('#', at), size);
    out.hasQuery = true;
    out.query = text.substr(at + 1, end - at - 1);
    at = end;
  }
  if (at < size && text[at] == '#') {
    out.hasFragment = true;
    out.fragment = text.substr(at + 1);
  }
  return true;
}

// RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string input) {
  // Each pass shortens input, either dropping a dot segment or moving one segment to output.
  // "/a/b/../c" puts "/a" and "/b" in output, then "/../" takes "/b" back and leaves "/c", giving
  // "/a/c".
  std::string output;
  while (!input.empty()) {
    if (input.compare(0, 3, "../") == 0) {
      input.erase(0, 3);
    } else if (input.compare(0, 2, "./") == 0) {
      input.erase(0, 2);
    } else if (input.compare(0, 3, "/./") == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
      // Only "/.." has three characters here. The slash kept at the front of input makes the
      // result end in a slash: "/a/b/.." becomes "/a/".
      input = input.size() == 3 ? std::string("/") : input.substr(3);
      const size_t last = output.rfind('/');
      // With nothing left in output the erase does nothing, so surplus ".." segments at the root
      // vanish: "/../x" gives "/x".
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // A leading slash belongs to the segment being moved, so the search starts behind it; from 0
      // it would find that same slash, move nothing and loop for ever.
      const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      output += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return output;
}

std::string recompose(const Reference& target) {
  std::string text;
  if (target.hasScheme) text += target.scheme + ":";
  if (target.hasAuthority) text += "//" + target.authority;
  text += target.path;
  if (target.hasQuery) text += "?" + target.query;
  if (target.hasFragment) text += "#" + target.fragment;
  return text;
}

}  // namespace

// RFC 3986, section 5.2.2, over a base with a scheme.
std::string WebUtils::resolveRelativeURL(const std::string& base, const std::string& relative) {
  Reference from;
  Reference reference;
  if (!splitReference(base, from) || !from.hasScheme || !splitReference(relative, reference)) return base + relative;
  Reference target;
  target.hasScheme = true;
  // Set ahead of the branches because every result takes its fragment from the reference; the
  // base's fragment is never carried over.
  target.hasFragment = reference.hasFragment;
  target.fragment = reference.fragment;
  if (reference.hasScheme) {
    target = reference;
    target.path = removeDotSegments(reference.path);
    return recompose(target);
  }
  target.scheme = from.scheme;
  if (reference.hasAuthority) {
    target.hasAuthority = true;
    target.authority = reference.authority;
    target.path = removeDotSegments(reference.path);
    target.hasQuery = reference.hasQuery;
    target.query = reference.query;
    return recompose(target);
  }
  target.hasAuthority = from.hasAuthority;
  target.authority = from.authority;
  if (reference.path.empty()) {
    target.path = from.path;
    target.hasQuery = reference.hasQuery || from.hasQuery;
    target.query = reference.hasQuery ? reference.query : from.query;
    return recompose(target);
  }
  if (reference.path[0] == '/') {
    target.path = removeDotSegments(reference.path);
  } else if (from.hasAuthority && from.path.empty()) {
    target.path = removeDotSegments("/" + reference.path);
  } else {
    // The reference replaces what follows the base path's last slash: "/a/b" with "../c" merges to
    // "/a/../c", which removeDotSegments turns into "/c".
    const size_t slash = from.path.rfind('/');
    target.path = removeDotSegments((slash == std::string::npos ? std::string() : from.path.substr(0, slash + 1)) +
                                    reference.path);
  }
  target.hasQuery = reference.hasQuery;
  target.query = reference.query;
  return recompose(target);
}

std::string WebUtils::addPercentEscapes(const std::string& url) {
  static const char* const hex = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(url.size());
  for (unsigned char c : url) {
    // c must be unsigned: c >= 0x7F then catches the bytes of non-ASCII characters, and c >> 4
    // stays within the 16 digits of hex.
    const bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '{' || c == '}' ||
                        c == '\\' || c == '^' || c == '`' || c == '|';
    if (escape) {
      escaped += '%';
      escaped += hex[c >> 4];
      escaped += hex[c & 0x0F];
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

// Storing null brings back the state before any opener was installed, in which openURL and share
// throw.
void WebUtils::setOpener(Opener open) { platformOpener.store(open); }

void WebUtils::openURL(const std::string& url) { opener()(url); }

void WebUtils::share(const std::string& text) {
  std::string body;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      body += static_cast<char>(c);
    } else {
      // Room for "%", two digits and the terminating zero. Since c is unsigned, %02X never prints
      // more than two digits: a blank becomes "%20".
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      body += escaped;
    }
  }
  opener()("mailto:?body=" + body);
}

}  // namespace util
}  // namespace tarvo
