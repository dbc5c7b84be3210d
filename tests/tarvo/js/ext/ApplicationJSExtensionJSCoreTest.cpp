// The accelerated runtime's own commands of `ext.VREK_APP`, as a page of the
// JavaScript service inside a Linux application sees them, headless: their
// arguments and errors, the rendering defaults changing what canvases made
// afterwards draw (pixels read back), pausing and resuming the page's frames
// and timers, loading another page and reloading, and the paired runtime
// (a recording stand-in for the web view) reached through forward and the
// web-view commands, with its page loads becoming page events.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "Patience.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/js/AbstractJavaScriptService.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/dom/WebKitTexture.h"

namespace tarvo {
namespace testing {
namespace {

using graphics::GraphicsContext;

// Test scripts go through call(), which turns each outcome into text: undefined becomes the word
// undefined, an exception becomes 'threw: ' plus its message, and anything else goes through
// JSON.stringify, so a null result reads null and a string result keeps its double quotes. The
// listeners are added while the page loads, so events begins empty for each new load of this page.
const char* const PAGE = R"JS(
var app = ext.VREK_APP;
var page = 'first';
function call() {
  try {
    var result = app.makeCall.apply(app, arguments);
    return result === undefined ? 'undefined' : JSON.stringify(result);
  } catch (e) {
    return 'threw: ' + e;
  }
}
var events = [];
['forwardpageload', 'forwardpagefail'].forEach(function(name) {
  app.addEventListener(name, function(value) { events.push(name + ':' + value); });
});
)JS";

// Builds the whole text that call() returns when a command throws. The tests compare complete
// strings, so this wording has to match the extension's message character for character.
std::string failure(const std::string& name, const std::string& text) {
  return "threw: Exception calling 'VREK_APP' extension with '" + name + "' funtionName: " + text;
}

// The answer to a name that is not served. Known commands give it too when a needed argument is
// missing, as the rows with a bare setDefaultAntialias show, so it does not prove that the command
// is absent.
std::string unknown(const std::string& name) { return failure(name, "Unknown functionName"); }

// The process-wide defaults a test may change, put back afterwards.
struct SavedDefaults {
  // These initializers read the live process-wide values at the moment the object is constructed.
  // For the reducer rules the snapshot holds the pointer to the rules object, not copies of its
  // lists.
  bool antialias = GraphicsContext::getDefaultAntialias();
  int32_t multiSampling = GraphicsContext::getDefaultMultiSampling();
  float superSampling = GraphicsContext::getDefaultSuperSampling();
  float renderQuality = GraphicsContext::getDefaultRenderQuality();
  int32_t reducerThreshold = GraphicsContext::getDefaultTextureReducerThreshold();
  js::SPTextureReducerRules rules = js::WebKitTexture::getTextureReducerRules();
  int32_t textCacheSize = js::core::JSCanvasRenderingContext2D::getTextCacheSize();
  uint64_t maxMemory = js::WebKitTexture::getMaxMemory();
  bool npot = Texture2D::isNPOTEnabled();

  // Each field above has its setter here. A newly saved default needs both a field and a line in
  // this method, or a test's change to it would leak into the tests that run later in the same
  // process.
  void restore() const {
    GraphicsContext::setDefaultAntialias(antialias);
    GraphicsContext::setDefaultMultiSampling(multiSampling);
    GraphicsContext::setDefaultSuperSampling(superSampling);
    GraphicsContext::setDefaultRenderQuality(renderQuality);
    GraphicsContext::setDefaultTextureReducerThreshold(reducerThreshold);
    js::WebKitTexture::setTextureReducerRules(rules);
    js::core::JSCanvasRenderingContext2D::setTextCacheSize(textCacheSize);
    js::WebKitTexture::setMaxMemory(maxMemory);
    Texture2D::setNPOTEnabled(npot);
  }
};

// Launches the application, loads PAGE into its service and leaves the test body to talk to that
// page through result(). The listener's finished count starts at 1 because of this first load, and
// the tests count further loads from there.
class ApplicationJSExtensionJSCoreTest : public PageApplicationTest {
 protected:
  ApplicationJSExtensionJSCoreTest() : PageApplicationTest("app-flavour") {
    // The size is set in the constructor, so it is in place before PageApplicationTest::SetUp
    // runs.
    screenWidth = 64;
    screenHeight = 64;
  }

  // The order matters: the base builds the application and service, the hook adjusts the service,
  // the application launches, and only then is the page written and loaded.
  void SetUp() override {
    PageApplicationTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only. Without this check the
    // lines below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    beforeLaunch();
    application->didFinishLaunching(SPObject());
    bundleFile("page.js", PAGE);
    service->loadFromPath(io::FileSystem::APP_STORAGE, "page.js");
    // A load asked of the service directly has finished by the time the call returns, with no turn
    // of the main loop. The loadPath command behaves differently: its load comes after the calling
    // script.
    ASSERT_EQ(listener->finished, 1);
  }

  void TearDown() override {
    // GoogleTest calls TearDown even when the test body stopped at a failed ASSERT, so the
    // defaults are put back on that path as well.
    defaults.restore();
    PageApplicationTest::TearDown();
  }

  // A hook for derived fixtures, run when the service exists but the application has not yet
  // launched. It is called from SetUp because a virtual call made in the constructor would not
  // reach the derived override.
  virtual void beforeLaunch() {}

  // Each iteration is non-blocking (FALSE), so an idle loop returns at once and the count is an
  // upper bound on the work done, not a waiting time. It suits checks that nothing happens; to
  // wait for something, use waitFor or turnUntil.
  void turns(int count = 20) {
    for (int i = 0; i < count; ++i) g_main_context_iteration(nullptr, FALSE);
  }

