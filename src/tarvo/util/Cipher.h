// The codec of every ciphered file of the system.
//
// A ciphered file is exactly the output of cipher: AES-128 in ECB mode with
// PKCS#7 padding, no initialisation vector, no header and no stored length;
// so the output is 1 to 16 bytes longer than the input and a multiple of 16.
// The key is 16 bytes: the password's first 16 bytes, taken as they stand,
// followed by zero bytes when the password is shorter (bytes after the
// sixteenth have no effect).
//
// An empty password means the default password, which every producer and
// reader of default-ciphered data (the framework configuration above all)
// must share. It is "MirethJS#1" unless the environment variable
// MIRETHJS_DEFAULT_PASSWORD (read once, when the default is first needed;
// ignored when empty) gives another, or the host sets one with
// setDefaultPassword. Passwords are never logged.
//
// Thread safety: cipher and decipher keep no state and may run on any thread
// at the same time; the default password is guarded by a lock.
#pragma once

#include <string>

#include "tarvo/Data.h"

namespace tarvo {
namespace util {

class Cipher {
 public:
  // The ciphered bytes of data, in a new buffer; data is not changed.
  // NullPointerException for null data; IllegalArgumentException "Could not
  // cipher the given data using the given password." when the cipher fails
  // or the result would not fit a Data.
  static SPData cipher(const SPData& data, const std::string& password);

  // The plain bytes of data, in a new buffer; data is not changed.
  // NullPointerException for null data; IllegalArgumentException "Could not
  // decipher the given data using the given password." when data is not a
  // whole, non-zero number of 16-byte blocks or its padding is not valid
  // PKCS#7 (almost always the sign of a wrong password). A wrong password
  // whose output happens to pass the padding check gives unreadable bytes.
  static SPData decipher(const SPData& data, const std::string& password);

  // Replaces the default password for every later operation.
  // IllegalArgumentException for an empty password.
  static void setDefaultPassword(const std::string& password);
  static std::string getDefaultPassword();
};

}  // namespace util
}  // namespace tarvo
