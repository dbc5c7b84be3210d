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
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  PrivateTestRoot root;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