  // Runs the main loop and frames (where the page's deferred work runs)
  // until the script is true, for at most the tests' patience.
  void waitFor(const std::string& script) {
    const auto giveUp = tarvo::testing::patienceEnds();
    // The comparison is with the text true, so the script must yield a real boolean. That is why
    // callers write !!loaded.full: the bare image object would not read as true.
    while (result(script) != "true" && std::chrono::steady_clock::now() < giveUp) {
      // Each round turns the main loop, runs one frame and sleeps 5 ms, so work that depends on
      // either of them advances without the wait spinning at full speed.
      turns(5);
      frames(1);
      g_usleep(5000);
    }
    // Evaluated once more after the loop, so a timeout is reported with the value the script had
    // at the end. Being an EXPECT, it lets the test carry on; a later step that needs the awaited
    // object will then fail as well.
    EXPECT_EQ(result(script), "true");
  }

  // Drives frames by hand: one tick notification per frame, with no wait between them.
  void frames(int count) {
    for (int i = 0; i < count; ++i) application->notifyApplicationTick(SPObject());
  }

  std::string storagePath(io::FileSystem::StorageType type) {
    return application->getFileSystem()->getStoragePath(type);
  }

  // Initialized while the fixture is being constructed, hence before SetUp and before the test
  // body. GoogleTest makes a new fixture object for each test, so each one takes its own snapshot.
  const SavedDefaults defaults;
};

// Sorts the answers into three kinds: null for a command that was accepted or quietly ignored, the
// unknown-name error for one that fell through, and a specific message for an argument that was
// examined and refused.
TEST_F(ApplicationJSExtensionJSCoreTest, CommandsCheckTheirArguments) {
  struct Row {
    const char* script;
    std::string expected;
  };
  // The rows run in order against one page. Because call() returns text, + joins the answers:
  // three accepted calls give nullnullnull. For the climbing paths, a/../../game.js goes down one
  // folder and up two, ending above the storage's root, so it is refused although it does not
  // start with two dots.
  const Row rows[] = {
      // Without a paired web view, forward and showTheWebView are not served
      // here; the other web-view commands do nothing.
      {"call('forwardAvailable')", "false"},
      {"call('forward', '1 + 1')", unknown("forward")},
      {"call('showTheWebView', 0, 0, 10, 10)", unknown("showTheWebView")},
      {"call('reloadWebView') + call('loadInTheWebView', 'web.html') + call('setLogForwardCalls', true)",
       "nullnullnull"},
      // Commands that need an argument fall through without one.
      {"call('addForceMusic')", unknown("addForceMusic")},
      {"call('addForceMusic', 'theme')", "null"},
      {"call('setDefaultAntialias')", unknown("setDefaultAntialias")},
      {"call('setDefaultSuperSampling')", unknown("setDefaultSuperSampling")},
      {"call('setDefaultMultiSampling')", unknown("setDefaultMultiSampling")},
      {"call('setDefaultRenderQuality')", unknown("setDefaultRenderQuality")},
      {"call('setDefaultTextureReducerThreshold')", unknown("setDefaultTextureReducerThreshold")},
      {"call('setTextCacheSize') + call('setTextCacheSize', 'big')", "nullnull"},
      // The memory cap: a Number of megabytes, finite and not negative.
      {"call('setMaxMemory')",
       failure("setMaxMemory", "Missing argument 0 ('maxMemory'). Expected a 'Number' type argument.")},
      {"call('setMaxMemory', null)",
       failure("setMaxMemory", "Null argument 0 ('maxMemory'). Expected a 'Number' type argument.")},
      {"call('setMaxMemory', '64')",
       failure("setMaxMemory", "The argument 0 ('maxMemory') type is not valid. Expected a 'Number' type argument "
                               "but received a Object type.")},
      {"call('setMaxMemory', -1)",
       failure("setMaxMemory", "The argument 0 ('maxMemory') must be a finite number of megabytes, 0 (no cap) or "
                               "more, but received -1.")},
      {"call('setMaxMemory', NaN)",
       failure("setMaxMemory", "The argument 0 ('maxMemory') must be a finite number of megabytes, 0 (no cap) or "
                               "more, but received nan.")},
      {"call('setMaxMemory', Infinity)",
       failure("setMaxMemory", "The argument 0 ('maxMemory') must be a finite number of megabytes, 0 (no cap) or "
                               "more, but received inf.")},
      {"call('setNPOTEnabled')",
       failure("setNPOTEnabled", "Missing argument 0 ('enabled'). Expected a 'Number' type argument.")},
      // Loading: the five storage names only, beneath their roots, never
      // the runtime's own storage.
      {"call('loadPath', 'game.js', 'SD_CARD')",
       failure("loadPath", "stringToStorageType received an unknown storage type: SD_CARD")},
      {"call('loadPath', 'game.js', 'app_storage')",
       failure("loadPath", "stringToStorageType received an unknown storage type: app_storage")},
      {"call('loadPath', '../game.js', 'TEMPORARY_STORAGE')",
       failure("loadPath", "The path '../game.js' climbs out of TEMPORARY_STORAGE")},
      {"call('loadPath', 'a/../../game.js', 'DOCUMENTS_STORAGE')",
       failure("loadPath", "The path 'a/../../game.js' climbs out of DOCUMENTS_STORAGE")},
      {"call('loadPath', 'ls.cdf', 'INTERNAL_STORAGE')",
       failure("loadPath", "INTERNAL_STORAGE keeps the runtime's own files, not pages: 'ls.cdf'")},
      {"call('loadPath', '../../game.js')",
       failure("loadPath", "The page '../../game.js' is outside the page's storages")},
      {"call('loadInTheWebView', 'x', 'NOWHERE')",
       failure("loadInTheWebView", "stringToStorageType received an unknown storage type: NOWHERE")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(result(row.script), row.expected);
  }
  // Nothing refused was loaded.
  turns();
  // The main loop was turned first because loadPath defers its load until after the calling
  // script. Counting straight after the calls would miss a load that had been queued by mistake.
  EXPECT_EQ(listener->finished, 1);
  EXPECT_TRUE(listener->failures.empty());
  EXPECT_EQ(result("page"), "first");
}

// Only the recorded location is changed; the page that runs is still the one loaded in SetUp. The
// refusals therefore depend on where the document says it is, not on how its script was obtained.
TEST_F(ApplicationJSExtensionJSCoreTest, ARemotePageOpensNoLocalPage) {
  // The page as if it had come from a web address.
  service->getDocumentContext()->getLocation().setBasePath(io::FileSystem::EXTERNAL_STORAGE, "http://example.org/game/");
  const std::string refused = "A remote page cannot open local pages: ";
  EXPECT_EQ(result("call('loadPath', 'index.html', 'APP_STORAGE')"), failure("loadPath", refused + "'index.html'"));
  // Naming a storage makes this a request for a local page, even though the path itself looks like
  // a web address.
  EXPECT_EQ(result("call('loadPath', 'http://example.org/b/', 'EXTERNAL_STORAGE')"),
            failure("loadPath", refused + "'http://example.org/b/'"));
  // With no argument the command means the application storage's start page, which is local too.
  // The path quoted in the message is then empty.
  EXPECT_EQ(result("call('loadPath')"), failure("loadPath", refused + "''"));
  EXPECT_EQ(result("call('loadPath', 'file:///etc/hostname')"), failure("loadPath", refused + "'file:///etc/hostname'"));
  EXPECT_EQ(result("call('loadInTheWebView', 'store.html', 'DOCUMENTS_STORAGE')"),
            failure("loadInTheWebView", refused + "'store.html'"));
  turns();
  EXPECT_EQ(listener->finished, 1);
  EXPECT_TRUE(listener->failures.empty());
}

// The calls come in pairs: a value of an accepted type sets the default, then a value of another
// type answers null without throwing and must leave it alone. Only the getter tells the two apart,
// since both calls return the same text.
TEST_F(ApplicationJSExtensionJSCoreTest, RenderingDefaultsTakeNumbersAndBooleansOnly) {
  EXPECT_EQ(result("call('setDefaultAntialias', false)"), "null");
  EXPECT_FALSE(GraphicsContext::getDefaultAntialias());
  // A string or null changes nothing.
  EXPECT_EQ(result("call('setDefaultAntialias', 'true') + call('setDefaultAntialias', null)"), "nullnull");
  EXPECT_FALSE(GraphicsContext::getDefaultAntialias());
  // Numbers are accepted as booleans here: 1 turns antialiasing on.
  EXPECT_EQ(result("call('setDefaultAntialias', 1)"), "null");
  EXPECT_TRUE(GraphicsContext::getDefaultAntialias());

  // A script's result is that of its last statement, so the null checked here belongs to the
  // refused string '4'. The getter then has to show 2.5 from the first call. Both 2.5 and 0.5 are
  // exact in binary, so comparing the floats with EXPECT_EQ holds.
  EXPECT_EQ(result("call('setDefaultSuperSampling', 2.5); call('setDefaultSuperSampling', '4')"), "null");
  EXPECT_EQ(GraphicsContext::getDefaultSuperSampling(), 2.5f);
  EXPECT_EQ(result("call('setDefaultMultiSampling', 4); call('setDefaultMultiSampling', {})"), "null");
  EXPECT_EQ(GraphicsContext::getDefaultMultiSampling(), 4);
  EXPECT_EQ(result("call('setDefaultRenderQuality', 0.5)"), "null");
  EXPECT_EQ(GraphicsContext::getDefaultRenderQuality(), 0.5f);
  EXPECT_EQ(result("call('setTextCacheSize', 12)"), "null");
  EXPECT_EQ(js::core::JSCanvasRenderingContext2D::getTextCacheSize(), 12);
  // A page gets at most the largest cache, whatever it asks for.
  for (const char* asked : {"1e9", "-1", "4294967295"}) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(result(std::string("call('setTextCacheSize', ") + asked + ")"), "null");
    // The value 4294967295 is 2^32 - 1, whose low 32 bits read as a signed number are -1, so a
    // plain narrowing would give a negative size. The checks accept any size from 0 to the maximum
    // and do not fix which one is picked.
    const int32_t size = js::core::JSCanvasRenderingContext2D::getTextCacheSize();
    EXPECT_GE(size, 0);
    EXPECT_LE(size, static_cast<int32_t>(js::core::JSCanvasRenderingContext2D::MAX_TEXT_CACHE_SIZE));
  }
  EXPECT_EQ(result("call('setTextCacheSize', 12)"), "null");
  EXPECT_EQ(result("call('setNPOTEnabled', true)"), "null");
  EXPECT_TRUE(Texture2D::isNPOTEnabled());
  EXPECT_EQ(result("call('setNPOTEnabled', 0)"), "null");
  EXPECT_FALSE(Texture2D::isNPOTEnabled());

  // The reducer: a threshold alone keeps the rules; with a second argument
  // they are replaced (arrays give each element, null elements nothing).
  const js::SPTextureReducerRules before = js::WebKitTexture::getTextureReducerRules();
  EXPECT_EQ(result("call('setDefaultTextureReducerThreshold', 256)"), "null");
  EXPECT_EQ(GraphicsContext::getDefaultTextureReducerThreshold(), 256);
  // This compares pointers: the rules object itself must be the same one, not merely one with
  // equal lists.
  EXPECT_EQ(js::WebKitTexture::getTextureReducerRules(), before);
  // The two halves of the command are independent. The string 'x' is no number, so the threshold
  // stays 256, while the presence of a second argument still replaces the rules. A plain string
  // such as 'ui/' counts as a list of one.
  EXPECT_EQ(result("call('setDefaultTextureReducerThreshold', 'x', ['big/', null, 'huge/'], 'ui/')"), "null");
  EXPECT_EQ(GraphicsContext::getDefaultTextureReducerThreshold(), 256);
  js::SPTextureReducerRules rules = js::WebKitTexture::getTextureReducerRules();
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->getAllowRules(), (std::vector<std::string>{"big/", "huge/"}));
  EXPECT_EQ(rules->getDenyRules(), (std::vector<std::string>{"ui/"}));
  // A null second argument still counts as given: it replaces the rules with empty lists, and the
  // missing third argument leaves the deny list empty as well. Leaving out both arguments, as in
  // the first call with 256, keeps the old rules.
  EXPECT_EQ(result("call('setDefaultTextureReducerThreshold', 512, null)"), "null");
  rules = js::WebKitTexture::getTextureReducerRules();
  ASSERT_TRUE(rules);
  EXPECT_TRUE(rules->getAllowRules().empty());
  EXPECT_TRUE(rules->getDenyRules().empty());
  EXPECT_EQ(GraphicsContext::getDefaultTextureReducerThreshold(), 512);
}

// One megabyte is 1048576 bytes. The boundary rows follow from that: 17592186044416 is 2^44, and
// 2^44 times 2^20 is 2^64, one more than a uint64_t holds, so it becomes the maximum. One megabyte
// less gives 2^64 - 2^20 = 18446744073708503040, which fits and must come out exactly.
TEST_F(ApplicationJSExtensionJSCoreTest, MaxMemoryTurnsMegabytesIntoBytesWithoutOverflow) {
  struct Row {
    const char* megabytes;
    uint64_t bytes;
  };
  const Row rows[] = {
      {"64", 67108864u},
      {"0.5", 524288u},
      {"true", 1048576u},
      // A positive cap never becomes no cap.
      {"1e-12", 1u},
      // Past what 64 bits count: the largest count, not a wrapped one.
      {"17592186044416", std::numeric_limits<uint64_t>::max()},
      {"1e300", std::numeric_limits<uint64_t>::max()},
      {"17592186044415", 18446744073708503040u},
      {"0", 0u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.megabytes);
    // No row expects 7, so a call that answered null without storing anything would be noticed,
    // including in the row that expects 0.
    js::WebKitTexture::setMaxMemory(7);
    EXPECT_EQ(result(std::string("call('setMaxMemory', ") + row.megabytes + ")"), "null");
    EXPECT_EQ(js::WebKitTexture::getMaxMemory(), row.bytes);
  }
  // A refused value leaves the cap as it was.
  js::WebKitTexture::setMaxMemory(67108864u);
  // Only the fact of the exception matters here; the exact messages are compared in
  // CommandsCheckTheirArguments.
  EXPECT_NE(result("call('setMaxMemory', -64)").find("threw: "), std::string::npos);
  EXPECT_EQ(js::WebKitTexture::getMaxMemory(), 67108864u);
}

// Page helpers that draw into a new offscreen canvas and read it back.
const char* const DRAWING = R"JS(
function pixels(canvas) {
  return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
}
// The number of pixels whose alpha lies strictly between 0 and 255, and of
// those fully opaque.
function alphaCounts(canvas) {
  var data = pixels(canvas), partial = 0, opaque = 0;
  for (var i = 3; i < data.length; i += 4) {
    if (data[i] === 255) opaque++; else if (data[i] > 0) partial++;
  }
  return {partial: partial, opaque: opaque};
}
function triangle() {
  var canvas = document.createElement('canvas');
  canvas.width = 32; canvas.height = 32;
  var c = canvas.getContext('2d');
  c.fillStyle = '#ff0000';
  c.beginPath(); c.moveTo(0, 0); c.lineTo(32, 5); c.lineTo(3, 32); c.closePath(); c.fill();
  return alphaCounts(canvas);
}
// The image data's width and the pixels a 2x1 rectangle covers in it.
function drawnPixels() {
  var canvas = document.createElement('canvas');
  canvas.width = 32; canvas.height = 32;
  var c = canvas.getContext('2d');
  c.fillStyle = '#ff0000';
  c.fillRect(0, 0, 2, 1);
  var data = c.getImageData(0, 0, 32, 32), covered = [];
  for (var i = 3; i < data.data.length; i += 4) {
    if (data.data[i]) covered.push(((i - 3) / 4) % data.width + ',' + Math.floor((i - 3) / 4 / data.width));
  }
  return data.width + ': ' + covered.join(' ');
}
// A large circle whose top arc crosses the canvas: the coarser its
// flattening, the further its chords fall inside the arc.
function bigCircle() {
  var canvas = document.createElement('canvas');
  canvas.width = 64; canvas.height = 64;
  var c = canvas.getContext('2d');
  c.fillStyle = '#0000ff';
  // The upper half of the circle, an arc the path flattens (a whole circle
  // is drawn from its equation, at any quality).
  c.beginPath(); c.arc(32, 2032, 2000, Math.PI, Math.PI * 2); c.closePath(); c.fill();
  return alphaCounts(canvas).opaque;
}
// A 2x2 checker canvas drawn four times larger: linear sampling blends
// neighbours, nearest sampling keeps every pixel one of the two colours.
function scaledChecker() {
  var small = document.createElement('canvas');
  small.width = 2; small.height = 2;
  var s = small.getContext('2d');
  s.fillStyle = '#000000'; s.fillRect(0, 0, 2, 2);
  s.fillStyle = '#ffffff'; s.fillRect(0, 0, 1, 1); s.fillRect(1, 1, 1, 1);
  var big = document.createElement('canvas');
  big.width = 8; big.height = 8;
  big.getContext('2d').drawImage(small, 0, 0, 8, 8);
  var data = pixels(big), mixed = 0;
  for (var i = 0; i < data.length; i += 4) if (data[i] !== 0 && data[i] !== 255) mixed++;
  return mixed;
}
)JS";

