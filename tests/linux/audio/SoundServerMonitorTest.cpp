/*
 * Feeds a SoundServerMonitor descriptions of sinks, default sinks and streams, and checks what
 * reaches a policy listener and the monitor's callback. Both write into one log, which the tests
 * empty with take() after a step, so the order of the two kinds of lines is checked as well. The
 * first tests call the monitor's handlers directly and need no server. The last two go through
 * start() and the main loop, once with a socket path where nothing listens and once with a
 * pulseaudio process started for the test. PULSE_SERVER has to be set before start() there, and
 * the main loop has to turn for changes to arrive.
 */
#include "linux/audio/SoundServerMonitor.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MainLoop.h"
#include "Patience.h"

namespace tarvo {
namespace audio {
namespace {

// Writes what the policy tells its listeners, and the device callback's
// calls, into one log.
class PolicyLog : public LinuxAudioPolicyListener {
 public:
  void interruptionBegan() override { lines.push_back("interruption began"); }
  void interruptionEnded() override { lines.push_back("interruption ended"); }
  void outputDeviceChanged(int32_t reason) override {
    // A reason outside the two expected ones still leaves a line, so it makes a comparison fail
    // instead of passing unnoticed.
    lines.push_back(reason == LinuxAudioPolicy::NEW_DEVICE_AVAILABLE    ? "new device"
                    : reason == LinuxAudioPolicy::OLD_DEVICE_UNAVAILABLE ? "old device gone"
                                                                         : "other");
  }
  std::vector<std::string> lines;
};

class SoundServerMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override { policy->addListener(log); }
  // Swapping with an empty vector also clears the log, so the next expectation sees only what was
  // written after this call.
  std::vector<std::string> take() {
    std::vector<std::string> lines;
    lines.swap(log->lines);
    return lines;
  }

