// The command-line host run as a program, the way the README's main job and
// CI run it: its exit status, what it prints, and how it takes a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <iterator>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "PngFile.h"
#include "net/TestHttpServer.h"
#include "Patience.h"

namespace {

using tarvo::testing::HostRun;

// A run whose standard output and standard error were read apart.
struct SeparateRun {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
};

// Each run gets its own home, data and temporary folders, and a current
// folder of its own.
class HostTest : public tarvo::testing::HostProcessTest {
 protected:
  // Runs the host with its standard output and error on pipes of their own.
  SeparateRun runApart(const std::vector<std::string>& arguments) {
    SeparateRun result;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
      dup2(outPipe[1], 1);
      dup2(errPipe[1], 2);
      becomeHost(arguments, tarvo::testing::HostLaunch());
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
      if (poll(ends, 2, -1) < 0) break;
      for (int i = 0; i < 2; ++i) {
        if (ends[i].fd < 0 || ends[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t count = read(ends[i].fd, buffer, sizeof buffer);
        if (count > 0) {
          texts[i]->append(buffer, static_cast<size_t>(count));
        } else {
          close(ends[i].fd);
          ends[i].fd = -1;
          --open;
        }
      }
    }
    waitpid(child, &result.status, 0);
    return result;
  }

  // Writes a file of the current folder and answers its path.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = base + "/current/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // A page folder in the current folder whose index.html is html; its path.
  std::string writePage(const std::string& html) {
    const std::string folder = base + "/current/page";
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    std::ofstream(folder + "/index.html") << html;
    return folder;
  }

};

// Its report is all it prints: no log lines of the start-up.
TEST_F(HostTest, TheMainJobStartsTheApplicationAndSucceeds) {
  const SeparateRun result = runApart({});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.err;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
  EXPECT_EQ(result.out.rfind("Classes registered by name: ", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("The application started"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("VREK_LOG"), std::string::npos) << result.out;
  // Warnings (services the configuration names that are not built) in the
  // host's words.
  EXPECT_EQ(result.err.find("Invoked in"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("VREK_LOG"), std::string::npos) << result.err;
}

// The built-in configuration's web-view runtime makes no web view until a
// page is loaded into it: without a display the main job says nothing of
// one, and succeeds.
TEST_F(HostTest, TheMainJobNeedsNoDisplay) {
  tarvo::testing::HostLaunch launch;
  launch.environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const HostRun result = run({}, launch);
  EXPECT_EXIT_STATUS(result, 0);
  EXPECT_NE(result.output.find("The application started"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("display"), std::string::npos) << result.output;
}

// A ciphered configuration in the folder the host is started from is not a
// page's: the built-in configuration stays in force.
TEST_F(HostTest, AConfigurationInTheCurrentFolderIsNotTaken) {
  std::ofstream(base + "/current/VREKApplicationFrameworkConfiguration.cf") << "whatever is here";
  std::ofstream(base + "/current/ResourcesConfig.cf") << "whatever is here";
  const HostRun result = run({});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
  EXPECT_NE(result.output.find("The application started"), std::string::npos) << result.output;
}

// The built-in configuration cannot be deciphered with another password:
// start-up fails, says with what, and the exit status says so too.
TEST_F(HostTest, AFailedStartUpExitsNonZeroAndNamesTheConfiguration) {
  const HostRun result = run({}, {{"MIRETHJS_DEFAULT_PASSWORD=not the password it was ciphered with"}});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 1) << result.output;
  EXPECT_NE(result.output.find("The application did not start: "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Could not read the framework configuration data kept by the host."),
            std::string::npos)
      << result.output;
}

// Whether the process has handlers of its own for SIGINT and SIGTERM.
bool catchesTerminationSignals(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask & (1ull << (SIGINT - 1))) != 0 && (mask & (1ull << (SIGTERM - 1))) != 0;
  }
  return false;
}

// A signal at any moment of the start-up, from the first instants on, ends
// the host with 128 + its number, never kills it (the handlers are in place
// before the libraries start anything). Each signal, delay and command is a
// test of its own, so the hosts start side by side.
class HostSignalDuringStartUpTest : public HostTest,
                                    public ::testing::WithParamInterface<std::tuple<int, int, bool>> {};

TEST_P(HostSignalDuringStartUpTest, EndsTheHostWithItsStatus) {
  const int signalNumber = std::get<0>(GetParam());
  const int delay = std::get<1>(GetParam());
  const bool page = std::get<2>(GetParam());
  const std::string script = write("page.js", "console.log('ran');\n");
  int output = -1;
  const pid_t child =
      start(page ? std::vector<std::string>{"run", script, "--frames", "600"} : std::vector<std::string>{}, output);
  ASSERT_GT(child, 0);
  // Counted from the moment the host's handlers are in place, which is
  // before the libraries' start-up.
  const auto giveUp = tarvo::testing::patienceEnds();
  while (!catchesTerminationSignals(child) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  kill(child, signalNumber);
  const HostRun result = finish(child, output);
  ASSERT_TRUE(WIFEXITED(result.status)) << "killed by signal " << WTERMSIG(result.status) << "\n" << result.output;
  // A page or main job that finished before the signal came ends with 0.
  if (WEXITSTATUS(result.status) != 0) {
    EXPECT_EQ(WEXITSTATUS(result.status), 128 + signalNumber) << result.output;
  }
  EXPECT_EQ(result.output.find("did not start"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    SignalsDelaysAndCommands, HostSignalDuringStartUpTest,
    ::testing::Combine(::testing::Values(SIGTERM, SIGINT), ::testing::Values(0, 150, 300, 500), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<int, int, bool>>& info) {
      return std::string(std::get<0>(info.param) == SIGTERM ? "SIGTERM" : "SIGINT") + "After" +
             std::to_string(std::get<1>(info.param)) + "msOf" + (std::get<2>(info.param) ? "Run" : "TheMainJob");
    });

// A page busy in an endless loop, at load or in a callback, still ends on
// SIGINT (status 130) and SIGTERM (143); so does a page that runs frames.
// Each page and signal is a test of its own, so the hosts run side by side.
struct StuckPage {
  const char* name;
  const char* script;
};

const StuckPage STUCK_PAGES[] = {
    {"Frames", "console.log('started');"},
    {"LoopAtLoad", "console.log('started'); while (true) {}"},
    {"LoopInAFrame", "console.log('started'); requestAnimationFrame(function() { for (;;) { Math.sqrt(2); } });"},
    // Signalled after the engine's first interrupt check let the loop go
    // on: the checks must go on too.
    {"LoopPastItsFirstCheck",
     "requestAnimationFrame(function() { var t = Date.now(), said = false;"
     " for (;;) { if (!said && Date.now() - t > 1500) { said = true; console.log('started'); } } });"},
};

class HostSignalEndsAPageTest : public HostTest, public ::testing::WithParamInterface<std::tuple<StuckPage, int>> {};

TEST_P(HostSignalEndsAPageTest, ASignalEndsARunningOrStuckPage) {
  const StuckPage& c = std::get<0>(GetParam());
  const int signalNumber = std::get<1>(GetParam());
  const std::string script = write("page.js", c.script);
  int output = -1;
  const pid_t child = start({"run", script, "--frames", "100000"}, output);
  ASSERT_GT(child, 0);
  std::string text;
  readUntil(output, text, "started\n");
  ASSERT_NE(text.find("started\n"), std::string::npos) << text;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(child, signalNumber);
  const HostRun result = finish(child, output, text);
  ASSERT_TRUE(WIFEXITED(result.status)) << "killed by signal " << WTERMSIG(result.status) << "\n" << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 128 + signalNumber) << result.output;
  EXPECT_EQ(result.output.find("uncaught"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(PagesAndSignals, HostSignalEndsAPageTest,
                         ::testing::Combine(::testing::ValuesIn(STUCK_PAGES), ::testing::Values(SIGINT, SIGTERM)),
                         [](const ::testing::TestParamInfo<std::tuple<StuckPage, int>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// The README's first command: the main job, the hello example and the demo
// page all succeed.
TEST_F(HostTest, TheExamplesRunWithoutErrors) {
  const SeparateRun hello = runApart({"run", VREK_SOURCE_DIR "/examples/hello/main.js", "--frames", "3"});
  ASSERT_TRUE(WIFEXITED(hello.status)) << hello.err;
  EXPECT_EQ(WEXITSTATUS(hello.status), 0) << hello.err;
  EXPECT_EQ(hello.err, "");
  EXPECT_NE(hello.out.find("caught: a level needs a name\n"), std::string::npos) << hello.out;
  const std::string shot = base + "/current/demo.png";
  const SeparateRun demo = runApart({"run", VREK_SOURCE_DIR "/examples/demo", "--frames", "3", "--screenshot", shot});
  ASSERT_TRUE(WIFEXITED(demo.status)) << demo.err;
  EXPECT_EQ(WEXITSTATUS(demo.status), 0) << demo.err;
  EXPECT_EQ(demo.err, "");
  EXPECT_TRUE(std::filesystem::exists(shot));
}

// The application-extension example: headless, the dialog responder cancels
// the name dialog, and the greeting is captured to a PNG of the temporary
// storage. The capture is written on a worker and answered when it is done,
// however many frames that takes on a loaded machine: the host runs until
// the page says so, then is stopped.
TEST_F(HostTest, ThePlayerExampleAsksANameAndCapturesTheGreeting) {
  tarvo::testing::HostLaunch apart;
  apart.standardErrorFile = base + "/player-errors.txt";
  int output = -1;
  const pid_t child = start({"run", VREK_SOURCE_DIR "/examples/player", "--frames", "6000"}, output, apart);
  ASSERT_GT(child, 0);
  std::string text;
  readUntil(output, text, "\n");
  kill(child, SIGTERM);
  const tarvo::testing::HostRun player = finish(child, output, text);
  std::ifstream errorFile(apart.standardErrorFile);
  const std::string errors((std::istreambuf_iterator<char>(errorFile)), std::istreambuf_iterator<char>());
  EXPECT_EXIT_STATUS(player, 143);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(player.output, "Captured the greeting of Player to player.png\n");
  bool captured = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base + "/tmp")) {
    if (entry.path().filename() == "player.png" && entry.file_size() > 0) captured = true;
  }
  EXPECT_TRUE(captured);
}

// A run prints the page's output alone: console.log, info and debug on
// standard output, warn and error on standard error, each once; the
// runtime's messages only with --verbose, and then on standard error.
TEST_F(HostTest, ARunPrintsOnlyThePagesOutputOnItsStreams) {
  const std::string script = write("page.js",
                                   "console.log('log', {a: [1]});\n"
                                   "console.info('info');\n"
                                   "console.debug('debug');\n"
                                   "console.warn('warn');\n"
                                   "console.error('error');\n");
  const SeparateRun quiet = runApart({"run", script, "--frames", "2"});
  ASSERT_TRUE(WIFEXITED(quiet.status)) << quiet.err;
  EXPECT_EQ(WEXITSTATUS(quiet.status), 0) << quiet.err;
  EXPECT_EQ(quiet.out, "log { a: [ 1 ] }\ninfo\ndebug\n");
  EXPECT_EQ(quiet.err, "warn\nerror\n");

  const SeparateRun verbose = runApart({"run", script, "--frames=2", "--verbose"});
  ASSERT_TRUE(WIFEXITED(verbose.status)) << verbose.err;
  EXPECT_EQ(WEXITSTATUS(verbose.status), 0) << verbose.err;
  EXPECT_EQ(verbose.out, quiet.out);
  // The class registration before main and the start-up.
  EXPECT_NE(verbose.err.find("VREK_LOG_DEBUG: [VREK] Invoked in tarvo::Class::Class"), std::string::npos)
      << verbose.err;
  EXPECT_NE(verbose.err.find("VREK_LOG_INFO"), std::string::npos) << verbose.err;

  // The host's own output has none of the runtime's messages either.
  const SeparateRun help = runApart({"--help"});
  EXPECT_EQ(help.out.rfind("usage: mirethjs", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
}

// What the page misses (an image, a script, a file or an address its
// request reads) and a screenshot that cannot be written are each an error
// on standard error that names the file, address or status and the reason
// in the page's terms, without the runtime's function or class names.
TEST_F(HostTest, AMissingResourceIsReportedByItsFile) {
  tarvo::testing::TestHttpServer server;
  struct Row {
    const char* label;
    std::string script;
    std::vector<std::string> options;
    const char* out;
    std::vector<std::string> said;
  };
  const Row rows[] = {
      {"image",
       "var image = new Image();\n"
       "image.onerror = function() { console.log('onerror'); end(); };\n"
       "image.src = 'missing.png';\n",
       {},
       "onerror\n",
       {"missing.png"}},
      {"script element",
       "var s = document.createElement('script'); s.src = 'gone.js';\n"
       "s.onerror = function() { console.log('onerror'); end(); }; document.body.appendChild(s);\n",
       {},
       "onerror\n",
       {"Cannot load the script 'gone.js'", "No such file or directory"}},
      {"local file by XMLHttpRequest",
       "var x = new XMLHttpRequest(); x.open('GET', 'level.json');\n"
       "x.onerror = function() { console.log('error ' + x.status); end(); }; x.send();\n",
       {},
       "error 0\n",
       {"XMLHttpRequest to 'level.json' failed: ", "No such file or directory"}},
      {"address by XMLHttpRequest",
       "var x = new XMLHttpRequest(); x.open('GET', '" + server.url("/none.json") + "');\n"
       "x.onload = function() { console.log('load ' + x.status); end(); }; x.send();\n",
       {},
       "load 404\n",
       {"XMLHttpRequest to '" + server.url("/none.json") + "': The server responded with status 404"}},
      {"screenshot into a folder", "console.log('ran');\n", {"--screenshot", "/", "--frames", "3"}, "ran\n",
       {"cannot write the screenshot to '/'", "Is a directory"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A page waiting for its resource ends the run once it has answered,
    // however long a loaded machine takes (the frame count only bounds a
    // page that never hears back); the screenshot's row runs its frames.
    const std::string script =
        write("page.js", "function end() { ext.VREK_APP.makeCall('forceToFinish'); }\n" + row.script);
    std::vector<std::string> arguments = {"run", script};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    if (row.options.empty()) arguments.insert(arguments.end(), {"--frames", "6000"});
    const SeparateRun result = runApart(arguments);
    ASSERT_TRUE(WIFEXITED(result.status)) << result.err;
    EXPECT_EQ(result.out, row.out);
    EXPECT_NE(result.err.find("mirethjs: error: "), std::string::npos) << result.err;
    for (const std::string& text : row.said) EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Invoked in"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("::"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Exception:"), std::string::npos) << result.err;
  }
}

// The command line: help and version on standard output with status 0;
// options take "--name value" or "--name=value"; what is wrong ends with
// status 2 and the reason on standard error.
TEST_F(HostTest, TheCommandLineAnswersHelpVersionAndBothOptionForms) {
  const std::string script = write("page.js", "console.log('ran');\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // found in standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: mirethjs [--verbose]", ""},
      {{"run", "--help"}, 0, "usage: mirethjs run <folder", ""},
      {{"run", script, "-h"}, 0, "usage: mirethjs run <folder", ""},
      {{"--version"}, 0, "mirethjs " VREK_VERSION_TEXT "\n", ""},
      {{"run", script, "--frames=2"}, 0, "ran\n", ""},
      {{"run", script, "--frames", "2", "--size=320x200"}, 0, "ran\n", ""},
      {{"run", script, "--frames=0"}, 2, "", "--frames needs a whole number above 0"},
      {{"run", script, "--frames"}, 2, "", "--frames needs a value"},
      {{"run", script, "--window=yes"}, 2, "", "--window takes no value"},
      {{"run", script, "--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"run", script, script}, 2, "", "one page at a time"},
      {{"run"}, 2, "", "run needs a page"},
      {{"--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"extra"}, 2, "", "unknown command 'extra'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    const SeparateRun result = runApart(c.arguments);
    ASSERT_TRUE(WIFEXITED(result.status)) << result.err;
    EXPECT_EQ(WEXITSTATUS(result.status), c.status) << result.err;
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
    }
  }
}

// An uncaught exception prints the engine's stack, a frame a line with its
// column, so a helper's throw shows the helper and its caller; a promise
// rejected without a handler is reported the same way and fails the run.
TEST_F(HostTest, UncaughtErrorsPrintTheirStackAndRejectionsFailTheRun) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> err;  // found in standard error; empty: none, status 0
  };
  const Case cases[] = {
      {"helper", "function helper() {\n  throw new Error('deep');\n}\nfunction game() { helper(); }\ngame();\n",
       {"mirethjs: uncaught exception: Error: deep\n    helper@", "page.js:2:18\n", "    game@", "page.js:4:",
        "the page threw 1 uncaught exception\n"}},
      {"rejection", "Promise.reject(new TypeError('nobody'));\n",
       {"mirethjs: unhandled promise rejection: TypeError: nobody\n", "page.js:1:",
        "the page left 1 promise rejection unhandled\n"}},
      {"async function in a frame",
       "requestAnimationFrame(async function load() { await null; throw new Error('late'); });\n",
       {"unhandled promise rejection: Error: late\n    load@", "page.js:1:"}},
      {"value", "Promise.reject(42);\n", {"unhandled promise rejection: 42\n"}},
      {"handled", "Promise.reject(new Error('x')).catch(function(e) { console.log('handled ' + e.message); });\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = write("page.js", c.script);
    const SeparateRun result = runApart({"run", script, "--frames", "3"});
    ASSERT_TRUE(WIFEXITED(result.status)) << result.err;
    if (c.err.empty()) {
      EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
      EXPECT_EQ(result.err, "");
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(result.status), 1) << result.err;
    for (const std::string& text : c.err) EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << result.err;
    EXPECT_EQ(result.err.find("Invoked in"), std::string::npos) << result.err;
  }
}

// Timers and animation frames run on the frame tick of "mirethjs run": each
// frame runs the animation frames requested before it, then the timers that
// fall due, in the order they were set; a frame never counts less than
// 16 ms on the timeline, so a 16 ms interval fires every frame. A frame's
// time is on performance.now()'s clock: it lies between the clock read
// before the frame and the clock read in its callback (a bound in
// milliseconds would fail on a loaded machine, where the callback may start
// long after its frame's time was taken).
TEST_F(HostTest, RunFiresTimersAndAnimationFramesInFrameOrder) {
  const std::string script = base + "/current/timers.js";
  std::ofstream(script) << R"(
var frame = 0;
var before = performance.now();
function onFrame(t) {
  var now = performance.now();
  frame++;
  console.log('frame ' + frame + ' clock ' + (t >= before && t <= now));
  before = now;
  if (frame < 4) requestAnimationFrame(onFrame);
}
requestAnimationFrame(onFrame);
setTimeout(function() { console.log('timeout 0'); }, 0);
setTimeout(function() { console.log('timeout 10 s'); }, 10000);
var cancelled = setTimeout(function() { console.log('cancelled'); }, 0);
clearTimeout(cancelled);
var ticks = 0;
var interval = setInterval(function() {
  ticks++;
  console.log('interval ' + ticks);
  if (ticks == 3) clearInterval(interval);
}, 16);
console.log('script ran');
)";
  const HostRun result = run({"run", script, "--frames", "5"});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
  // The start-up's log comes first; from the script's first line on, the
  // output is the script's alone.
  const size_t start = result.output.find("script ran\n");
  ASSERT_NE(start, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(start),
            "script ran\n"
            "frame 1 clock true\n"
            "timeout 0\n"
            "interval 1\n"
            "frame 2 clock true\n"
            "interval 2\n"
            "frame 3 clock true\n"
            "interval 3\n"
            "frame 4 clock true\n");
}

// "mirethjs run" with an http address: the page, its scripts and its data
// come from the server; a page that is not there fails the run, and only
// http and https addresses are fetched.
TEST_F(HostTest, RunLoadsAPageFromAnHttpAddress) {
  tarvo::testing::TestHttpServer server;
  server.serve("/game/index.html", "text/html",
               "<html><body><script src=\"js/main.js\"></script></body></html>");
  server.serve("/game/js/main.js", "application/javascript",
               "var x = new XMLHttpRequest(); x.open('GET', 'level.json', false); x.send();"
               "console.log('level ' + x.responseJSON.level + ' from ' + location.host.split(':')[0]);");
  server.serve("/game/level.json", "application/json", "{\"level\": 3}");
  const HostRun page = run({"run", server.url("/game/index.html"), "--frames", "2"});
  ASSERT_TRUE(WIFEXITED(page.status)) << page.output;
  EXPECT_EQ(WEXITSTATUS(page.status), 0) << page.output;
  EXPECT_NE(page.output.find("level 3 from 127.0.0.1\n"), std::string::npos) << page.output;

  const HostRun missing = run({"run", server.url("/nothing/index.html"), "--frames", "1"});
  ASSERT_TRUE(WIFEXITED(missing.status)) << missing.output;
  EXPECT_EQ(WEXITSTATUS(missing.status), 1) << missing.output;
  EXPECT_NE(missing.output.find("The server responded with status 404 (NOT_FOUND)"), std::string::npos)
      << missing.output;

  const HostRun file = run({"run", "file:///etc/hostname", "--frames", "1"});
  ASSERT_TRUE(WIFEXITED(file.status)) << file.output;
  EXPECT_EQ(WEXITSTATUS(file.status), 1) << file.output;
  EXPECT_NE(file.output.find("cannot find or read 'file:///etc/hostname'"), std::string::npos) << file.output;
}

}  // namespace

namespace {

// The width and height a PNG file's header gives, or 0 x 0 when the file is
// not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  auto word = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  return {word(16), word(20)};
}

}  // namespace

TEST_F(HostTest, RunWritesTheLastFrameAsAScreenshotOrFailsSaying) {
  const std::string script = base + "/current/page.js";
  std::ofstream(script) << "console.log('ran');\n";
  const std::string shot = base + "/current/shot.png";
  const HostRun written = run({"run", script, "--frames", "2", "--screenshot", shot});
  ASSERT_TRUE(WIFEXITED(written.status)) << written.output;
  EXPECT_EQ(WEXITSTATUS(written.status), 0) << written.output;
  EXPECT_EQ(pngSize(shot), std::make_pair(800u, 600u));

  // A screenshot that cannot be written (its folder is a file) ends the host
  // with a failure.
  const HostRun unwritable = run({"run", script, "--frames", "2", "--screenshot", script + "/shot.png"});
  ASSERT_TRUE(WIFEXITED(unwritable.status)) << unwritable.output;
  EXPECT_NE(WEXITSTATUS(unwritable.status), 0) << unwritable.output;
  EXPECT_NE(unwritable.output.find("cannot write the screenshot"), std::string::npos) << unwritable.output;
}

// The demo's sprite goes through a scratch PNG file in the temporary folder
// the host is given (TMPDIR), removed again: under a temporary folder that
// does not exist the sprite cannot be made, and the demo says so.
TEST_F(HostTest, TheDemoKeepsItsScratchFileInTheTemporaryFolder) {
  const std::string picture = base + "/current/demo.png";
  const HostRun made = run({"--demo", picture});
  EXPECT_EXIT_STATUS(made, 0);
  EXPECT_EQ(made.output.find("sprite could not be made"), std::string::npos) << made.output;
  EXPECT_EQ(pngSize(picture), std::make_pair(480u, 320u));
  EXPECT_TRUE(std::filesystem::is_empty(base + "/tmp"));

  tarvo::testing::HostLaunch missing;
  missing.environment = {"TMPDIR=" + base + "/missing"};
  const HostRun unmade = run({"--demo", picture}, missing);
  EXPECT_EXIT_STATUS(unmade, 0);
  EXPECT_NE(unmade.output.find("the demo sprite could not be made"), std::string::npos) << unmade.output;
}

// An exception that no script catches, at load or in any later callback,
// fails the run: its message reaches standard error and the exit status is
// 1. The frames still run to the end. Caught exceptions do not count.
TEST_F(HostTest, RunFailsWithTheMessageOnAnUncaughtException) {
  struct Case {
    const char* name;
    const char* script;
    const char* message;  // on standard error; empty: none, status 0
  };
  const Case cases[] = {
      {"at load", "throw new Error('broken at load');", "broken at load"},
      {"syntax", "var = ;", "SyntaxError"},
      {"animation frame", "requestAnimationFrame(function() { null.x; });", "TypeError"},
      {"timer", "setTimeout(function() { throw new RangeError('late'); }, 20);", "RangeError: late"},
      {"error listener",
       "window.addEventListener('error', function() { console.log('heard'); });\n"
       "requestAnimationFrame(function() { throw new Error('heard or not'); });",
       "heard or not"},
      {"caught", "try { null.x; } catch (e) { console.log('caught'); }\n"
                 "requestAnimationFrame(function() { try { throw 1; } catch (e) {} });",
       ""},
  };
  tarvo::testing::HostLaunch standardErrorOnly;
  standardErrorOnly.standardErrorOnly = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = base + "/current/page.js";
    std::ofstream(script) << c.script << "\nrequestAnimationFrame(function() { console.log('never on stderr'); });\n";
    const HostRun result = run({"run", script, "--frames", "4"}, standardErrorOnly);
    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    if (*c.message == '\0') {
      EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
      EXPECT_EQ(result.output.find("uncaught"), std::string::npos) << result.output;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(result.status), 1) << result.output;
    EXPECT_NE(result.output.find("mirethjs: uncaught exception: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("the page threw 1 uncaught exception\n"), std::string::npos) << result.output;
    // Standard output (the page's console) is not in this output.
    EXPECT_EQ(result.output.find("never on stderr"), std::string::npos) << result.output;
  }
}

// --fixed-clock: frame K is at K x 16666667 ns on the page's clocks, however
// long the frames take; frame 0 loads the page and runs its first animation
// frames at time 0. Date.now counts whole milliseconds of that clock from
// 2026-01-01 00:00 UTC; timers follow the same clock.
TEST_F(HostTest, RunOnAFixedClockGivesEveryFrameTheSameTimes) {
  const std::string script = base + "/current/clock.js";
  std::ofstream(script) << R"(
console.log('load ' + performance.now() + ' ' + Date.now());
var frame = 0;
function onFrame(t) {
  frame++;
  console.log('frame ' + frame + ' ' + t + ' ' + performance.now() + ' ' + Date.now());
  if (frame < 3) requestAnimationFrame(onFrame);
}
requestAnimationFrame(onFrame);
setTimeout(function() { console.log('timer at ' + performance.now()); }, 30);
)";
  const HostRun result = run({"run", script, "--frames", "5", "--fixed-clock"});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
  const size_t start = result.output.find("\nload ") + 1;
  ASSERT_NE(start, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(start),
            "load 0 1767225600000\n"
            "frame 1 0 0 1767225600000\n"
            "frame 2 16.666667 16.666667 1767225600016\n"
            "timer at 16.666667\n"
            "frame 3 33.333334 33.333334 1767225600033\n");
}

// --input plays pointer presses, moves and releases before the page's
// callbacks of the given frames (frame 0 loads the page and runs its first
// animation frames, so frame K's events come after K of them), as the
// window's mouse does: the page sees touch events at those points (a move
// without a press is no touch).
TEST_F(HostTest, RunPlaysAnInputScriptAsTouchesAtItsFrames) {
  const std::string folder = writePage(R"(<html><body style="margin:0">
<canvas id="c" width="200" height="100"></canvas>
<script>
var frame = 0;
var canvas = document.getElementById('c');
canvas.getContext('2d');
['touchstart', 'touchmove', 'touchend'].forEach(function(type) {
  canvas.addEventListener(type, function(e) {
    var t = e.changedTouches[0];
    console.log('frame ' + frame + ' ' + type + ' ' + t.clientX + ',' + t.clientY + ' touches ' + e.touches.length);
  });
});
function onFrame() {
  frame++;
  if (frame < 6) requestAnimationFrame(onFrame);
}
requestAnimationFrame(onFrame);
console.log('loaded');
</script></body></html>)");
  const std::string input = base + "/current/input.json";
  std::ofstream(input) << R"([
  {"frame": 1, "type": "move", "x": 5, "y": 5},
  {"frame": 2, "type": "down", "x": 10, "y": 20},
  {"frame": 3, "type": "move", "x": 30.5, "y": 40},
  {"frame": 4, "type": "up", "x": 31, "y": 41},
  {"frame": 4, "type": "down", "x": 150, "y": 90},
  {"frame": 5, "type": "up", "x": 150, "y": 90}
])";
  const HostRun result = run({"run", folder, "--frames", "7", "--input", input});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
  const size_t start = result.output.find("loaded\n");
  ASSERT_NE(start, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(start),
            "loaded\n"
            "frame 2 touchstart 10,20 touches 1\n"
            "frame 3 touchmove 30.5,40 touches 1\n"
            "frame 4 touchend 31,41 touches 0\n"
            "frame 4 touchstart 150,90 touches 1\n"
            "frame 5 touchend 150,90 touches 0\n");
}

// What the runtime does not do, where a page would otherwise meet it in
// silence, is a warning on standard error once a page, whatever the page
// does again; the page runs on.
TEST_F(HostTest, RunWarnsOnceOfWhatItDoesNotDo) {
  const std::string folder = writePage(R"(<html><head><title>Gaps</title>
<style>body { margin: 0; }</style></head><body>
<div id="score">Score: 0</div><p>Level 1</p>
<script type="module">import { x } from './x.js'; console.log('module ran');</script>
<script type="module" src="other.js"></script>
<script>
var c = document.createElement('canvas').getContext('2d');
c.imageSmoothingEnabled = false; c.imageSmoothingEnabled = false;
console.log('smoothing reads ' + c.imageSmoothingEnabled);
var image = new Image();
console.log('natural ' + image.naturalWidth + 'x' + image.naturalHeight);
var frames = 0;
function frame() { if (++frames < 3) requestAnimationFrame(frame); document.getElementById('score').textContent = 'Score: ' + frames; }
requestAnimationFrame(frame);
</script></body></html>)");
  std::ofstream(folder + "/other.js") << "console.log('other ran');\n";
  const SeparateRun result = runApart({"run", folder, "--frames", "4"});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.err;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
  EXPECT_EQ(result.out, "smoothing reads false\nnatural 0x0\n");
  const auto count = [&](const std::string& text) {
    size_t found = 0;
    for (size_t at = result.err.find(text); at != std::string::npos; at = result.err.find(text, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count("mirethjs: warning: Text inside the page's elements is not drawn"), 1u) << result.err;
  EXPECT_EQ(count("mirethjs: warning: imageSmoothingEnabled is ignored"), 1u) << result.err;
  EXPECT_EQ(count("mirethjs: warning: Module scripts (<script type=\"module\">) are not supported"), 1u)
      << result.err;
  EXPECT_EQ(count("SyntaxError"), 0u) << result.err;
  EXPECT_EQ(count("mirethjs: warning: "), 3u) << result.err;
}

// A canvas sized in the markup takes taps before the page has asked it for
// a context: games attach their listeners first.
TEST_F(HostTest, RunDeliversTapsToACanvasWithoutAContext) {
  const std::string folder = writePage(R"(<html><body style="margin:0">
<canvas id="c" width="200" height="100"></canvas>
<script>
var canvas = document.getElementById('c');
['touchstart', 'touchend', 'click'].forEach(function(type) {
  canvas.addEventListener(type, function() { console.log(type); });
});
</script></body></html>)");
  const std::string input = base + "/current/input.json";
  std::ofstream(input) << R"([{"frame": 1, "type": "down", "x": 50, "y": 50}, {"frame": 2, "type": "up", "x": 50, "y": 50}])";
  const SeparateRun result = runApart({"run", folder, "--frames", "4", "--input", input});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.err;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
  EXPECT_EQ(result.out, "touchstart\ntouchend\nclick\n");
}

// An input script that is not a list of well-formed events stops the host
// before it starts, saying which entry is wrong.
TEST_F(HostTest, RunRefusesAMalformedInputScript) {
  const std::string script = base + "/current/page.js";
  std::ofstream(script) << "console.log('ran');\n";
  struct Case {
    const char* text;  // null: no file
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "cannot read"},
      {"{ not json", "is not JSON"},
      {R"({"frame": 1})", "is not an array of events"},
      {R"([{"frame": -1, "type": "down", "x": 1, "y": 1}])", "event 0 of"},
      {R"([{"frame": 1, "type": "down", "x": 1, "y": 1}, {"frame": 2, "type": "click", "x": 1, "y": 1}])",
       "event 1 of"},
      {R"([{"frame": 1, "type": "down", "x": "1", "y": 1}])", "needs numbers"},
      {R"([{"frame": 1.5, "type": "up", "x": 1, "y": 1}])", "needs a \"frame\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string input = base + "/current/input.json";
    unlink(input.c_str());
    if (c.text != nullptr) std::ofstream(input) << c.text;
    const HostRun result = run({"run", script, "--input", input});
    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), 2) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ran\n"), std::string::npos) << result.output;
  }
}

// --size gives the screen its size; a size that is not two whole numbers
// from 1 to 16384 is refused before anything starts.
TEST_F(HostTest, RunTakesTheScreenSizeGivenOrRefusesIt) {
  const std::string script = base + "/current/page.js";
  std::ofstream(script) << "console.log('ran');\n";
  const std::string shot = base + "/current/sized.png";
  const HostRun sized = run({"run", script, "--frames", "1", "--size", "320x200", "--screenshot", shot});
  ASSERT_TRUE(WIFEXITED(sized.status)) << sized.output;
  EXPECT_EQ(WEXITSTATUS(sized.status), 0) << sized.output;
  EXPECT_EQ(pngSize(shot), std::make_pair(320u, 200u));

  for (const char* size : {"320", "320x", "x200", "0x200", "320x-1", "16385x2", "320x200px", "+320x200", " 320x200"}) {
    SCOPED_TRACE(size);
    const HostRun refused = run({"run", script, "--frames", "1", "--size", size});
    ASSERT_TRUE(WIFEXITED(refused.status)) << refused.output;
    EXPECT_EQ(WEXITSTATUS(refused.status), 2) << refused.output;
    EXPECT_NE(refused.output.find("--size needs WIDTHxHEIGHT"), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("ran"), std::string::npos) << "the page ran";
  }
}

namespace {

// The red channels of a PNG file's pixels, top row first; empty when it
// cannot be read.
std::vector<uint8_t> pngReds(const std::string& file) {
  uint32_t width = 0;
  std::vector<uint8_t> reds;
  for (const tarvo::testing::Pixel& pixel : tarvo::testing::pngPixels(file, width)) {
    reds.push_back(static_cast<uint8_t>(pixel.r));
  }
  return reds;
}

int greys(const std::vector<uint8_t>& reds) {
  int count = 0;
  for (uint8_t red : reds) count += red > 0 && red < 255 ? 1 : 0;
  return count;
}

// The number after "label " in text, or -1.
long numberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label + " ");
  return at == std::string::npos ? -1 : strtol(text.c_str() + at + label.size() + 1, nullptr, 10);
}

}  // namespace

// --samples antialiases a page: the screen is multisampled and so are the
// page's 2D canvases. A white diagonal line on black, drawn by a page into
// a canvas, into a screen canvas, and with WebGL into a screen canvas, has
// grey edge pixels with 4 samples and none with 0, in the screenshot and
// in what the page reads back itself (getImageData, readPixels), and WebGL
// answers antialias as its drawing buffer has samples. A multisampled
// screen used to present nothing of a 2D page, and reads of it failed.
TEST_F(HostTest, RunAntialiasesThePageWithTheSamplesGiven) {
  const std::string countGreys =
      "function greys(d) { var n = 0; for (var i = 0; i < d.length; i += 4) if (d[i] > 0 && d[i] < 255) ++n;"
      " return n; }\n";
  const std::string draw2D =
      "var c = document.getElementById('c').getContext('2d');\n"
      "c.fillStyle = '#000'; c.fillRect(0, 0, 64, 64);\n"
      "c.strokeStyle = '#fff'; c.lineWidth = 3;\n"
      "c.beginPath(); c.moveTo(4, 10); c.lineTo(60, 50); c.stroke();\n"
      "console.log('read ' + greys(c.getImageData(0, 0, 64, 64).data));\n"
      "console.log('url ' + (c.canvas.toDataURL().indexOf('data:image/png;base64,') == 0 ? 1 : 0));\n";
  const std::string drawWebGL =
      "var gl = document.getElementById('c').getContext('webgl');\n"
      "console.log('antialias ' + (gl.getContextAttributes().antialias ? 1 : 0));\n"
      "var vs = gl.createShader(gl.VERTEX_SHADER);\n"
      "gl.shaderSource(vs, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }');\n"
      "gl.compileShader(vs);\n"
      "var fs = gl.createShader(gl.FRAGMENT_SHADER);\n"
      "gl.shaderSource(fs, 'void main() { gl_FragColor = vec4(1.0); }'); gl.compileShader(fs);\n"
      "var p = gl.createProgram(); gl.attachShader(p, vs); gl.attachShader(p, fs); gl.linkProgram(p);\n"
      "gl.useProgram(p); gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());\n"
      "gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.9, -0.8, 0.9, -0.3, -0.2, 0.9]), gl.STATIC_DRAW);\n"
      "gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);\n"
      "gl.clearColor(0, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); gl.drawArrays(gl.TRIANGLES, 0, 3);\n"
      "var d = new Uint8Array(64 * 64 * 4); gl.readPixels(0, 0, 64, 64, gl.RGBA, gl.UNSIGNED_BYTE, d);\n"
      "console.log('read ' + greys(d));\n"
      "console.log('error ' + gl.getError());\n";
  struct Page {
    const char* label;
    const char* canvasAttributes;
    const std::string& script;
    bool webGL;
  } pages[] = {
      {"2D canvas", "", draw2D, false},
      {"2D screen canvas", " screencanvas=\"true\"", draw2D, false},
      {"WebGL screen canvas", " screencanvas=\"true\"", drawWebGL, true},
  };
  for (const Page& page : pages) {
    const std::string html = write(std::string(page.webGL ? "webgl" : "2d") + (page.canvasAttributes[0] ? "-screen" : "") +
                                       ".html",
                                   std::string("<html><body><canvas id=\"c\" width=\"64\" height=\"64\"") +
                                       page.canvasAttributes + "></canvas><script>\n" + countGreys + page.script +
                                       "</script></body></html>\n");
    for (int samples : {0, 4}) {
      SCOPED_TRACE(std::string(page.label) + ", " + std::to_string(samples) + " samples");
      const std::string shot = base + "/current/shot-" + std::to_string(samples) + ".png";
      const HostRun ran = run({"run", html, "--frames", "2", "--size", "64x64", "--samples", std::to_string(samples),
                               "--screenshot", shot});
      ASSERT_TRUE(WIFEXITED(ran.status)) << ran.output;
      EXPECT_EQ(WEXITSTATUS(ran.status), 0) << ran.output;
      const std::vector<uint8_t> reds = pngReds(shot);
      ASSERT_EQ(reds.size(), 64u * 64u);
      EXPECT_GT(std::count(reds.begin(), reds.end(), 255), 100) << "the line itself";
      const long read = numberAfter(ran.output, "read");
      if (samples == 0) {
        EXPECT_EQ(greys(reds), 0) << "hard edges";
        EXPECT_EQ(read, 0) << ran.output;
      } else {
        EXPECT_GT(greys(reds), 40) << "smooth edges";
        EXPECT_GT(read, 40) << ran.output;
      }
      if (page.webGL) {
        EXPECT_EQ(numberAfter(ran.output, "antialias"), samples == 0 ? 0 : 1) << ran.output;
        EXPECT_EQ(numberAfter(ran.output, "error"), 0) << ran.output;
      } else {
        EXPECT_EQ(numberAfter(ran.output, "url"), 1) << ran.output;
      }
    }
  }

  for (const char* refused : {"-1", "x", "4x", "33", ""}) {
    SCOPED_TRACE(refused);
    const HostRun ran = run({"run", base + "/current/2d.html", "--frames", "1", "--samples", refused});
    ASSERT_TRUE(WIFEXITED(ran.status)) << ran.output;
    EXPECT_EQ(WEXITSTATUS(ran.status), 2) << ran.output;
    EXPECT_NE(ran.output.find("--samples needs a whole number from 0 to 32"), std::string::npos) << ran.output;
  }
}
