/*
 * Fixes the exact bytes that Cipher produces and the ways in which it refuses input. Known answers
 * in hex pin the format, round trips show that deciphering undoes ciphering, and refused data must
 * give one common message. The default password is shared by the whole process, so the test that
 * changes it restores it through a guard. The environment variable is tested in a second process,
 * started from the same program.
 */
#include "tarvo/util/Cipher.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MessageForm.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace util {
namespace {

// Bad sizes, a wrong password and damaged data all share this text, so the message does not tell a
// caller which of them occurred.
const char* const DECIPHER_FAILURE = "Could not decipher the given data using the given password.";

SPData bytes(const std::string& text) { return Data::New(text); }

// Writes two lowercase digits per byte, high half first, so one 16-byte block takes 32 characters
// of the result.
std::string hex(const SPData& data) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint32_t i = 0; i < data->getSize(); ++i) {
    text += digits[data->getData()[i] >> 4];
    text += digits[data->getData()[i] & 15];
  }
  return text;
}

// Restores the default password that a test replaces.
class DefaultPasswordGuard {
 public:
  DefaultPasswordGuard() : saved(Cipher::getDefaultPassword()) {}
  // Runs however the test body is left, including an early return from a failed ASSERT, so later
  // tests see the earlier default again.
  ~DefaultPasswordGuard() { Cipher::setDefaultPassword(saved); }

 private:
  const std::string saved;
};

TEST(CipherTest, OutputIsTheInputPaddedToWholeBlocksAndDeciphersBack) {
  struct Row {
    const char* label;
    uint32_t size;
    uint32_t cipheredSize;
  } rows[] = {
      {"empty gives one block of padding", 0, 16},
      {"one byte short of a block", 15, 16},
      {"a whole block gains a block of padding", 16, 32},
      {"one byte past a block", 17, 32},
      {"larger input", 1000, 1008},
  };
  // The ciphered size is (size / 16 + 1) * 16 in whole numbers: 15 gives 16, 16 gives 32 and 1000
  // gives 63 * 16 = 1008. Padding is added even to whole blocks, because deciphering reads from
  // the last byte how much to remove.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string plain;
    // Multiplying by 7 and keeping the low 8 bits runs through all 256 byte values, zero included,
    // before it repeats, so the largest row covers each of them.
    for (uint32_t i = 0; i < row.size; ++i) plain += static_cast<char>(i * 7);
    const SPData input = bytes(plain);
    const SPData ciphered = Cipher::cipher(input, "secret");
    EXPECT_EQ(ciphered->getSize(), row.cipheredSize);
    EXPECT_EQ(input->toString(), plain);  // the input is not changed
    EXPECT_EQ(Cipher::decipher(ciphered, "secret")->toString(), plain);
  }
}