// Each drawing helper makes its own canvas, so a default set just before the call applies to it.
// Canvases made earlier are not examined.
TEST_F(ApplicationJSExtensionJSCoreTest, RenderingDefaultsChangeWhatNewCanvasesDraw) {
  service->evaluateJavaScript(DRAWING);
  // Multisampling: one sample draws hard edges; four give partial coverage.
  EXPECT_EQ(result("triangle().partial"), "0");
  EXPECT_EQ(result("call('setDefaultMultiSampling', 4)"), "null");
  // With four samples, a pixel on a slanted edge can have one to three of them covered, which
  // gives an alpha between 0 and 255. How many such pixels there are depends on the sample
  // positions, so the test asks only that there are some.
  EXPECT_NE(result("triangle().partial"), "0");
  EXPECT_EQ(result("call('setDefaultMultiSampling', 0)"), "null");
  EXPECT_EQ(result("triangle().partial"), "0");

  // Supersampling: a canvas made afterwards is drawn, and read back, at
  // twice its resolution.
  EXPECT_EQ(result("drawnPixels()"), "32: 0,0 1,0");
  // At a factor of 2 the 32-pixel canvas is read back 64 pixels wide, and the 2x1 rectangle covers
  // 4x2 = 8 pixels. In drawnPixels the alpha byte at index 259 belongs to pixel (259 - 3) / 4 =
  // 64, which is column 0 of row 1 at that width.
  EXPECT_EQ(result("call('setDefaultSuperSampling', 2); drawnPixels()"), "64: 0,0 1,0 2,0 3,0 0,1 1,1 2,1 3,1");
  EXPECT_EQ(result("call('setDefaultSuperSampling', 1); drawnPixels()"), "32: 0,0 1,0");

  // Render quality: a coarse flattening cuts into the big circle.
  const int fine = std::stoi(result("call('setDefaultRenderQuality', 1); bigCircle()"));
  // A larger quality value means a coarser flattening. The default stays at 1000 for the rest of
  // the test, which does not disturb the checker checks below, since they fill rectangles and draw
  // an image but flatten no arc.
  const int coarse = std::stoi(result("call('setDefaultRenderQuality', 1000); bigCircle()"));
  // The circle's centre is at y = 2032 with radius 2000, so its top is at y = 32 and it fills the
  // lower 32 rows of 64 pixels, 2048 in all. At the canvas's sides the arc has dropped only about
  // 32 * 32 / 4000 = 0.26 pixels, so a fine flattening loses less than one row of 64.
  EXPECT_GT(fine, 32 * 64 - 64);
  // The coarse outline must lose more than a whole further row, so a few differing edge pixels are
  // not enough to pass.
  EXPECT_LT(coarse, fine - 64);

  // Antialiasing off: canvases made afterwards are sampled nearest.
  EXPECT_NE(result("scaledChecker()"), "0");
  // Both the 2x2 canvas and the 8x8 canvas it is drawn into are made inside the call, after the
  // default has changed.
  EXPECT_EQ(result("call('setDefaultAntialias', false); scaledChecker()"), "0");
  EXPECT_NE(result("call('setDefaultAntialias', true); scaledChecker()"), "0");
}

