#include "tarvo/util/Cipher.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/util/SecretSetting.h"

namespace tarvo {
namespace util {

namespace {

const char* const BUILT_IN_DEFAULT_PASSWORD = "MirethJS#1";
const char* const DEFAULT_PASSWORD_VARIABLE = "MIRETHJS_DEFAULT_PASSWORD";

const size_t KEY_SIZE = 16;
const size_t BLOCK_SIZE = 16;
// EVP takes int lengths; larger inputs go through in pieces of this size (a
// multiple of the block size, so pieces never split a block).
const size_t MAXIMUM_PIECE = size_t(1) << 30;

// The default password, created on first use so that static initialisers
// of other libraries may already cipher. Process-wide setting, read from
// the environment once; any thread, locked.
SecretSetting& defaultPassword() {
  static SecretSetting setting(DEFAULT_PASSWORD_VARIABLE, BUILT_IN_DEFAULT_PASSWORD);
  return setting;
}

// The 16-byte key of a password: its first 16 bytes, zero bytes after them.
// An empty password stands for the default password.
struct Key {
  unsigned char bytes[KEY_SIZE];

  explicit Key(const std::string& password) {
    std::memset(bytes, 0, sizeof bytes);
    if (password.empty()) {
      defaultPassword().use([this](const std::string& value) { copy(value); });
    } else {
      copy(password);
    }
  }
  ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

 private:
  void copy(const std::string& password) {
    std::memcpy(bytes, password.data(), password.size() < KEY_SIZE ? password.size() : KEY_SIZE);
  }
};

// An output buffer wiped when it is released, since it may hold plain text.
struct Buffer {
  std::vector<unsigned char> bytes;
  explicit Buffer(size_t size) : bytes(size) {}
  ~Buffer() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

// Runs AES-128-ECB with PKCS#7 padding over data into output (which must hold
// data's size plus one block); the count of bytes written, or false when the
// cipher fails (for deciphering: a partial last block or invalid padding).
bool transform(bool encrypt, const Key& key, const Data& data, Buffer& output, size_t& written) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (context == nullptr) return false;
  bool ok = EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr, key.bytes, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(context, 1) == 1;
  written = 0;
  const unsigned char* input = data.getData();
  size_t remaining = data.getSize();
  while (ok && remaining > 0) {
    const size_t piece = remaining < MAXIMUM_PIECE ? remaining : MAXIMUM_PIECE;
    int count = 0;
    ok = EVP_CipherUpdate(context, output.bytes.data() + written, &count, input, static_cast<int>(piece)) == 1;
    if (ok) {
      written += static_cast<size_t>(count);
      input += piece;
      remaining -= piece;
    }
  }
  if (ok) {
    int count = 0;
    ok = EVP_CipherFinal_ex(context, output.bytes.data() + written, &count) == 1;
    if (ok) written += static_cast<size_t>(count);
  }
  EVP_CIPHER_CTX_free(context);
  // A failure leaves its reasons on this thread's error queue; nothing here
  // reports them, so they must not linger for other users of the library.
  if (!ok) ERR_clear_error();
  return ok;
}

}  // namespace

SPData Cipher::cipher(const SPData& data, const std::string& password) {
  if (!data) VREK_THROW(NullPointerException, "The given data cannot be null.");
  const Key key(password);
  const size_t size = data->getSize();
  size_t written = 0;
  // The result is at most one block longer than the input and must fit a Data.
  if (size > std::numeric_limits<uint32_t>::max() - BLOCK_SIZE) {
    VREK_THROW(IllegalArgumentException, "Could not cipher the given data using the given password.");
  }
  Buffer output(size + BLOCK_SIZE);
  if (!transform(true, key, *data, output, written)) {
    VREK_THROW(IllegalArgumentException, "Could not cipher the given data using the given password.");
  }
  return std::make_shared<Data>(output.bytes.data(), static_cast<uint32_t>(written), true);
}

SPData Cipher::decipher(const SPData& data, const std::string& password) {
  if (!data) VREK_THROW(NullPointerException, "The given data cannot be null.");
  const Key key(password);
  const size_t size = data->getSize();
  size_t written = 0;
  // A ciphered text is a whole, non-zero number of blocks.
  if (size == 0 || size % BLOCK_SIZE != 0) {
    VREK_THROW(IllegalArgumentException, "Could not decipher the given data using the given password.");
  }
  Buffer output(size + BLOCK_SIZE);
  if (!transform(false, key, *data, output, written)) {
    VREK_THROW(IllegalArgumentException, "Could not decipher the given data using the given password.");
  }
  return std::make_shared<Data>(output.bytes.data(), static_cast<uint32_t>(written), true);
}

void Cipher::setDefaultPassword(const std::string& password) {
  if (password.empty()) VREK_THROW(IllegalArgumentException, "The default password cannot be empty.");
  defaultPassword().set(password);
}

std::string Cipher::getDefaultPassword() {
  return defaultPassword().get();
}

}  // namespace util
}  // namespace tarvo
