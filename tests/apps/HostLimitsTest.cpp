// Pages that try to take the machine, run by the command-line host: a
// script that never returns is stopped at the time limit with its place and
// the host's own status; canvases, images and WebGL objects past the page's
// memory budget are refused the way a browser refuses them while the page
// goes on, and the host's memory stays near the budget.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "HostProcess.h"

namespace {

using tarvo::testing::HostRun;

// A run with the most memory the host held at once.
struct MeasuredRun {
  HostRun run;
  long peakKilobytes = 0;
};

class HostLimitsTest : public tarvo::testing::HostProcessTest {
 protected:
  HostLimitsTest() : HostProcessTest("mirethjs-limits") {}

  // Writes a file of the current folder and answers its path.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = base + "/current/" + name;
    std::ofstream(path) << text;
    return path;
  }

  MeasuredRun runMeasured(const std::vector<std::string>& arguments) {
    MeasuredRun measured;
    tarvo::testing::HostLaunch launch;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator keeps freed memory aside (256 MB by
    // default), which would count as the host's own.
    const char* options = getenv("ASAN_OPTIONS");
    launch.environment.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
                                 ":quarantine_size_mb=0");
#endif
    int output = -1;
    const pid_t child = start(arguments, output, launch);
    if (child < 0) return measured;
    std::string text;
    if (!readUntil(output, text, std::string(1, '\0'))) kill(child, SIGKILL);
    close(output);
    measured.run.output = text;
    struct rusage usage = {};
    wait4(child, &measured.run.status, 0, &usage);
    measured.peakKilobytes = usage.ru_maxrss;
    return measured;
  }

  static size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
  }
};

// The exit status of a run stopped at the time limit.
const int TIME_LIMIT_STATUS = 4;

struct StuckScript {
  const char* name;
  const char* script;
  const char* function;  // the function the report names
  int line;              // and its line in page.js
};

// Each loop is on the line its function starts on: in a loop that makes no
// call the engine places the script at the function's start.
const StuckScript STUCK_SCRIPTS[] = {
    {"AtLoad", "console.log('started');\nfunction spin() { for (;;) {} }\nspin();\n", "spin", 2},
    {"InAFrame",
     "console.log('started');\nrequestAnimationFrame(\n  function frame() { var x = 0; while (true) { x += Math.sqrt(2); } });\n",
     "frame", 3},
    {"InATimer", "var n = 0;\nsetTimeout(function later() { for (;;) { n++; } }, 10);\n", "later", 2},
    // The listener's loop is ended inside the script's own dispatchEvent;
    // the script that called it must not go on past the limit either.
    {"InAListenerTheScriptDispatched",
     "window.addEventListener('stuck', function listener() { for (;;) {} });\nrequestAnimationFrame(function frame() {\n"
     "  window.dispatchEvent({type: 'stuck'});\n  for (;;) {}\n});\n",
     "", 0},
};

class HostTimeLimitTest : public HostLimitsTest, public ::testing::WithParamInterface<StuckScript> {};

