#include "tarvo/io/OpenBeneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "TemporaryFolder.h"
#include "tarvo/io/AbstractFileSystem.h"

namespace tarvo {
namespace io {
namespace {

// <base>/root is the folder paths are opened beneath; <base>/outside is not
// beneath it.
class OpenBeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(base = testing::makeTemporaryFolder("open-beneath"));
    mkdir((base + "/root").c_str(), 0755);
    mkdir((base + "/outside").c_str(), 0755);
    write("outside/secret.txt", "secret");
    mkdir(at("dir").c_str(), 0755);
    write("root/dir/data.txt", "data");
    write("root/file.txt", "file");
    root = open((base + "/root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
  }
  void TearDown() override {
    close(root);
    AbstractFileSystem::deletePath(base);
  }

  std::string at(const std::string& path) const { return base + "/root/" + path; }
  void write(const std::string& path, const std::string& text) const {
    std::ofstream(base + "/" + path, std::ios::binary) << text;
  }
  void link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(symlink(target.c_str(), at(name).c_str()), 0) << name;
  }

  // The content of the file open at fd; closes it.
  static std::string readAndClose(int fd) {
    std::string text;
    char buffer[64];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(count));
    close(fd);
    return text;
  }

  std::string base;
  int root = -1;
};

typedef std::function<int(int, const std::string&, int)> Opener;

const struct {
  const char* label;
  Opener open;
} openers[] = {
    {"openat2", [](int root, const std::string& path, int flags) { return openBeneath(root, path, flags); }},
    {"walk", [](int root, const std::string& path, int flags) { return openBeneathByWalk(root, path, flags); }},
};

TEST_F(OpenBeneathTest, BothResolversGiveTheSameAnswers) {
  link("dir", "in-folder");
  link("dir/data.txt", "in-file");
  link("in-file", "chain");
  link("../root/file.txt", "up-and-back");
  link(base + "/outside", "absolute-out");
  link(at("file.txt"), "absolute-in");
  link("../outside/secret.txt", "relative-out");
  link("../../outside", "dir/nested-out");
  link("loop", "loop");
  link("missing", "dangling");
  // 41 links in a row, one past the limit.
  for (int i = 0; i < MAXIMUM_LINKS_BENEATH + 1; ++i) {
    link(i == MAXIMUM_LINKS_BENEATH ? "file.txt" : "hop" + std::to_string(i + 1), "hop" + std::to_string(i));
  }
  const struct {
    const char* path;
    int error;             // 0: opens
    const char* content;   // what a read gives when it opens a file
  } rows[] = {
      {"file.txt", 0, "file"},
      {"dir/data.txt", 0, "data"},
      {"dir/../file.txt", 0, "file"},
      {"./dir//data.txt", 0, "data"},
      {"in-folder/data.txt", 0, "data"},
      {"in-file", 0, "data"},
      {"chain", 0, "data"},
      {"in-folder/../file.txt", 0, "file"},
      {"hop1", 0, "file"},  // 40 links
      {"up-and-back", EXDEV, nullptr},  // climbs out, even to come back
      {"absolute-out/secret.txt", EXDEV, nullptr},
      {"absolute-in", EXDEV, nullptr},
      {"relative-out", EXDEV, nullptr},
      {"dir/nested-out/secret.txt", EXDEV, nullptr},
      {"..", EXDEV, nullptr},
      {"dir/../../outside/secret.txt", EXDEV, nullptr},
      {"loop", ELOOP, nullptr},
      {"hop0", ELOOP, nullptr},
      {"missing.txt", ENOENT, nullptr},
      {"dangling", ENOENT, nullptr},
      {"missing/file.txt", ENOENT, nullptr},
      {"file.txt/below", ENOTDIR, nullptr},
  };
  for (const auto& opener : openers) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(opener.label) + " " + row.path);
      const int fd = opener.open(root, row.path, O_RDONLY);
      if (row.error != 0) {
        EXPECT_EQ(fd, -row.error) << strerror(-fd);
        if (fd >= 0) close(fd);
        continue;
      }
      ASSERT_GE(fd, 0) << strerror(-fd);
      EXPECT_EQ(readAndClose(fd), row.content);
    }
    // The folder itself, by any spelling, and links opened as paths.
    for (const char* path : {"", ".", "dir/..", "in-folder/.."}) {
      SCOPED_TRACE(std::string(opener.label) + " folder '" + path + "'");
      const int fd = opener.open(root, path, O_RDONLY | O_DIRECTORY);
      ASSERT_GE(fd, 0) << strerror(-fd);
      struct stat opened, expected;
      fstat(fd, &opened);
      fstat(root, &expected);
      EXPECT_EQ(opened.st_ino, expected.st_ino);
      close(fd);
    }
    const int pathOnly = opener.open(root, "in-folder", O_PATH | O_DIRECTORY);
    ASSERT_GE(pathOnly, 0) << opener.label;
    close(pathOnly);
    EXPECT_EQ(opener.open(root, "absolute-out", O_PATH), -EXDEV) << opener.label;
  }
}

// The walk is the fallback where the kernel has no openat2: it too must hold
// while another process swaps a folder with a link out of the root.
TEST_F(OpenBeneathTest, TheWalkHoldsWhileALinkIsSwappedIn) {
  mkdir(at("swap").c_str(), 0755);
  write("root/swap/secret.txt", "inside");
  link(base + "/outside", "spare");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string a = at("swap"), b = at("spare");
    while (!stop.load()) syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  // Each open meets the folder (it reads "inside") or the link (refused); a
  // read of "secret" is the escape. The loop goes on until the walk has met
  // both, so the race really happened whatever the scheduler does: on a
  // loaded machine the swapper may not run at all during a short loop, and a
  // shared core freezes the swap for a whole time slice. Yielding lets a
  // swapper on the same core move on.
  int outside = 0, walkInside = 0, walkRefused = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0;
       i < 5000 || ((walkInside == 0 || walkRefused == 0) && std::chrono::steady_clock::now() < giveUp); ++i) {
    for (const auto& opener : openers) {
      const bool walk = std::string(opener.label) == "walk";
      const int fd = opener.open(root, "swap/secret.txt", O_RDONLY);
      if (fd < 0) {
        if (walk) ++walkRefused;
        continue;
      }
      const std::string text = readAndClose(fd);
      if (text == "secret") ++outside;
      if (text == "inside" && walk) ++walkInside;
    }
    if (i % 64 == 0) std::this_thread::yield();
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
  EXPECT_GT(walkInside, 0);
  EXPECT_GT(walkRefused, 0);
}

}  // namespace
}  // namespace io
}  // namespace tarvo