// The same kind of image is loaded three times, under no new rules, a deny rule and an allow rule,
// and the count of grey pixels shows whether its texture was reduced.
TEST_F(ApplicationJSExtensionJSCoreTest, TheTextureReducerHalvesImagesItsRulesAllow) {
  // Needed first: blurred(), defined in the next script, reads its canvas through pixels() from
  // DRAWING.
  service->evaluateJavaScript(DRAWING);
  // The shades used are 255, 254 and 253, all above the 239 limit in blurred(), so an unreduced
  // image counts no grey pixels whichever shade it received. The image is stored in loaded only
  // from onload, so a name appears there once it can be drawn.
  service->evaluateJavaScript(R"JS(
    // An 8x8 checker of single pixels as a PNG data URL, its white a shade
    // of its own per image so that no image shares another's texture.
    var loaded = {}, shade = 255;
    function load(name) {
      var checker = document.createElement('canvas');
      checker.width = 8; checker.height = 8;
      var k = checker.getContext('2d');
      k.fillStyle = '#000000'; k.fillRect(0, 0, 8, 8);
      k.fillStyle = 'rgb(' + shade + ',' + shade + ',' + shade + ')';
      shade--;
      for (var y = 0; y < 8; y++) for (var x = (y % 2); x < 8; x += 2) k.fillRect(x, y, 1, 1);
      var image = new Image();
      image.onload = function() { loaded[name] = image; };
      image.src = checker.toDataURL();
    }
    // Pixels neither black nor white once the image is drawn at its size.
    function blurred(name) {
      var canvas = document.createElement('canvas');
      canvas.width = 8; canvas.height = 8;
      canvas.getContext('2d').drawImage(loaded[name], 0, 0, 8, 8);
      var data = pixels(canvas), grey = 0;
      for (var i = 0; i < data.length; i += 4) if (data[i] > 16 && data[i] < 239) grey++;
      return grey;
    }
  )JS");
  result("load('full')");
  waitFor("!!loaded.full");
  // The baseline: drawn at its own size, the checker shows no grey. If this did not hold, the
  // later counts would say nothing about the reducer, so the test stops here.
  ASSERT_EQ(result("blurred('full')"), "0");

  // Over the threshold, a source the rules deny keeps its pixels...
  EXPECT_EQ(result("call('setDefaultTextureReducerThreshold', 4, null, 'data:'); load('denied')"), "undefined");
  waitFor("!!loaded.denied");
  EXPECT_EQ(result("blurred('denied')"), "0");
  // ...and one they allow is halved: every pixel is a blend.
  EXPECT_EQ(result("call('setDefaultTextureReducerThreshold', 4, ['data:image/png']); load('reduced')"),
            "undefined");
  waitFor("!!loaded.reduced");
  // Halving averages each 2x2 block of the checker, two black pixels and two nearly white ones, to
  // about 127, which lies between 16 and 239. Drawn back at 8x8, all 64 pixels are then grey. The
  // allow call also replaced the previous rules, so the earlier deny of 'data:' no longer applies.
  EXPECT_EQ(result("blurred('reduced')"), "64");
}