TEST_P(HostTimeLimitTest, AStuckScriptIsStoppedAtTheLimitWithItsPlaceAndTheStatus) {
  const StuckScript& c = GetParam();
  const std::string script = write("page.js", c.script);
  const HostRun result = run({"run", script, "--frames", "100", "--time-limit", "0.5"});
  EXPECT_EXIT_STATUS(result, TIME_LIMIT_STATUS);
  EXPECT_NE(result.output.find("ran longer than the time limit of 0.5 s and was stopped"), std::string::npos)
      << result.output;
  EXPECT_EQ(occurrences(result.output, "time limit"), 1u) << result.output;
  if (c.line > 0) {
    EXPECT_NE(result.output.find(std::string(" in ") + c.function + " ("), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("page.js:" + std::to_string(c.line) + ")"), std::string::npos) << result.output;
  }
  // The stopped script is reported once, as stopped: not as an uncaught
  // exception of the page.
  EXPECT_EQ(result.output.find("uncaught"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Scripts, HostTimeLimitTest, ::testing::ValuesIn(STUCK_SCRIPTS),
                         [](const ::testing::TestParamInfo<StuckScript>& info) { return info.param.name; });

// One draw call of 2^31 - 1 vertices would hold the frame for tens of
// seconds: it is cut at the limit, and the frame's script is stopped there.
TEST_F(HostLimitsTest, AHugeDrawCallIsCutAtTheTimeLimit) {
  const std::string script = write("page.js", R"(var canvas = document.createElement('canvas');
canvas.width = 64; canvas.height = 64;
var gl = canvas.getContext('webgl');
function shader(type, source) { var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s; }
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec4 p; void main() { gl_Position = p; }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1.0); }'));
gl.linkProgram(program);
gl.useProgram(program);
gl.vertexAttrib4f(0, 0.0, 0.0, 0.0, 1.0);
requestAnimationFrame(function frame() {
  gl.drawArrays(gl.TRIANGLES, 0, 2147483647);
  console.log('after the draw, error ' + gl.getError());
});
)");
  // Drawn whole, the call alone would take over 20 s on a fast machine and
  // minutes under the sanitizers, past the tests' patience; how the draw is
  // cut is WebGLContextGLTest.ALongDrawStopsAtTheDeadline. The run's own
  // time is not checked: a loaded machine stretches start-up and the end.
  // The limit is wall-clock time and holds for the page's global code too,
  // whose context and first shader compiles took over 1 s under the
  // sanitizers on a loaded machine: 5 s leaves them a wide margin, and the
  // draw, tens of seconds whole, still runs into it.
  const HostRun result = run({"run", script, "--frames", "100", "--time-limit", "5"});
  EXPECT_EXIT_STATUS(result, TIME_LIMIT_STATUS);
  EXPECT_NE(result.output.find("time limit of 5 s and was stopped in frame ("), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("page.js:12)"), std::string::npos) << result.output;
  // The page's next line never ran: the script was stopped in the draw.
  EXPECT_EQ(result.output.find("after the draw"), std::string::npos) << result.output;
}

TEST_F(HostLimitsTest, AScriptWithinTheLimitRunsAndZeroTakesTheLimitAway) {
  // 0.3 s of work in each of two frames, under a limit of 1 s: the run
  // succeeds; a limit of 0 lets a 1.2 s frame finish.
  const std::string busy = write("busy.js",
                                 "var n = 0; requestAnimationFrame(function frame() {\n"
                                 "  var t = Date.now(); while (Date.now() - t < 300) {}\n"
                                 "  if (++n < 2) requestAnimationFrame(frame); else console.log('done');\n});\n");
  const HostRun within = run({"run", busy, "--frames", "4", "--time-limit", "1"});
  EXPECT_EXIT_STATUS(within, 0);
  EXPECT_NE(within.output.find("done"), std::string::npos) << within.output;
  const std::string longer =
      write("longer.js", "var t = Date.now(); while (Date.now() - t < 1200) {}\nconsole.log('finished');\n");
  const HostRun unlimited = run({"run", longer, "--frames", "2", "--time-limit", "0"});
  EXPECT_EXIT_STATUS(unlimited, 0);
  EXPECT_NE(unlimited.output.find("finished"), std::string::npos) << unlimited.output;
  const HostRun refused = run({"run", longer, "--time-limit", "soon"});
  EXPECT_EXIT_STATUS(refused, 2);
  EXPECT_NE(refused.output.find("--time-limit needs a number of seconds"), std::string::npos) << refused.output;
}

// The budget in these runs, in megabytes, and how far the host's peak
// memory may go above its peak with one such canvas plus the budget (the
// driver's and the allocator's own keeping of freed memory).
const int BUDGET_MB = 48;
const long MARGIN_MB = 64;

