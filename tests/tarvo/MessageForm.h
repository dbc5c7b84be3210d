// Checks the framework's exception message form without depending on how
// the compiler spells function signatures:
//   <class name> ": " <reason> " at " <signature> ":" <line>
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tarvo {
namespace testing {

inline ::testing::AssertionResult HasMessageForm(const std::string& message, const std::string& className,
                                                 const std::string& reason) {
  const std::string head = className + ": " + reason + " at ";
  if (message.compare(0, head.size(), head) != 0) {
    return ::testing::AssertionFailure() << "message '" << message << "' does not start with '" << head << "'";
  }
  static const std::regex tail(".*\\S.*:[0-9]+$");
  if (!std::regex_match(message.substr(head.size()), tail)) {
    return ::testing::AssertionFailure() << "message '" << message << "' does not end with a signature, ':' and a line";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing
}  // namespace tarvo
