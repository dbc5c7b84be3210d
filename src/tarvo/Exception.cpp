#include "tarvo/Exception.h"

#include <cctype>

namespace tarvo {

Exception::Exception(const std::string& message) : message(message) {}

Exception::~Exception() = default;

std::string Exception::toString() const { return message; }

const char* Exception::what() const noexcept { return message.c_str(); }

std::string Exception::composeMessage(const std::string& typeName, const std::string& reason,
                                      const std::string& function, int line) {
  const std::string::size_type separator = typeName.rfind("::");
  const std::string shortName = separator == std::string::npos ? typeName : typeName.substr(separator + 2);
  return shortName + ": " + reason + " at " + function + ":" + std::to_string(line);
}

namespace {

// The end of a throw site starting at `start` (just after " at "): past the
// ":<line>" that follows the signature's parameter list (and a trailing
// " const"); npos when the text there is no qualified signature.
std::string::size_type throwSiteEnd(const std::string& text, std::string::size_type start) {
  const std::string::size_type open = text.find('(', start);
  if (open == std::string::npos || text.find(". ", start) < open) return std::string::npos;
  // A qualified name: "::" before the parameter list.
  const std::string::size_type scope = text.find("::", start);
  if (scope == std::string::npos || scope > open) return std::string::npos;
  for (std::string::size_type close = text.find(')', open); close != std::string::npos;
       close = text.find(')', close + 1)) {
    std::string::size_type colon = close + 1;
    if (text.compare(colon, 6, " const") == 0) colon += 6;
    if (colon >= text.size() || text[colon] != ':') continue;
    std::string::size_type end = colon + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > colon + 1) return end;
  }
  return std::string::npos;
}

}  // namespace

std::string Exception::forPeople(const std::string& text) {
  std::string result = text;
  std::string::size_type at = result.find(" at ");
  while (at != std::string::npos) {
    const std::string::size_type end = throwSiteEnd(result, at + 4);
    if (end == std::string::npos) {
      at = result.find(" at ", at + 1);
    } else {
      // What followed the site now starts at `at`: looked at again.
      result.erase(at, end - at);
      at = result.find(" at ", at);
    }
  }
  // "<Name>Exception: " where Name is one word starting with a capital.
  const std::string marker = "Exception: ";
  for (std::string::size_type found = result.find(marker); found != std::string::npos;
       found = result.find(marker, found + 1)) {
    std::string::size_type start = found;
    while (start > 0 && std::isalnum(static_cast<unsigned char>(result[start - 1]))) --start;
    if (start == found || !std::isupper(static_cast<unsigned char>(result[start])) ||
        (start > 0 && result[start - 1] != ' ' && result[start - 1] != '(' && result[start - 1] != '\'')) {
      continue;
    }
    result.erase(start, found + marker.size() - start);
    found = start;
  }
  return result;
}

std::string Exception::reasonOf(const std::string& message) {
  std::string reason = message;
  // The throw site: " at " and a signature (it has a parameter list) up to
  // ":<line>" at the end.
  const std::string::size_type colon = reason.rfind(':');
  if (colon != std::string::npos && colon + 1 < reason.size() &&
      reason.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    for (std::string::size_type at = reason.rfind(" at ", colon); at != std::string::npos && at > 0;
         at = reason.rfind(" at ", at - 1)) {
      const std::string site = reason.substr(at + 4, colon - at - 4);
      if (site.find('(') != std::string::npos && site.find(')') != std::string::npos) {
        reason.erase(at);
        break;
      }
    }
  }
  // The class name: one word ending in "Exception", then ": ".
  const std::string::size_type separator = reason.find(": ");
  if (separator != std::string::npos && separator >= 9 && reason.compare(separator - 9, 9, "Exception") == 0 &&
      reason.find_first_of(" \t", 0) > separator) {
    reason.erase(0, separator + 2);
  }
  return reason;
}

}  // namespace tarvo
