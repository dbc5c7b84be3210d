// What the application's ciphered stores (the preferences file and the
// local storage) share: the password they cipher with and the file system
// they are kept in.
//
// The password is a SecretSetting: the environment variable, read on first
// use, over the built-in default, unless the host sets one; it is never
// logged. `what` names the store in the messages ("The <what> password
// cannot be empty.", "There is no application file system to keep the
// <what> in."). Thread-safe as SecretSetting is; a store keeps one in a
// function-local static so that it is made on first use.
#pragma once

#include <string>

#include "tarvo/io/FileSystem.h"
#include "tarvo/util/SecretSetting.h"

namespace tarvo {
namespace util {

class CipheredStoreSettings {
 public:
  CipheredStoreSettings(const char* passwordVariable, const char* builtInPassword, const char* what)
      : password(passwordVariable, builtInPassword), what(what) {}

  CipheredStoreSettings(const CipheredStoreSettings&) = delete;
  CipheredStoreSettings& operator=(const CipheredStoreSettings&) = delete;

  // IllegalArgumentException for an empty password.
  void setPassword(const std::string& newPassword);
  std::string getPassword() { return password.get(); }

  // The application's file system; IllegalStateException when there is no
  // application or it has none.
  io::SPFileSystem fileSystem() const;

 private:
  SecretSetting password;
  const char* const what;
};

}  // namespace util
}  // namespace tarvo
