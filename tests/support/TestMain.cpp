// The main function of every test program. Each test process gets a private
// temporary root of its own, and TMPDIR and XDG_DATA_HOME point into it, so
// the storages of tests that run side by side (CTest starts every test as a
// process of its own, several at once) never meet: one test cannot remove a
// folder another is creating, or read another's local storage. Tests that
// need a root of their own set these variables again inside it.
//
// The machine's memory pressure is not the test's either: a FIFO in the
// private root stands in for the kernel's trigger (nothing writes to it
// unless a test does), for the test program's applications and for every
// host process it starts.
//
// Skips: see Skips.h (the exit code of a program with skips, and
// MIRETHJS_FAIL_ON_SKIP).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Skips.h"

namespace {

class PrivateTestRoot {
 public:
  PrivateTestRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mirethjs-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return;  // tests then run in the inherited folders
    root = name.data();
    std::error_code error;
    std::filesystem::create_directories(root / "tmp", error);
    std::filesystem::create_directories(root / "data", error);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    const std::filesystem::path pressure = root / "memory-pressure";
    if (mkfifo(pressure.c_str(), 0600) == 0) setenv("MIRETHJS_MEMORY_PRESSURE_SOURCE", pressure.c_str(), 1);
  }
  ~PrivateTestRoot() {
    if (root.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }

 private:
  std::filesystem::path root;
};

// With MIRETHJS_FAIL_ON_SKIP=1, fails each test that skipped for any other
// reason than a machine limit. The failure is added when the test ends,
// before the result printer hears of the end (listeners hear of ends in the
// reverse order of their adding), so the test is reported as failed.
class SkipsFail : public testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const testing::TestSuite&) override { suiteMachineLimit = false; }
  void OnTestStart(const testing::TestInfo&) override {
    inTest = true;
    machineLimit = suiteMachineLimit;
    reason.clear();
  }
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.skipped()) return;
    const std::string message = result.message() != nullptr ? result.message() : "";
    const bool limit = message.find(tarvo::testing::MACHINE_LIMIT_SKIP) != std::string::npos;
    // A skip in the suite's set-up comes before any test starts and skips
    // every test of the suite. (GoogleTest holds its lock while it reports
    // a result: nothing here may ask it anything.)
    if (!inTest) {
      suiteMachineLimit = suiteMachineLimit || limit;
    } else {
      machineLimit = machineLimit || limit;
    }
    if (!message.empty()) reason = message;
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    inTest = false;
    if (!test.result()->Skipped() || machineLimit) return;
    ADD_FAILURE() << "skipped on a machine that is expected to run it (MIRETHJS_FAIL_ON_SKIP=1)"
                  << (reason.empty() ? std::string() : ": " + reason);
  }

 private:
  bool inTest = false;
  bool suiteMachineLimit = false;
  bool machineLimit = false;
  std::string reason;
};

}  // namespace

int main(int argc, char** argv) {
  PrivateTestRoot root;
  testing::InitGoogleTest(&argc, argv);
  const char* failOnSkip = std::getenv("MIRETHJS_FAIL_ON_SKIP");
  if (failOnSkip != nullptr && std::string(failOnSkip) == "1") {
    testing::UnitTest::GetInstance()->listeners().Append(new SkipsFail);
  }
  const int result = RUN_ALL_TESTS();
  if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) {
    return tarvo::testing::SKIPPED_EXIT_CODE;
  }
  return result;
}