TEST_F(HostLimitsTest, CanvasesPastTheBudgetGetNoContextAndThePageGoesOn) {
  // 40 canvases of 1024 x 1024 (4 MB each), all kept and drawn on: the
  // budget holds about a dozen. Then 60 more that the page drops at once:
  // the collector gives their memory back, so none is refused.
  const std::string script = write("canvases.js", R"(
var kept = [], made = 0, refused = 0;
for (var i = 0; i < 40; ++i) {
  var canvas = document.createElement('canvas');
  canvas.width = 1024; canvas.height = 1024;
  var context = canvas.getContext('2d');
  if (context === null) { ++refused; continue; }
  context.fillStyle = 'red'; context.fillRect(0, 0, 1024, 1024);
  context.getImageData(0, 0, 1, 1);
  kept.push(canvas); ++made;
}
console.log('kept ' + made + ' refused ' + refused);
kept = null;
var dropped = 0;
for (var j = 0; j < 60; ++j) {
  var other = document.createElement('canvas');
  other.width = 1024; other.height = 1024;
  var drawing = other.getContext('2d');
  if (drawing !== null) { drawing.fillRect(0, 0, 1024, 1024); drawing.getImageData(0, 0, 1, 1); ++dropped; }
}
console.log('dropped ' + dropped);
requestAnimationFrame(function() { console.log('went on'); });
)");
  const std::string one = write("one.js", R"(
var canvas = document.createElement('canvas');
canvas.width = 1024; canvas.height = 1024;
var context = canvas.getContext('2d');
context.fillStyle = 'red'; context.fillRect(0, 0, 1024, 1024);
context.getImageData(0, 0, 1, 1);
)");
  const MeasuredRun baseline = runMeasured({"run", one, "--frames", "3"});
  EXPECT_EXIT_STATUS(baseline.run, 0);
  const MeasuredRun result =
      runMeasured({"run", script, "--frames", "3", "--memory-limit", std::to_string(BUDGET_MB),
                   // Its hundred canvases take seconds under the sanitizers
                   // on a loaded machine: this run is about memory, not time.
                   "--time-limit", "0"});
  EXPECT_EXIT_STATUS(result.run, 0);
  const std::string& output = result.run.output;
  const size_t at = output.find("kept ");
  ASSERT_NE(at, std::string::npos) << output;
  const int made = atoi(output.c_str() + at + 5);
  EXPECT_GE(made, 6) << output;
  EXPECT_LE(made, BUDGET_MB / 4) << output;
  EXPECT_NE(output.find("refused " + std::to_string(40 - made)), std::string::npos) << output;
  EXPECT_NE(output.find("dropped 60"), std::string::npos) << output;
  EXPECT_NE(output.find("went on"), std::string::npos) << output;
  // One message, naming the budget.
  EXPECT_EQ(occurrences(output, "memory budget of 48.0 MB"), 1u) << output;
  EXPECT_LT(result.peakKilobytes, baseline.peakKilobytes + (BUDGET_MB + MARGIN_MB) * 1024) << output;
}

TEST_F(HostLimitsTest, WebGLStoragePastTheBudgetIsOutOfMemoryAndTheContextGoesOn) {
  const std::string script = write("webgl.js", R"(
var canvas = document.createElement('canvas');
canvas.width = 16; canvas.height = 16;
var gl = canvas.getContext('webgl');
function check(label) { console.log(label + ' ' + gl.getError()); }
var buffer = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.bufferData(gl.ARRAY_BUFFER, 4e9, gl.STATIC_DRAW);
check('huge buffer');
gl.bufferData(gl.ARRAY_BUFFER, 1024, gl.STATIC_DRAW);
check('small buffer');
var texture = gl.createTexture();
gl.bindTexture(gl.TEXTURE_2D, texture);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 8192, 8192, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
check('huge texture');
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 64, 64, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
check('small texture');
var renderbuffer = gl.createRenderbuffer();
gl.bindRenderbuffer(gl.RENDERBUFFER, renderbuffer);
gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA4, 8192, 8192);
check('huge renderbuffer');
// Buffers given back by deleteBuffer make room again.
var many = [];
for (var i = 0; i < 8; ++i) {
  var b = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, b);
  gl.bufferData(gl.ARRAY_BUFFER, 16 * 1024 * 1024, gl.STATIC_DRAW);
  if (gl.getError() !== 0) console.log('refused at ' + i);
  gl.deleteBuffer(b);
}
console.log('out of memory is ' + gl.OUT_OF_MEMORY);
)");
  // Its eight buffers of 16 MB took more than the default 10 s under the
  // sanitizers on a loaded machine: this run is about memory, not time.
  const HostRun result =
      run({"run", script, "--frames", "2", "--memory-limit", std::to_string(BUDGET_MB), "--time-limit", "0"});
  EXPECT_EXIT_STATUS(result, 0);
  const std::string outOfMemory = std::to_string(0x0505);
  for (const char* label : {"huge buffer ", "huge texture ", "huge renderbuffer "}) {
    EXPECT_NE(result.output.find(label + outOfMemory), std::string::npos) << label << "\n" << result.output;
  }
  for (const char* label : {"small buffer 0", "small texture 0", "out of memory is 1285"}) {
    EXPECT_NE(result.output.find(label), std::string::npos) << label << "\n" << result.output;
  }
  EXPECT_EQ(result.output.find("refused at"), std::string::npos) << result.output;
  EXPECT_EQ(occurrences(result.output, "memory budget of 48.0 MB"), 1u) << result.output;
}

