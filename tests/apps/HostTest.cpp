// The command-line host run as a program, the way the README's main job and
// CI run it: its exit status, what it prints, and how it takes a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "net/TestHttpServer.h"

namespace {

struct HostRun {
  int status = -1;  // as waitpid gives it
  std::string output;
};

// Each run gets its own home, data and temporary folders, and a current
// folder of its own.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirethjs-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    for (const char* folder : {"/home", "/data", "/tmp", "/current"}) {
      ASSERT_EQ(mkdir((base + folder).c_str(), 0755), 0);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }

  // Starts the host with arguments and extra environment settings; its
  // standard output and error come through the returned descriptor.
  pid_t start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int& output) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipeEnds[1], 1);
      dup2(pipeEnds[1], 2);
      if (standardErrorOnly) {
        const int nowhere = open("/dev/null", O_WRONLY);
        if (nowhere >= 0) dup2(nowhere, 1);
      }
      if (chdir((base + "/current").c_str()) != 0) _exit(126);
      setenv("HOME", (base + "/home").c_str(), 1);
      setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
      setenv("TMPDIR", (base + "/tmp").c_str(), 1);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv{const_cast<char*>(VREK_HOST_PROGRAM)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(VREK_HOST_PROGRAM, argv.data());
      _exit(127);
    }
    close(pipeEnds[1]);
    output = pipeEnds[0];
    return child;
  }

  // Reads until the text has come or the output ends.
  static void readUntil(int output, std::string& text, const std::string& wanted) {
    char buffer[4096];
    while (text.find(wanted) == std::string::npos) {
      const ssize_t count = read(output, buffer, sizeof(buffer));
      if (count <= 0) return;
      text.append(buffer, static_cast<size_t>(count));
    }
  }

  HostRun finish(pid_t child, int output, std::string text = std::string()) {
    HostRun run;
    readUntil(output, text, std::string(1, '\0'));  // to the end
    close(output);
    run.output = text;
    waitpid(child, &run.status, 0);
    return run;
  }

  HostRun run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    int output = -1;
    const pid_t child = start(arguments, environment, output);
    if (child < 0) return HostRun();
    return finish(child, output);
  }

  std::string base;
  // Whether the output read is standard error alone (standard output is
  // dropped).
  bool standardErrorOnly = false;
};

TEST_F(HostTest, TheMainJobStartsTheApplicationAndSucceeds) {
  const HostRun result = run({});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
  EXPECT_EQ(result.output.find("did not start"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("The application started"), std::string::npos) << result.output;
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
  const HostRun result = run({}, {"MIRETHJS_DEFAULT_PASSWORD=not the password it was ciphered with"});
  ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
  EXPECT_EQ(WEXITSTATUS(result.status), 1) << result.output;
  EXPECT_NE(result.output.find("The application did not start: "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Could not read the framework configuration data kept by the host."),
            std::string::npos)
      << result.output;
}

// Sent as soon as the host says it started, the signal lands during start-up.
TEST_F(HostTest, ASignalDuringStartUpEndsTheHostCleanly) {
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    int output = -1;
    const pid_t child = start({}, {}, output);
    ASSERT_GT(child, 0);
    std::string text;
    readUntil(output, text, "started on linux");
    kill(child, signalNumber);
    const HostRun result = finish(child, output, text);
    ASSERT_TRUE(WIFEXITED(result.status)) << "killed by signal " << WTERMSIG(result.status) << "\n" << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
    EXPECT_EQ(result.output.find("did not start"), std::string::npos) << result.output;
  }
}

// Timers and animation frames run on the frame tick of "mirethjs run": each
// frame runs the animation frames requested before it, then the timers that
// fall due, in the order they were set; a frame never counts less than
// 16 ms on the timeline, so a 16 ms interval fires every frame.
TEST_F(HostTest, RunFiresTimersAndAnimationFramesInFrameOrder) {
  const std::string script = base + "/current/timers.js";
  std::ofstream(script) << R"(
var frame = 0;
function onFrame(t) {
  frame++;
  console.log('frame ' + frame + ' clock ' + (Math.abs(t - performance.now()) < 50));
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
  standardErrorOnly = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = base + "/current/page.js";
    std::ofstream(script) << c.script << "\nrequestAnimationFrame(function() { console.error('never on stderr'); });\n";
    const HostRun result = run({"run", script, "--frames", "4"});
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
  const std::string folder = base + "/current/page";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::ofstream(folder + "/index.html") << R"(<html><body style="margin:0">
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
</script></body></html>)";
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