// Measures the growth of the total texture memory around one image load at a time, first with
// non-power-of-two textures off and then on.
TEST_F(ApplicationJSExtensionJSCoreTest, NonPowerOfTwoTexturesHoldImagesAtTheirOwnSize) {
  // With a cap the texture memory is counted: a 3x3 image takes a 4x4
  // texture until non-power-of-two textures are on.
  EXPECT_EQ(result("call('setMaxMemory', 1024)"), "null");
  // Both data URLs are made before the first measurement, so building them is not counted in it.
  // The two images differ in colour so that the second load does not reuse the first one's
  // texture, and the images array keeps loaded images referenced by the page.
  service->evaluateJavaScript(R"JS(
    var sources = [], images = [];
    for (var n = 0; n < 2; n++) {
      var canvas = document.createElement('canvas');
      canvas.width = 3; canvas.height = 3;
      var c = canvas.getContext('2d');
      c.fillStyle = n ? '#00ff00' : '#ff0000';
      c.fillRect(0, 0, 3, 3);
      sources.push(canvas.toDataURL());
    }
    function load(n) {
      var image = new Image();
      image.onload = function() { images[n] = image; };
      image.src = sources[n];
    }
  )JS");
  uint64_t before = js::WebKitTexture::getTotalMemory();
  result("load(0)");
  waitFor("!!images[0]");
  // Four bytes per pixel: 4 * 4 * 4 = 64 bytes for the padded texture, against 3 * 3 * 4 = 36
  // further down.
  EXPECT_EQ(js::WebKitTexture::getTotalMemory() - before, 4u * 4u * 4u);
  EXPECT_EQ(result("call('setNPOTEnabled', true)"), "null");
  // Read again, because the total now includes the first image.
  before = js::WebKitTexture::getTotalMemory();
  result("load(1)");
  waitFor("!!images[1]");
  EXPECT_EQ(js::WebKitTexture::getTotalMemory() - before, 3u * 3u * 4u);
}

