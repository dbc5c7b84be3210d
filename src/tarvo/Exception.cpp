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

}  // namespace tarvo
