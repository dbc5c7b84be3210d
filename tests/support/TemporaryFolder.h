// A new folder of a test's own under the temporary root the test runs in
// (TMPDIR, which the test main and run-isolated.sh point into the run's
// root), so that nothing a test writes lands beside another run's files,
// and a folder a crashed or killed test leaves stays inside that root.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace tarvo {
namespace testing {

// Makes "<TMPDIR>/<prefix>-XXXXXX" (/tmp when TMPDIR is unset or empty), the
// X replaced to make the name unique, and answers its path. A folder that
// cannot be made fails the current test fatally, with the reason, so its
// body does not run (also when called from a fixture's constructor), and
// the answer is empty. The caller removes the folder.
inline std::string makeTemporaryFolder(const std::string& prefix) {
  const char* temporary = std::getenv("TMPDIR");
  const std::string pattern =
      std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    const int error = errno;
    [&] { FAIL() << "Could not make the test's temporary folder " << pattern << ": " << std::strerror(error); }();
    return std::string();
  }
  return name.data();
}

}  // namespace testing
}  // namespace tarvo
