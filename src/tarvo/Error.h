// An error report handed to completion callbacks: a code (0 unless set) and
// a message.
#pragma once

#include <cstdint>
#include <string>

#include "tarvo/Object.h"

namespace tarvo {

class Error;
typedef std::shared_ptr<Error> SPError;

class Error : public Object {
 public:
  Error() = default;
  explicit Error(const std::string& message, int32_t code = 0) : code(code), message(message) {}

  static SPError New(const std::string& message, int32_t code = 0) { return std::make_shared<Error>(message, code); }

  int32_t getCode() const { return code; }
  void setCode(int32_t value) { code = value; }
  const std::string& getMessage() const { return message; }
  void setMessage(const std::string& value) { message = value; }

 private:
  int32_t code = 0;
  std::string message;
};

}  // namespace tarvo
