// The command-line host started as a separate program by a test: in a
// folder of its own under the test's temporary folder (home, data home,
// temporary folder and current folder beneath it), with its standard output and error read through a pipe.
// The test target defines VREK_HOST_PROGRAM, the host's path.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../support/Patience.h"

namespace tarvo {
namespace testing {

struct HostRun {
  int status = -1;  // as waitpid gives it
  std::string output;
};

// How a host is started, beyond its arguments.
struct HostLaunch {
  std::vector<std::string> environment;  // extra "NAME=value" settings
  long fileSizeLimit = 0;                // > 0 caps every file it writes (a full disk)
  bool standardErrorOnly = false;        // its standard output is dropped
  std::string standardErrorFile = "";    // not empty: its standard error goes there, apart
};

class HostProcessTest : public ::testing::Test {
 protected:
  // prefix names the test's folder under TMPDIR.
  explicit HostProcessTest(const char* prefix = "mirethjs-host") : prefix(prefix) {}

  void SetUp() override {
    const char* temporary = getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/" +
                          prefix + "-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    base = pattern;
    for (const char* folder : {"/home", "/data", "/tmp", "/current"}) {
      ASSERT_EQ(mkdir((base + folder).c_str(), 0755), 0);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }

  // In a forked child: moves into the test's folders and becomes the host.
  [[noreturn]] void becomeHost(const std::vector<std::string>& arguments, const HostLaunch& launch) const {
    if (chdir((base + "/current").c_str()) != 0) _exit(126);
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("TMPDIR", (base + "/tmp").c_str(), 1);
    for (const std::string& setting : launch.environment) putenv(const_cast<char*>(setting.c_str()));
    if (launch.fileSizeLimit > 0) {
      // A write past the limit fails with EFBIG instead of killing.
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {static_cast<rlim_t>(launch.fileSizeLimit),
                                   static_cast<rlim_t>(launch.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(VREK_HOST_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(VREK_HOST_PROGRAM, argv.data());
    _exit(127);
  }

  // Starts the host; its standard output and error come through output
  // (standard error to a file instead when the launch names one).
  pid_t start(const std::vector<std::string>& arguments, int& output, const HostLaunch& launch = HostLaunch()) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipeEnds[1], 1);
      dup2(pipeEnds[1], 2);
      if (launch.standardErrorOnly) {
        const int nowhere = open("/dev/null", O_WRONLY);
        if (nowhere >= 0) dup2(nowhere, 1);
      }
      if (!launch.standardErrorFile.empty()) {
        const int file = open(launch.standardErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0) _exit(126);
        dup2(file, 2);
      }
      becomeHost(arguments, launch);
    }
    close(pipeEnds[1]);
    output = pipeEnds[0];
    return child;
  }

  // Reads until the text has come or the output ends. A host that neither
  // writes it nor ends within the tests' patience fails the test, with what
  // it wrote so far, instead of hanging the suite; false then.
  static bool readUntil(int output, std::string& text, const std::string& wanted) {
    const auto giveUp = patienceEnds();
    char buffer[4096];
    while (text.find(wanted) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count();
      struct pollfd ready = {output, POLLIN, 0};
      const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        ADD_FAILURE() << "the host wrote neither \"" << wanted << "\" nor ended within "
                      << PATIENCE.count() << " s; its output so far:\n"
                      << text;
        return false;
      }
      const ssize_t count = read(output, buffer, sizeof(buffer));
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return true;
      text.append(buffer, static_cast<size_t>(count));
    }
    return true;
  }

  // Reads the rest of the output (after text, already read) and waits for
  // the host's end.
  static HostRun finish(pid_t child, int output, std::string text = std::string()) {
    HostRun run;
    // A host that does not end is killed, so that the test goes on.
    if (!readUntil(output, text, std::string(1, '\0'))) kill(child, SIGKILL);  // to the end
    close(output);
    run.output = text;
    waitpid(child, &run.status, 0);
    return run;
  }

  HostRun run(const std::vector<std::string>& arguments, const HostLaunch& launch = HostLaunch()) {
    int output = -1;
    const pid_t child = start(arguments, output, launch);
    if (child < 0) return HostRun();
    return finish(child, output);
  }

  const char* const prefix;
  std::string base;
};

#define EXPECT_EXIT_STATUS(run, expected)                             \
  do {                                                                \
    ASSERT_TRUE(WIFEXITED((run).status)) << (run).output;             \
    EXPECT_EQ(WEXITSTATUS((run).status), (expected)) << (run).output; \
  } while (0)

}  // namespace testing
}  // namespace tarvo
