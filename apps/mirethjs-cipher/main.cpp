// Ciphers and deciphers the system's ciphered files (.cf, .cdf): the
// framework configuration, the resource configuration, page resources.
//
//   mirethjs-cipher cipher|decipher <input> <output>
//
// The password is read from the environment variable named by
// MIRETHJS_CIPHER_PASSWORD_VARIABLE when that is set (a password on the
// command line would show in the process list); otherwise the cipher's
// default password is used.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/util/Cipher.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: mirethjs-cipher cipher|decipher <input> <output>\n"
          "  The password comes from the environment variable named by\n"
          "  MIRETHJS_CIPHER_PASSWORD_VARIABLE, else the default password.\n");
  return 2;
}

bool readFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool writeFile(const char* path, const tarvo::SPData& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(data->getData()), data->getSize());
  return static_cast<bool>(out.flush());
}

// The tool's diagnostics: warnings and errors, to standard error. Set
// before the libraries' static initialisers, which already log at debug
// level (class registration) and would otherwise write to standard output
// at every build that runs the tool: an executable's pre-initialisation
// functions run before those of the libraries it loads.
void setUpLog(int, char**, char**) {
  tarvo::Log::setOutput(stderr, "mirethjs-cipher");
  tarvo::Log::holdLevel(VREK_LOG_LEVEL_WARNING);
}

__attribute__((section(".preinit_array"), used)) void (*const setUpFirst)(int, char**, char**) = &setUpLog;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const bool ciphering = strcmp(argv[1], "cipher") == 0;
  if (!ciphering && strcmp(argv[1], "decipher") != 0) return usage();

  std::string password;
  if (const char* variable = getenv("MIRETHJS_CIPHER_PASSWORD_VARIABLE")) {
    const char* value = getenv(variable);
    if (value == nullptr || *value == '\0') {
      fprintf(stderr, "mirethjs-cipher: the variable %s holds no password\n", variable);
      return 2;
    }
    password = value;
  }

  std::string input;
  if (!readFile(argv[2], input)) {
    fprintf(stderr, "mirethjs-cipher: cannot read %s\n", argv[2]);
    return 1;
  }
  try {
    const tarvo::SPData data = std::make_shared<tarvo::Data>(input);
    const tarvo::SPData result =
        ciphering ? tarvo::util::Cipher::cipher(data, password) : tarvo::util::Cipher::decipher(data, password);
    if (!writeFile(argv[3], result)) {
      fprintf(stderr, "mirethjs-cipher: cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs-cipher: %s\n", e.what());
    return 1;
  }
  return 0;
}