TEST_F(ApplicationJSExtensionJSCoreTest, PauseStopsFramesAndTimersUntilResume) {
  // The frame function calls itself once as the script is evaluated, so the counts start at 0/1
  // before any frame or timer has run.
  service->evaluateJavaScript(R"JS(
    var ticks = 0, framesRun = 0;
    setInterval(function() { ticks++; }, 1);
    (function frame() { framesRun++; requestAnimationFrame(frame); })();
    function counts() { return ticks + '/' + framesRun; }
  )JS");
  frames(3);
  const std::string running = result("counts()");
  EXPECT_NE(running, "0/1");
  // No frames are run between reading the counts and this call, so the value in running is also
  // the state at the moment of the pause.
  EXPECT_EQ(result("call('pause')"), "null");
  EXPECT_TRUE(service->getDocumentContext()->isPaused());
  frames(5);
  // Scripts can still be evaluated while the page is paused; only its timers and animation frames
  // stand still.
  EXPECT_EQ(result("counts()"), running);
  // A second pause is undone by one resume.
  EXPECT_EQ(result("call('pause') + call('resume')"), "nullnull");
  EXPECT_FALSE(service->getDocumentContext()->isPaused());
  frames(3);
  // Builds the comparison from the recorded text: with running equal to 12/4 the script becomes
  // ticks > 12 && framesRun > 4. Both counters have to move on, not just one of them.
  EXPECT_EQ(result("ticks > " + running.substr(0, running.find('/')) + " && framesRun > " +
                   running.substr(running.find('/') + 1)),
            "true");
}

TEST_F(ApplicationJSExtensionJSCoreTest, LoadPathAndReloadRunTheNewPageAfterTheCallingScript) {
  // The pages after the first call the extension themselves.
  const std::string app = "ext.VREK_APP.makeCall";
  bundleFile("levels/two.js", "var page = 'second';");
  // The call returns before anything is loaded: the calling page still runs.
  EXPECT_EQ(result("var marker = 1; call('loadPath', 'levels/two.js') + page"), "nullfirst");
  EXPECT_EQ(listener->finished, 1);
  // The finished count goes up by one with each load in this test, so each wait names the exact
  // total it expects.
  turnUntil([this] { return listener->finished == 2; });
  // The marker variable set in the first page is undefined here, which shows that the new page has
  // a global scope of its own.
  EXPECT_EQ(result("page + typeof marker"), "secondundefined");
  // The new page's relative path resolves against its own folder.
  bundleFile("levels/three.js", "var page = 'third';");
  // The current page is levels/two.js, so ./three.js means levels/three.js.
  EXPECT_EQ(result(app + "('loadPath', './three.js')"), "null");
  turnUntil([this] { return listener->finished == 3; });
  EXPECT_EQ(result("page"), "third");

  // A path and a storage name: the path beneath that storage's root.
  const std::string temporary = storagePath(io::FileSystem::TEMPORARY_STORAGE);
  // This file lies in the temporary storage rather than the bundle, so it is written through the
  // shell. Its loads counter would reach 2 if a reload ran the script again in the same global
  // scope.
  ASSERT_EQ(system(("mkdir -p '" + temporary + "/saved' && echo \"var page = 'saved'; var loads = "
                    "(window.loads || 0) + 1;\" > '" + temporary + "/saved/game.js'")
                       .c_str()),
            0);
  EXPECT_EQ(result(app + "('loadPath', '/saved/./game.js', 'TEMPORARY_STORAGE')"), "null");
  turnUntil([this] { return listener->finished == 4; });
  EXPECT_EQ(result("page"), "saved");
  // The leading slash and the ./ step are dropped: /saved/./game.js becomes saved/game.js beneath
  // the storage's root.
  EXPECT_EQ(service->getURL(), "saved/game.js");

  // Reload repeats the last load, into a fresh page.
  EXPECT_EQ(result("page = 'changed'; " + app + "('reload') + page"), "nullchanged");
  turnUntil([this] { return listener->finished == 5; });
  // The page variable has its original value again and loads is 1, not 2.
  EXPECT_EQ(result("page + loads"), "saved1");

  // No argument: the application storage's start page.
  bundleFile("index.html", "<html><body><script>var page = 'start';</script></body></html>");
  EXPECT_EQ(result(app + "('loadPath')"), "null");
  turnUntil([this] { return listener->finished == 6; });
  EXPECT_EQ(result("page"), "start");
  EXPECT_TRUE(listener->failures.empty());
}