  SPLinuxAudioPolicy policy = std::make_shared<LinuxAudioPolicy>();
  std::shared_ptr<PolicyLog> log = std::make_shared<PolicyLog>();
  // Declared after policy because its constructor takes it, and members are built in the order of
  // their declaration. Destruction runs in reverse, so the monitor goes while the log its callback
  // writes to still exists.
  SoundServerMonitor monitor{policy, [this] { log->lines.push_back("reopen"); }};
};

SoundServerMonitor::Sink sink(const std::string& name, const std::string& activePort,
                              const std::map<std::string, SoundServerMonitor::PortAvailability>& ports) {
  SoundServerMonitor::Sink described;
  described.name = name;
  described.activePort = activePort;
  described.ports = ports;
  return described;
}

TEST_F(SoundServerMonitorTest, DefaultSinkChangesAreOutputDeviceChanges) {
  monitor.onSink(1, sink("speakers", "", {}));
  monitor.onSink(2, sink("usb", "", {}));
  monitor.onDefaultSink("speakers");  // the first state: only recorded
  monitor.onDefaultSink("speakers");
  EXPECT_TRUE(take().empty());

  // Another device chosen while the old one stays.
  monitor.onDefaultSink("usb");
  EXPECT_EQ((std::vector<std::string>{"reopen", "new device"}), take());

  // The default device removed: the server falls back to another.
  monitor.onSinkRemoved(2);
  // The name changes just as it did above, but sink 2 was removed first, and that order is what
  // turns "new device" into "old device gone".
  monitor.onDefaultSink("speakers");
  EXPECT_EQ((std::vector<std::string>{"reopen", "old device gone"}), take());

  // The last device removed.
  monitor.onSinkRemoved(1);
  monitor.onDefaultSink("");
  EXPECT_EQ((std::vector<std::string>{"reopen", "old device gone"}), take());
}

TEST_F(SoundServerMonitorTest, PortsOfTheDefaultSinkAreHeadphonesPluggedAndUnplugged) {
  using M = SoundServerMonitor;
  monitor.onSink(1, sink("card", "headphones", {{"headphones", M::PORT_AVAILABLE}, {"speaker", M::PORT_UNKNOWN}}));
  monitor.onSink(2, sink("hdmi", "hdmi-out", {{"hdmi-out", M::PORT_AVAILABLE}}));
  monitor.onDefaultSink("card");
  EXPECT_TRUE(take().empty());

  // The steps run in order on one monitor, so each expectation depends on the state the rows
  // before it left behind; moving a row changes what it tests.
  struct Step {
    const char* label;
    uint32_t index;
    M::Sink sink;
    std::vector<std::string> expected;
  };
  // The default stays "card" throughout, so rows for sinks 2 and 3 expect nothing. The first row
  // changes both the active port and the headphones' availability, yet expects a single report. In
  // the fifth the active port keeps its name and only its availability changes, which must be
  // enough.
  const Step steps[] = {
      {"headphones pulled out: the server moves to the speaker",
       1,
       sink("card", "speaker", {{"headphones", M::PORT_UNAVAILABLE}, {"speaker", M::PORT_UNKNOWN}}),
       {"reopen", "old device gone"}},
      {"an unrelated change of the same sink", 1,
       sink("card", "speaker", {{"headphones", M::PORT_UNAVAILABLE}, {"speaker", M::PORT_UNKNOWN}}), {}},
      {"headphones plugged in and made active", 1,
       sink("card", "headphones", {{"headphones", M::PORT_AVAILABLE}, {"speaker", M::PORT_UNKNOWN}}),
       {"reopen", "new device"}},
      {"a port of another sink goes", 2, sink("hdmi", "hdmi-out", {{"hdmi-out", M::PORT_UNAVAILABLE}}), {}},
      {"the active port unplugged while it stays active", 1,
       sink("card", "headphones", {{"headphones", M::PORT_UNAVAILABLE}, {"speaker", M::PORT_UNKNOWN}}),
       {"reopen", "old device gone"}},
      {"a new sink's first description", 3, sink("bluetooth", "a2dp", {{"a2dp", M::PORT_UNAVAILABLE}}), {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    monitor.onSink(step.index, step.sink);
    EXPECT_EQ(step.expected, take());
  }
}

TEST_F(SoundServerMonitorTest, OwnStreamsCorkedByOthersAreInterruptions) {
  struct Step {
    const char* label;
    uint32_t index;
    bool own;
    bool corked;  // ignored for a removal
    bool removed;
    std::vector<std::string> expected;
  };
  // An interruption spans all our streams. Stream 7 corked begins it, 8 corked adds nothing, 7
  // uncorked does not end it while 8 is corked, and removing 8 does. A stream that starts corked
  // has not been interrupted, so neither the first row nor its uncorking in the second reports
  // anything.
  const Step steps[] = {
      {"a stream of ours that starts corked", 7, true, true, false, {}},
      {"it plays", 7, true, false, false, {}},
      {"another program's stream corked", 9, false, true, false, {}},
      {"ours corked by another program", 7, true, true, false, {"interruption began"}},
      {"a second stream of ours corked too", 8, true, false, false, {}},
      {"the second corked", 8, true, true, false, {}},
      {"the first uncorked: the second still is", 7, true, false, false, {}},
      {"the corked one removed", 8, true, false, true, {"interruption ended"}},
      {"corked again", 7, true, true, false, {"interruption began"}},
      {"uncorked", 7, true, false, false, {"interruption ended"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    if (step.removed) {
      monitor.onStreamRemoved(step.index);
    } else {
      monitor.onStream(step.index, step.own, step.corked);
    }
    EXPECT_EQ(step.expected, take());
  }
}

// ---------------------------------------------------------------------------
// A real sound server, or none

// Sets an environment variable for the test's life.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name(name) {
    const char* old = getenv(name);
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (old) oldValue = old;
    // Tells a variable that was unset from one set to an empty value, so the destructor can
    // restore either state.
    hadOld = old != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (hadOld) {
      setenv(name, oldValue.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
  const char* name;
  std::string oldValue;
  bool hadOld = false;
};

// Answers the path of a new folder, or an empty string when it can't be made. The caller removes
// the folder.
std::string temporaryFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sound-server-XXXXXX";
  // mkdtemp writes the chosen name over the six X characters, so it needs a writable,
  // null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

TEST_F(SoundServerMonitorTest, WithoutASoundServerNothingIsReportedAndNothingFails) {
  const std::string folder = temporaryFolder();
  ASSERT_FALSE(folder.empty());
  ScopedVariable server("PULSE_SERVER", "unix:" + folder + "/no-server");
  // Both outcomes are accepted: start() may refuse at once, or succeed and have the failure show
  // up while the main loop runs.
  if (monitor.start()) {
    ASSERT_TRUE(testing::iterateMainLoopUntil([this] { return monitor.hasFailed(); }));
  }
  EXPECT_FALSE(monitor.isConnected());
  EXPECT_TRUE(take().empty());
  monitor.stop();
  std::filesystem::remove_all(folder);
}

// Looks in these three folders in order, without consulting PATH; an empty string means not found.
std::string findProgram(const char* name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string candidate = std::string(folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// Runs a program with args, its output to /dev/null; answers its status.
int run(const std::string& program, const std::vector<std::string>& args, const std::string& stdoutFile = "") {
  const pid_t child = fork();
  if (child == 0) {
    // execv wants the program's name first and a null pointer last. The casts only satisfy its
    // signature; it does not modify the strings.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // A given stdoutFile is created or emptied and receives standard output alone; standard error
    // goes to /dev/null either way.
    const int out = open(stdoutFile.empty() ? "/dev/null" : stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int devNull = open("/dev/null", O_WRONLY);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    if (devNull >= 0) dup2(devNull, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stdio buffers the child
    // inherited from the test process.
    _exit(127);
  }
  int status = 0;
  // A failed fork, a failed wait and a death by signal all become -1, so a caller that compares
  // with 0 catches them too.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A sound server of the test's own: a private runtime folder and socket, a
// null sink named "first", anonymous clients.
class PrivateSoundServer {
 public:
  // An early return leaves process at -1, which waitUntilReady() answers with false and the
  // destructor skips.
  PrivateSoundServer() {
    pulseaudio = findProgram("pulseaudio");
    pactl = findProgram("pactl");
    if (pulseaudio.empty() || pactl.empty()) return;
    folder = temporaryFolder();
    if (folder.empty()) return;
    socket = folder + "/native";
    process = fork();
    if (process == 0) {
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      setenv("HOME", folder.c_str(), 1);
      const int devNull = open("/dev/null", O_WRONLY);
      if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
      }
      const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
      // With -n no startup script is read, so the two -L modules are all that is loaded. Without
      // daemonizing, the forked process stays the server, so its pid is the one to signal and wait
      // for. The negative idle time keeps it running while no client is connected.
      execl(pulseaudio.c_str(), "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
            "--use-pid-file=no", "-L", protocol.c_str(), "-L", "module-null-sink sink_name=first",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PrivateSoundServer() {
    if (process > 0) {
      kill(process, SIGTERM);
      // Waiting reaps the child and makes sure the server has ended before its folder is deleted.
      waitpid(process, nullptr, 0);
    }
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  // Whether the server answers, within a generous while.
  bool waitUntilReady() {
    if (process <= 0) return false;
    const auto giveUp = tarvo::testing::patienceEnds();
    while (std::chrono::steady_clock::now() < giveUp) {
      // The cheap check for the socket file comes first, to avoid starting pactl in vain; the file
      // alone does not prove that the server answers, so a request must succeed too.
      if (access(socket.c_str(), F_OK) == 0 && pactlRun({"info"}) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int pactlRun(const std::vector<std::string>& args, const std::string& stdoutFile = "") {
    // Names the server explicitly, so this works before the test sets PULSE_SERVER.
    std::vector<std::string> full = {"--server=unix:" + socket};
    full.insert(full.end(), args.begin(), args.end());
    return run(pactl, full, stdoutFile);
  }

  std::string pulseaudio;
  std::string pactl;
  std::string folder;
  std::string socket;
  pid_t process = -1;
};

TEST_F(SoundServerMonitorTest, ANullSinkAddedAndRemovedOnARealServer) {
  PrivateSoundServer server;
  if (server.pulseaudio.empty() || server.pactl.empty()) {
    GTEST_SKIP() << "pulseaudio and pactl are not installed (scripts/install-deps.sh installs them)";
  }
  ASSERT_TRUE(server.waitUntilReady()) << "the test's own sound server did not start";
  ScopedVariable address("PULSE_SERVER", "unix:" + server.socket);
  ASSERT_TRUE(monitor.start());
  // The default sink becomes known only as the main loop runs. Waiting for it makes "first" the
  // recorded state, so the later switch counts as a change.
  ASSERT_TRUE(testing::iterateMainLoopUntil([this] { return monitor.getDefaultSink().has_value(); }));
  EXPECT_EQ("first", *monitor.getDefaultSink());
  EXPECT_TRUE(take().empty());

  const std::string moduleFile = server.folder + "/module";
  // pactl prints the new module's index, which is kept in a file for the unloading below.
  ASSERT_EQ(0, server.pactlRun({"load-module", "module-null-sink", "sink_name=second"}, moduleFile));
  ASSERT_EQ(0, server.pactlRun({"set-default-sink", "second"}));
  ASSERT_TRUE(testing::iterateMainLoopUntil([this] { return !log->lines.empty(); }));
  EXPECT_EQ((std::vector<std::string>{"reopen", "new device"}), take());

  std::string module;
  {
    FILE* file = fopen(moduleFile.c_str(), "r");
    ASSERT_NE(nullptr, file);
    char text[32] = {0};
    ASSERT_NE(nullptr, fgets(text, sizeof text, file));
    fclose(file);
    // stoi stops at the line's end, so "23\n" becomes "23", a clean argument for pactl.
    module = std::to_string(std::stoi(text));
  }
  // Unloading the module takes its sink "second" away, and the default is expected to fall back to
  // "first".
  ASSERT_EQ(0, server.pactlRun({"unload-module", module}));
  ASSERT_TRUE(testing::iterateMainLoopUntil([this] { return !log->lines.empty(); }));
  EXPECT_EQ((std::vector<std::string>{"reopen", "old device gone"}), take());
  EXPECT_EQ("first", *monitor.getDefaultSink());
  // Called while the server still runs; its destructor ends the process when the test body is
  // left.
  monitor.stop();
}

}  // namespace
}  // namespace audio
}  // namespace tarvo
