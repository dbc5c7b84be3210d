// The exception family of the framework.
//
// Every failure is a tarvo::Exception: both a framework object and a standard
// exception, so callers catch it as either. Nearly every throw site composes
// its message in one form through VREK_THROW:
//   <class name without namespace> ": " <reason> " at " <signature> ":" <line>
// Sites whose message is the bare reason construct the exception directly.
#pragma once

#include <exception>
#include <string>

#include "tarvo/Object.h"

namespace tarvo {

class Exception : public Object, public std::exception {
 public:
  explicit Exception(const std::string& message);
  ~Exception() override;

  // The complete message, as given to the constructor.
  std::string toString() const override;
  const char* what() const noexcept override;

  // Composes the message form above. typeName may be namespace-qualified;
  // only its last component is written.
  static std::string composeMessage(const std::string& typeName, const std::string& reason,
                                    const std::string& function, int line);
  // The reason alone of a message in that form, for people rather than
  // developers: without the leading class name and the trailing throw site.
  // A message not in that form comes back as it is.
  static std::string reasonOf(const std::string& message);
  // A text for people that may hold such messages anywhere within it (a
  // reason that quotes the exception it caught): every throw site (" at " a
  // qualified signature with its parameter list, then ":<line>") and every
  // class name word ending in "Exception" before ": " left out. Other text
  // stays as it is.
  static std::string forPeople(const std::string& text);

 private:
  const std::string message;
};

#define VREK_DECLARE_EXCEPTION(Name)                                 \
  class Name : public ::tarvo::Exception {                            \
   public:                                                            \
    explicit Name(const std::string& message) : Exception(message) {} \
  }

VREK_DECLARE_EXCEPTION(IllegalArgumentException);
VREK_DECLARE_EXCEPTION(IllegalStateException);
VREK_DECLARE_EXCEPTION(NullPointerException);
VREK_DECLARE_EXCEPTION(NumberFormatException);
VREK_DECLARE_EXCEPTION(ClassNotFoundException);
VREK_DECLARE_EXCEPTION(InvalidDictionaryKeyException);

namespace util {
VREK_DECLARE_EXCEPTION(ResourceManagerException);
VREK_DECLARE_EXCEPTION(CronException);
}  // namespace util

}  // namespace tarvo

// The message of ExceptionType thrown here with the given reason (a string
// expression), in the system's form, naming the enclosing function and line.
#define VREK_EXCEPTION_MESSAGE(ExceptionType, reason) \
  ::tarvo::Exception::composeMessage(#ExceptionType, (reason), __PRETTY_FUNCTION__, __LINE__)

// Throws ExceptionType by value with the composed message.
#define VREK_THROW(ExceptionType, reason) throw ExceptionType(VREK_EXCEPTION_MESSAGE(ExceptionType, reason))
