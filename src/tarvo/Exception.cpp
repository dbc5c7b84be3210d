#include "tarvo/Exception.h"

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