// A paired runtime standing in for the web view: it records what it is
// asked, answers evaluations with a text made from the script, and can run
// a hook inside a synchronous evaluation.
class RecordingRuntime : public js::AbstractJavaScriptService {
 public:
  // The prefixes evaluate, result and async keep the three ways of running a script apart in
  // calls, so a test can tell which one the extension chose.
  void evaluateJavaScript(const std::string& script) override { calls.push_back("evaluate:" + script); }
  std::string evaluateJavaScriptAndGetResult(const std::string& script) override {
    // Recorded before the hook runs, so when the hook makes further calls the outer one still
    // comes first in the list.
    calls.push_back("result:" + script);
    if (duringEvaluation) return duringEvaluation();
    return "answer:" + script;
  }
  void evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) override {
    calls.push_back("async:" + script);
    // The outcome is fixed when the request is made; changing failAsync afterwards does not affect
    // an answer already scheduled.
    const SPError error = failAsync ? Error::New("the web page threw") : SPError();
    const std::string text = failAsync ? std::string() : "later:" + script;
    // The scheduler delivers the answer after this method has returned, so the caller sees a truly
    // deferred result. The lambda holds its own copy of the callback, because the reference passed
    // in may no longer be valid by then.
    framework::Application::getInstance()->getScheduler()->scheduleFunctionCallAfterDelay(
        [callback, text, error] { callback(text, error); }, 0);
  }
  void loadFromPath(const std::string& path) override { calls.push_back("load:" + path); }
  void loadFromPath(io::FileSystem::StorageType type, const std::string& path) override {
    // The storage type is recorded as its number, so expected texts such as
    // load:4:store/index.html depend on the order of that enumeration.
    calls.push_back("load:" + std::to_string(type) + ":" + path);
  }
  void reload() override { calls.push_back("reload"); }
  void reset() override {}
  void show() override { calls.push_back("show"); }
  void showInRect(const Rect& r) override {
    // The coordinates are cut to whole numbers so that the text has no decimals; a fraction in a
    // rectangle would not show in the record.
    calls.push_back("showInRect:" + std::to_string(static_cast<int>(r.x)) + "," + std::to_string(static_cast<int>(r.y)) +
                    "," + std::to_string(static_cast<int>(r.width)) + "," +
                    std::to_string(static_cast<int>(r.height)));
  }
  void hide() override {}
  void addExtension(const js::SPJavaScriptExtension&) override {}
  void setBasePath(io::FileSystem::StorageType, const std::string&) override {}
  bool shouldAppFinish() override { return true; }
  std::string getURL() override { return "http://example.org/store.html"; }
  void setWebGLEnabled(bool) override {}
  bool isWebGLEnabled() override { return false; }
  void setRemoteDebuggingEnabled(bool, int32_t) override {}
  void pause() override { calls.push_back("pause"); }
  void resume() override { calls.push_back("resume"); }
  bool isWebViewRuntime() override { return true; }
  js::SPJavaScriptExtension createApplicationJSExtension() override { return js::SPJavaScriptExtension(); }
  void set(const std::string& name, const SPObject&) override {
    if (name != "bridgeJavaScriptService") Object::set(name, SPObject());
  }

  // Lets a test decide when the web page has loaded or failed, since the recorded load calls above
  // notify nobody by themselves.
  void pageLoaded() { notifyLoadFinished(); }
  void pageFailed(const std::string& message) { notifyLoadFailed(Error::New(message)); }
  size_t listenerCount() const { return serviceListeners.size(); }

  std::vector<std::string> calls;
  bool failAsync = false;
  // When set, it supplies the answer to a synchronous evaluation instead of the default text. A
  // hook that captures a test's local variables by reference must not be called after they are
  // gone.
  std::function<std::string()> duringEvaluation;
};

class PairedRuntimeTest : public ApplicationJSExtensionJSCoreTest {
 protected:
  // The pairing is made before the application launches and before PAGE loads, so the first page
  // already finds its partner.
  void beforeLaunch() override { service->set("bridgeJavaScriptService", webView); }

  // Gives empty text when nothing has been recorded, so a missing call shows up as a failed
  // comparison rather than as reading the back of an empty vector.
  std::string lastCall() { return webView->calls.empty() ? std::string() : webView->calls.back(); }

  const std::shared_ptr<RecordingRuntime> webView = std::make_shared<RecordingRuntime>();
};