// Known answers pin the file format: AES-128-ECB, PKCS#7, the key made of
// the password's bytes padded with zero bytes.
TEST(CipherTest, MatchesKnownAnswers) {
  // The AES-128 example of FIPS-197 as the first block; the second block is
  // the padding block of a whole-block input.
  const std::string key("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
  // The explicit length is needed here and for the key: both begin with a zero byte, at which
  // construction from a plain literal would stop and give an empty string.
  const std::string plain("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  EXPECT_EQ(hex(Cipher::cipher(bytes(plain), key)),
            "69c4e0d86a7b0430d8cdb78070b4c55a954f64f2e4e86e9eee82d20216684899");

  // The built-in default password: its 10 bytes and 6 zero bytes.
  EXPECT_EQ(hex(Cipher::cipher(bytes("hello"), "MirethJS#1")), "32cac28904b6bd32107374d2caa9a02f");
  // The password is passed explicitly here, so the result does not depend on the environment
  // variable or on a default set elsewhere. The empty text is ciphered as one block of sixteen
  // padding bytes, each of value 16.
  EXPECT_EQ(hex(Cipher::cipher(bytes(""), "MirethJS#1")), "8ba2ea65cba69db3976ab6dd2bd6ce7b");
}

TEST(CipherTest, KeyIsTheFirstSixteenBytesOfThePassword) {
  const SPData plain = bytes("some configuration text");
  // Bytes past the sixteenth have no effect.
  const std::string longPassword = "0123456789abcdefXYZW";
  EXPECT_EQ(hex(Cipher::cipher(plain, longPassword)), hex(Cipher::cipher(plain, longPassword.substr(0, 16))));
  EXPECT_EQ(Cipher::decipher(Cipher::cipher(plain, longPassword), "0123456789abcdef")->toString(), plain->toString());
  // A short password is padded with zero bytes.
  EXPECT_EQ(hex(Cipher::cipher(plain, "abc")), hex(Cipher::cipher(plain, std::string("abc") + std::string(13, '\0'))));
  // A difference in the third of three bytes must still reach the key.
  EXPECT_NE(hex(Cipher::cipher(plain, "abc")), hex(Cipher::cipher(plain, "abd")));
}

TEST(CipherTest, IsDeterministicBlockByBlock) {
  const SPData plain = bytes(std::string(16, 'A') + std::string(16, 'A'));
  const std::string first = hex(Cipher::cipher(plain, "p"));
  EXPECT_EQ(first, hex(Cipher::cipher(plain, "p")));
  // 32 hex digits are one block, so this compares the first block with the second. Equal input
  // blocks give equal output wherever they stand.
  EXPECT_EQ(first.substr(0, 32), first.substr(32, 32));  // no chaining
}

TEST(CipherTest, EmptyPasswordMeansTheDefaultPassword) {
  DefaultPasswordGuard guard;
  const SPData plain = bytes("framework configuration");
  const SPData ciphered = Cipher::cipher(plain, "");
  EXPECT_EQ(hex(ciphered), hex(Cipher::cipher(plain, Cipher::getDefaultPassword())));
  EXPECT_EQ(Cipher::decipher(ciphered, "")->toString(), plain->toString());

  Cipher::setDefaultPassword("another one");
  EXPECT_EQ(Cipher::getDefaultPassword(), "another one");
  EXPECT_EQ(hex(Cipher::cipher(plain, "")), hex(Cipher::cipher(plain, "another one")));
  // Changing the default does not touch data that is already ciphered. The empty password now
  // selects another key, so the old data no longer opens with it.
  EXPECT_THROW(Cipher::decipher(ciphered, ""), IllegalArgumentException);

  try {
    Cipher::setDefaultPassword("");
    FAIL() << "an empty default password was accepted";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException", "The default password cannot be empty."));
  }
  // The refused call must leave the earlier default in force.
  EXPECT_EQ(Cipher::getDefaultPassword(), "another one");
}

TEST(CipherTest, DecipherRefusesWhatIsNotCipheredWithThePassword) {
  // The text has 23 bytes and so ciphers to 32. The row with one more byte is then 33 bytes long,
  // no multiple of 16.
  const SPData ciphered = Cipher::cipher(bytes("a secret of some length"), "right password");
  std::string damaged = ciphered->toString();
  // The change hits the second block, which holds the padding. One changed byte garbles the whole
  // deciphered block, so the padding no longer fits.
  damaged[damaged.size() - 1] ^= 0x5A;
  struct Row {
    const char* label;
    std::string data;
    const char* password;
  } rows[] = {
      {"empty", "", "right password"},
      {"not a whole block", std::string(15, 'x'), "right password"},
      {"a block and a byte", ciphered->toString() + "x", "right password"},
      {"wrong password", ciphered->toString(), "wrong password"},
      {"damaged last block", damaged, "right password"},
  };
  // A wrong password shows itself by padding that does not fit after deciphering. Other bytes can
  // form valid padding by chance, so a new text or password in this table has to be tried before
  // it is relied on. With fixed inputs the outcome is the same in every run.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      Cipher::decipher(bytes(row.data), row.password);
      FAIL() << "deciphered";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException", DECIPHER_FAILURE));
    }
  }
}

TEST(CipherTest, NullDataIsRefused) {
  // A null pointer has its own exception type, apart from data of size zero, which cipher accepts
  // and decipher refuses as invalid.
  EXPECT_THROW(Cipher::cipher(SPData(), "p"), NullPointerException);
  EXPECT_THROW(Cipher::decipher(SPData(), "p"), NullPointerException);
}

// The exit status of the child process below when its checks pass.
const int CHILD_PASSED = 42;

// Starts this test again in a new process with MIRETHJS_DEFAULT_PASSWORD set;
// there the default password must be the variable's value.
TEST(CipherTest, DefaultPasswordVariableIsReadByANewProcess) {
  // The child runs this same test body and is told apart by the marker variable. Without this
  // branch each child would start another one.
  if (std::getenv("MIRETHJS_CIPHER_TEST_CHILD") != nullptr) {
    const char* fromEnvironment = std::getenv("MIRETHJS_DEFAULT_PASSWORD");
    ASSERT_NE(fromEnvironment, nullptr);
    EXPECT_EQ(Cipher::getDefaultPassword(), fromEnvironment);
    const SPData plain = bytes("text");
    EXPECT_EQ(hex(Cipher::cipher(plain, "")), hex(Cipher::cipher(plain, fromEnvironment)));
    // Ends the child at once, before the test framework can choose an exit status. A status other
    // than 0 proves that the checks were reached, since a run whose filter matched no test could
    // also end with 0.
    std::_Exit(HasFailure() ? 1 : CHILD_PASSED);
  }

  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // A value inherited from the caller is left out, so that the entry added below is the only one
    // of that name. Calling rfind with position 0 tests whether the entry starts with the prefix.
    if (std::string(*variable).rfind("MIRETHJS_DEFAULT_PASSWORD=", 0) != 0) environment.push_back(*variable);
  }
  environment.push_back("MIRETHJS_DEFAULT_PASSWORD=from the environment");
  environment.push_back("MIRETHJS_CIPHER_TEST_CHILD=1");
  std::vector<char*> envp;
  // The pointers refer into the strings, so they are taken only once the vector is complete; a
  // later push_back could move the strings and leave them dangling.
  for (std::string& variable : environment) envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  // On Linux this link leads to the running program, so the test needs neither its own path nor a
  // certain working directory.
  std::string program = "/proc/self/exe";
  // Limits the child to this one test. The filter must follow any change of the test's name.
  std::string filter = "--gtest_filter=CipherTest.DefaultPasswordVariableIsReadByANewProcess";
  char* argv[] = {&program[0], &filter[0], nullptr};

  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False when a signal ended the child, in which case there is no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), CHILD_PASSED);
}

}  // namespace
}  // namespace util
}  // namespace tarvo