// A mono 16-bit WAV file of seconds of a quiet tone at 44.1 kHz.
std::string wavFile(int seconds) {
  const uint32_t rate = 44100;
  const uint32_t dataSize = rate * 2 * static_cast<uint32_t>(seconds);
  std::string bytes;
  auto word = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bytes += "RIFF";
  word(36 + dataSize, 4);
  bytes += "WAVEfmt ";
  word(16, 4);        // the format's size
  word(1, 2);         // PCM
  word(1, 2);         // mono
  word(rate, 4);
  word(rate * 2, 4);  // bytes a second
  word(2, 2);         // bytes a frame
  word(16, 2);        // bits a sample
  bytes += "data";
  word(dataSize, 4);
  for (uint32_t i = 0; i < dataSize / 2; ++i) word(static_cast<uint16_t>(i % 100 * 10), 2);
  return bytes;
}

TEST_F(HostLimitsTest, SoundsPastTheBudgetFailToLoadWithAnErrorEvent) {
  // Eight seconds of mono PCM is 706 KB decoded, one second 88 KB: under a
  // budget of 1 MB the second sound of eight seconds is refused.
  for (const char* name : {"long1.wav", "long2.wav"}) std::ofstream(base + "/current/" + name) << wavFile(8);
  std::ofstream(base + "/current/short.wav") << wavFile(1);
  const std::string script = write("page.js", R"(
function load(name, then) {
  var sound = new Audio(name);
  sound.addEventListener('canplaythrough', function() { console.log(name + ' loaded'); then(); });
  sound.addEventListener('error', function() { console.log(name + ' refused'); then(); });
  return sound;
}
var kept = [load('long1.wav', function() { kept.push(load('long2.wav', function() {
  kept.push(load('short.wav', function() {})); })); })];
)");
  const HostRun result = run({"run", script, "--frames", "30", "--memory-limit", "1"});
  EXPECT_EXIT_STATUS(result, 0);
  for (const char* line : {"long1.wav loaded", "long2.wav refused", "short.wav loaded"}) {
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  }
  EXPECT_EQ(occurrences(result.output, "memory budget of 1.0 MB"), 1u) << result.output;
}

TEST_F(HostLimitsTest, TheMemoryLimitOptionTakesWholeMegabytes) {
  const std::string script = write("page.js", "console.log('ran');\n");
  for (const char* bad : {"-1", "lots", "1.5", ""}) {
    const HostRun refused = run({"run", script, std::string("--memory-limit=") + bad});
    EXPECT_EXIT_STATUS(refused, 2);
    EXPECT_NE(refused.output.find("--memory-limit needs"), std::string::npos) << bad << "\n" << refused.output;
  }
  const HostRun unlimited = run({"run", script, "--frames", "1", "--memory-limit", "0"});
  EXPECT_EXIT_STATUS(unlimited, 0);
}

}  // namespace