TEST_F(PairedRuntimeTest, ForwardEvaluatesInThePairedRuntimeBothWays) {
  EXPECT_EQ(result("call('forwardAvailable')"), "true");
  // The quotes come from JSON.stringify in call(): the answer is a string, unlike the bare true
  // above.
  EXPECT_EQ(result("call('forward', 'document.title')"), "\"answer:document.title\"");
  EXPECT_EQ(lastCall(), "result:document.title");
  // Without a script it is not served here.
  EXPECT_EQ(result("call('forward')"), unknown("forward"));

  // Only a Boolean sets the log flag; then each synchronous forward logs
  // its script.
  LogCaptureScope log;
  // The number 1 is ignored without an error, and the forward in the same script still works. The
  // log is checked after each form, so the flag has to change exactly at the Boolean.
  EXPECT_EQ(result("call('setLogForwardCalls', 1) + call('forward', 'a()')"), "null\"answer:a()\"");
  EXPECT_FALSE(log.mentions("LOGGING FORWARD CALL IN MIRETHJS -> a()"));
  EXPECT_EQ(result("call('setLogForwardCalls', true) + call('forward', 'b()')"), "null\"answer:b()\"");
  EXPECT_TRUE(log.mentions("LOGGING FORWARD CALL IN MIRETHJS -> b()"));

  // The asynchronous form answers later with the text and the error.
  EXPECT_EQ(result(R"JS(
    var answers = [];
    app.makeCallAsync('forward', 'score()', function(text, error) { answers.push(text + '|' + error); });
    answers.length
  )JS"),
            "0");
  // The request has already reached the paired runtime although answers was still empty: only the
  // reply is deferred, not the call.
  EXPECT_EQ(lastCall(), "async:score()");
  turnUntil([this] { return result("answers.length") == "1"; });
  // On success the callback's error is null, which string joining turns into the word null.
  EXPECT_EQ(result("answers[0]"), "later:score()|null");
  webView->failAsync = true;
  result("app.makeCallAsync('forward', 'boom()', function(text, error) { answers.push(text + '|' + error.message); })");
  turnUntil([this] { return result("answers.length") == "2"; });
  // On failure the text is empty, so nothing stands before the bar, and the error arrives as an
  // object with a message.
  EXPECT_EQ(result("answers[1]"), "|the web page threw");
}

TEST_F(PairedRuntimeTest, ASynchronousForwardBackFailsAtOnce) {
  // The web page, evaluating this page's forward, forwards back
  // synchronously: the inner forward would wait on a runtime that waits on
  // it.
  std::string inner;
  // The hook runs while the outer result() is still on the stack, so its own result() enters the
  // page's service a second time. What the inner forward answered is kept in a local for checking
  // afterwards.
  webView->duringEvaluation = [this, &inner] {
    inner = result("call('forward', 'back()')");
    return std::string("outer done");
  };
  // The refusal stays inside the inner call: the outer forward still returns its own answer.
  EXPECT_EQ(result("call('forward', 'there()')"), "\"outer done\"");
  EXPECT_EQ(inner, failure("forward", "A synchronous forward cannot wait on a runtime that is waiting on this one: "
                                      "the other runtime is in a synchronous forward to this page. Use "
                                      "makeCallAsync('forward', script, callback)."));
  // Once the outer forward has returned, forwarding works again.
  webView->duringEvaluation = nullptr;
  EXPECT_EQ(result("call('forward', 'again()')"), "\"answer:again()\"");
}

// After each command the last recorded call is compared, which shows both that the command arrived
// and how its arguments were translated.
TEST_F(PairedRuntimeTest, WebViewCommandsReachThePairedRuntime) {
  struct Row {
    const char* script;
    const char* call;
  };
  // A rectangle needs all four arguments as numbers. With one missing, or given as the string
  // '300', the command shows the web view without a rectangle instead of throwing. A load naming
  // no storage gets its type from the path: store.html and an https address are recorded under
  // different numbers.
  const Row rows[] = {
      {"call('showTheWebView', 1, 2, 300, 400)", "showInRect:1,2,300,400"},
      {"call('showTheWebView', 1, 2, 300)", "show"},
      {"call('showTheWebView', 1, 2, '300', 400)", "show"},
      {"call('showTheWebView')", "show"},
      {"call('reloadWebView')", "reload"},
      {"call('loadInTheWebView', 'store/index.html', 'DOCUMENTS_STORAGE')", "load:4:store/index.html"},
      {"call('loadInTheWebView', 'store.html')", "load:0:store.html"},
      {"call('loadInTheWebView', 'https://example.org/news')", "load:2:https://example.org/news"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(result(row.script), "null");
    EXPECT_EQ(lastCall(), row.call);
  }
  // Taken before the refused path so that the count can show nothing was passed on; lastCall()
  // alone could not tell a refusal from a repeated call.
  const size_t count = webView->calls.size();
  EXPECT_EQ(result("call('loadInTheWebView', '../x.html', 'APP_STORAGE')"),
            failure("loadInTheWebView", "The path '../x.html' climbs out of APP_STORAGE"));
  EXPECT_EQ(webView->calls.size(), count);
}

TEST_F(PairedRuntimeTest, ThePairedRuntimesPageLoadsBecomeEventsWhileThePageLives) {
  // One listener is already registered once the first page has loaded, before the page has
  // forwarded anything.
  EXPECT_EQ(webView->listenerCount(), 1u);
  webView->pageLoaded();
  webView->pageFailed("The server responded with status 404 (Not Found)");
  // The load event carries the paired runtime's URL from getURL(), the failure event the error's
  // message, and they arrive in the order they were raised.
  EXPECT_EQ(result("events.join(',')"),
            "forwardpageload:http://example.org/store.html,"
            "forwardpagefail:The server responded with status 404 (Not Found)");
  // A new page of this runtime is listened for once, not twice.
  service->loadFromPath(io::FileSystem::APP_STORAGE, "page.js");
  // The previous page's listener has to go when its page does. If it stayed, the count would grow
  // by one with each page loaded.
  EXPECT_EQ(webView->listenerCount(), 1u);
  webView->pageLoaded();
  // The new page begins with an empty events array, so this single entry shows both that the
  // earlier events are gone and that one page load raises one event.
  EXPECT_EQ(result("events.join(',')"), "forwardpageload:http://example.org/store.html");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
