// The window inside a Linux application: dialogs through the headless
// responder, the viewport of meta elements, device events from fed
// sensors, online and offline events, and geolocation from replayed
// positions.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "linux/framework/LinuxSystemInfo.h"
#include "linux/input/LinuxAccelerometer.h"
#include "linux/input/LinuxGyroscope.h"
#include "linux/location/LinuxLocationManager.h"
#include "support/MainLoop.h"
#include "tarvo/Data.h"
#include "tarvo/Log.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/util/MessageBox.h"

namespace tarvo {
namespace testing {
namespace {


// Runs scripts in a real page and checks what the window does with dialogs, viewport settings,
// sensors, reachability and positions. The fixture installs sensors that read a clock it owns. A
// test feeds them values and calls tick(), which moves the clock and notifies the application,
// then reads the outcome back as text from script variables. Results that come through the main
// loop, such as accelerometer samples, dialog answers and replayed positions, are waited for with
// iterateUntil or iterateMainLoopUntil. A replay file has to be set before the script makes the
// geolocation call that starts the service.
const double DEGREES_PER_RADIAN = input::LinuxGyroscope::DEGREES_PER_RADIAN;

// A listener of the gyroscope that is not the window's.
class CountingGyroscopeListener : public input::GyroscopeListener {
 public:
  void gyroscopeUpdated(const input::GyroscopeData&) override { ++readings; }
  int readings = 0;
};

// Owns the sensor clock, the log capture and the replay file counter. The helpers below assume
// that SetUp has succeeded, because they use the application and its context without checking
// them.
class WindowDevicesTest : public DocumentContextTest {
 protected:
  WindowDevicesTest() : DocumentContextTest("window") {
    logMinimumLevel = 0;
    // The factory captures the address of the member and not its value, so the sensors see each
    // later change of the clock. The fixture must therefore outlive the sensors that hold this
    // clock.
    int64_t* now = &nanoseconds;
    drop = [now](ServicedApplication& app) {
      // Sensors on a clock the test steps, fed by the test.
      const util::Timer::Clock clock = [now]() { return *now; };
      app.gyroscope = std::make_shared<input::LinuxGyroscope>(std::string(), clock);
      app.accelerometer = std::make_shared<input::LinuxAccelerometer>(std::string(), clock);
    };
  }

  void SetUp() override {
    // The replay variables are removed before the base SetUp runs, so nothing that reads them from
    // there on picks up a recording named in the developer's shell.
    unsetenv("MIRETHJS_LOCATION_REPLAY");
    unsetenv("MIRETHJS_GYROSCOPE_REPLAY");
    unsetenv("MIRETHJS_ACCELEROMETER_REPLAY");
    DocumentContextTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone. Without this check the
    // lines below would go on to use a context that may not exist.
    if (HasFatalFailure()) return;
    log = std::make_shared<LogCapture>();
    // Capturing starts before the global context does, so messages logged while it starts are
    // captured too.
    Log::addLogListener(log);
    context->initGlobalContext();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so log and application may
    // still be null here.
    if (log) Log::removeLogListener(log);
    endDocumentContext();
    if (application) {
      // A test that stops at a failed ASSERT can leave a sensor running. The sensors are stopped
      // after the page has ended and before the base class tears down the rest.
      if (gyroscope()->isStarted()) gyroscope()->stop();
      if (accelerometer()->isStarted()) accelerometer()->stop();
    }
    DocumentContextTest::TearDown();
  }

  // Runs a script of asserts: `assert` records failures in `failures`.
  void check(const std::string& script) {
    // Declaring failures again gives each check an empty list, so an earlier failure is not
    // reported twice. A failed assert does not stop the script, which lets one run report several
    // messages.
    text("var failures = []; function assert(c, m) { if (!c) failures.push(m); }");
    text(script);
    EXPECT_EQ(text("failures.join('\\n')"), "") << script;
  }

  std::shared_ptr<input::LinuxGyroscope> gyroscope() {
    // The static cast does no check at run time. It holds because the constructor's factory puts a
    // LinuxGyroscope into the application.
    return std::static_pointer_cast<input::LinuxGyroscope>(application->getGyroscope());
  }
  std::shared_ptr<input::LinuxAccelerometer> accelerometer() {
    return std::static_pointer_cast<input::LinuxAccelerometer>(application->getAccelerometer());
  }
  std::shared_ptr<location::LinuxLocationManager> locationManager() {
    return std::static_pointer_cast<location::LinuxLocationManager>(application->getLocationManager());
  }
  // One frame later: the running sensors deliver what they were fed.
  void tick() {
    // One tick is 40 ms in nanoseconds. The clock moves before the notification, so sensors that
    // compare times during the tick already see the new one: from the start value 1, the first
    // tick runs at 40000001.
    nanoseconds += 40000000;
    application->notifyApplicationTick(SPObject());
  }
  std::string replayFile(const std::vector<std::string>& lines) {
    // The counter gives each call its own file, replay1.jsonl and then replay2.jsonl, so a second
    // recording never overwrites one still in use. The stream is closed on return, before the
    // caller can hand the path on.
    const std::string path = root + "/replay" + std::to_string(++files) + ".jsonl";
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << "\n";
    return path;
  }
  bool iterateUntil(const std::string& condition) {
    // The result is compared with the text "true", so the condition must be a boolean expression.
    // A merely truthy value such as a count of 1 would never end the wait.
    return iterateMainLoopUntil([this, condition]() { return text(condition) == "true"; });
  }

  int64_t nanoseconds = 1;
  int files = 0;
  std::shared_ptr<LogCapture> log;
};

// --- Dialogs.

TEST_F(WindowDevicesTest, AlertLogsItsTextAndTheHeadlessResponderAnswersIt) {
  // The doubled backslash leaves the escape to JavaScript, so the page's string holds a real NUL
  // character. The log shows it as the character \x01, and the text after it is not cut off.
  text("alert('hello\\u0000world'); alert();");
  EXPECT_TRUE(log->has(VREK_LOG_LEVEL_INFO, std::string("hello\x01world")));
  EXPECT_TRUE(log->mentions("Dialog \"Alert\": hello\x01world [OK], answered headless with [OK]"));
  size_t alerts = 0;
  // Counting messages that begin with the dialog prefix leaves out the separate line that holds
  // just the alert's text.
  for (const std::string& message : log->messages()) alerts += message.find("Dialog \"Alert\"") == 0 ? 1 : 0;
  EXPECT_EQ(alerts, 1u) << "alert without an argument shows nothing";
}

TEST_F(WindowDevicesTest, ConfirmAndPromptAnswerAsTheResponderIsConfigured) {
  struct Row {
    const char* label;
    util::HeadlessDialogResponder::Answer answer;
    const char* confirmResult;
    const char* promptResult;
  };
  // The answers build on one another: ok changes just the cancel flag of the default, and the
  // other two copy ok and change one aspect more.
  util::HeadlessDialogResponder::Answer ok;
  ok.cancel = false;
  util::HeadlessDialogResponder::Answer typed = ok;
  typed.hasText = true;
  typed.text = "typed \u00e9";
  util::HeadlessDialogResponder::Answer missingButton = ok;
  // A confirm or prompt box has two buttons, Cancel and OK, so index 5 is out of range even though
  // cancel is false.
  missingButton.buttonIndex = 5;
  const Row rows[] = {
      {"the default answer cancels", util::HeadlessDialogResponder::Answer(), "false", "null"},
      {"OK keeps the prompt's default text", ok, "true", "'the default'"},
      {"OK with a text answers that text", typed, "true", "'typed \u00e9'"},
      {"a button the box does not have cancels", missingButton, "false", "null"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    application->getDialogResponder()->setAnswer(row.answer);
    // The strict comparison happens inside the script, so null is told apart from the string
    // 'null' and false from an empty string.
    EXPECT_EQ(text(std::string("confirm('Sure?') === ") + row.confirmResult), "true");
    EXPECT_EQ(text(std::string("prompt('Name?', 'the default') === ") + row.promptResult), "true");
  }
  EXPECT_TRUE(log->mentions("Dialog \"Prompt\": Name? [Cancel] [OK]"));
}

TEST_F(WindowDevicesTest, AShownBoxAnswersOnALaterTurnOfTheMainLoop) {
  util::HeadlessDialogResponder::Answer ok;
  ok.cancel = false;
  application->getDialogResponder()->setAnswer(ok);
  // The cancel button takes index 0 and the further buttons follow, so "Yes" is expected as index
  // 1.
  util::SPMessageBox box = util::MessageBox::New("Title", "Message", "No", {"Yes"});
  ASSERT_TRUE(box);
  int calls = 0;
  // The start values -1 and true are the opposite of the expected answer, so a callback that
  // passes nothing useful cannot pass the test.
  int32_t index = -1;
  bool cancelled = true;
  // The callback writes to locals of this test, so the main loop has to deliver the answer before
  // the test returns.
  box->show([&](int32_t button, bool wasCancelled) {
    ++calls;
    index = button;
    cancelled = wasCancelled;
  });
  EXPECT_EQ(calls, 0) << "never inside show";
  EXPECT_TRUE(iterateMainLoopUntil([&]() { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(cancelled);
}

// --- Viewport.

TEST_F(WindowDevicesTest, ViewportMetaKeysSetTheScale) {
  // The scale is 320 divided by the page's width in CSS pixels. At density 2 the device width is
  // 320 / 2 = 160, which gives 2. An initial-scale of 2 halves that to 80, which gives 4. A
  // minimum-scale of 1 raises a width of 100 to 160 and leaves 640 alone, while a maximum-scale of
  // 4 lowers 160 to 40, which gives 8.
  std::static_pointer_cast<framework::LinuxSystemInfo>(application->getSystemInfo())->setScreenSize(320, 240, 2.0f);
  struct Row {
    const char* label;
    const char* content;
    float scale;
  };
  // The application is 320 pixels wide on a screen of density 2.
  const Row rows[] = {
      {"device-width: one CSS pixel is one point", "width=device-width, initial-scale=1, user-scalable=no", 2.0f},
      {"a width in CSS pixels", "width=640", 0.5f},
      {"a width with a unit reads its number", "width=320px", 1.0f},
      {"a width of 0 counts as none", "width=0", 1.0f},
      {"a width that is no number counts as none", "width=abc", 1.0f},
      {"initial-scale alone", "initial-scale=2", 4.0f},
      {"minimum-scale raises a small width", "width=100, minimum-scale=1", 2.0f},
      {"minimum-scale leaves a large width", "width=640; minimum-scale=1", 0.5f},
      {"maximum-scale lowers the width", "width=device-width, maximum-scale=4", 8.0f},
      {"a negative scale is ignored", "initial-scale=-1", 1.0f},
      {"only other keys", "user-scalable=no", 1.0f},
      // 1e308 written out: the density times it overflows, which would
      // leave a width of 0 and an infinite scale.
      {"a scale too large for any width keeps the scale", nullptr, 1.0f},
  };
  // The value itself still fits a double, whose largest is about 1.8e308, so it parses as a number
  // and only the multiplication by the density overflows.
  const std::string hugeScale = "maximum-scale=1" + std::string(308, '0');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The context is fetched anew in each round because the previous round ended the one it used.
    JSGlobalContextRef ctx = context->getGlobalContext();
    JSObjectRef meta = context->createElement(ctx, "meta");
    ASSERT_NE(meta, nullptr);
    JSStringRef name = JSStringCreateWithUTF8CString("meta");
    // As a property of the global object the element can be named by the script, and it stays
    // reachable for the garbage collector.
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, meta, kJSPropertyAttributeNone, nullptr);
    // The created string is owned by the caller and must be released once the property is set.
    JSStringRelease(name);
    text("meta.name = 'viewport'; meta.content = '" + (row.content != nullptr ? row.content : hugeScale) + "';");
    EXPECT_FLOAT_EQ(context->getViewportScale(), row.scale);
    // std::to_string writes six decimals, which is exact for the scales in this table: 0.5 becomes
    // 0.500000 and innerWidth must be 640. A scale such as 1/3 would be rounded and fail the
    // strict comparison.
    EXPECT_EQ(text("innerWidth === 320 / " + std::to_string(row.scale)), "true");
    // The next row starts from a new global context.
    context->endGlobalContext();
    context->initGlobalContext();
    EXPECT_FLOAT_EQ(context->getViewportScale(), 1.0f);
  }
}

TEST_F(WindowDevicesTest, OnlyAMetaNamedViewportAppliesAndAgainWhenInserted) {
  JSGlobalContextRef ctx = context->getGlobalContext();
  JSObjectRef meta = context->createElement(ctx, "meta");
  ASSERT_NE(meta, nullptr);
  JSStringRef name = JSStringCreateWithUTF8CString("meta");
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, meta, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
  // The content is set first here, the reverse of the previous test, so the later change of the
  // name has to apply a content that is already there.
  text("meta.content = 'width=640'; meta.name = 'Viewport';");
  EXPECT_FLOAT_EQ(context->getViewportScale(), 1.0f) << "the name is compared exactly";
  EXPECT_EQ(text("meta.name + '|' + meta.content"), "Viewport|width=640");
  // Markup attributes reach the same properties.
  js::SPWebKitNode node = js::core::JSNode::getWebKitNode(ctx, meta);
  // Giving the element the exact name applies its existing width of 640, and 320 / 640 is 0.5.
  node->setAttribute("name", "viewport");
  EXPECT_FLOAT_EQ(context->getViewportScale(), 0.5f);
  EXPECT_EQ(node->getAttribute("content"), "width=640");
  // Clearing the settings leaves the element as it is, so a scale of 0.5 afterwards can come from
  // nothing but the insertion below.
  context->setViewportProperties({});
  EXPECT_FLOAT_EQ(context->getViewportScale(), 1.0f);
  js::SPWebKitNode parent = std::make_shared<js::WebKitNode>(context, "div");
  // The parent itself belongs to no document; being appended to any node is enough to apply the
  // settings.
  parent->appendChild(node);
  EXPECT_FLOAT_EQ(context->getViewportScale(), 0.5f) << "inserting applies the settings again";
}

// --- Device events.

TEST_F(WindowDevicesTest, MotionNeedsBothSensorsAndTheHandlerStartsAndStopsThem) {
  // The handler copies the numbers at once and keeps the event beside them, because the same event
  // object comes back with the next motion.
  text(R"(
    var motions = [], orientations = [];
    ondevicemotion = function(e) {
      motions.push({interval: e.interval, x: e.acceleration.x, y: e.accelerationIncludingGravity.y,
                    z: e.acceleration.z, alpha: e.rotationRate.alpha, target: e.target, event: e});
    };
  )");
  EXPECT_TRUE(gyroscope()->isStarted());
  EXPECT_TRUE(accelerometer()->isStarted());
  // The third value is the one that comes back as alpha, which the check of rotationRate below
  // relies on.
  gyroscope()->setAttitude(0.5, 0.25, 1.0);
  tick();
  EXPECT_EQ(text("motions.length"), "0") << "a gyroscope reading alone is no motion";
  // The accelerometer samples on the main loop.
  accelerometer()->setAcceleration(0.1, -0.2, -1.0);
  // Acceleration arrives through the main loop and not through tick(), so the motion has to be
  // waited for. It pairs the new sample with the gyroscope reading delivered before.
  ASSERT_TRUE(iterateUntil("motions.length > 0"));
  check(R"(
    assert(motions.length === 1, 'one motion per pair of readings, got ' + motions.length);
    var m = motions[0];
    assert(m.interval === 0 && m.target === window, 'interval 0, target window');
    assert(m.x === 0.1 && m.y === -0.2 && m.z === -1, 'the acceleration: ' + [m.x, m.y, m.z]);
  )");
  EXPECT_NEAR(std::stod(text("motions[0].alpha")), 1.0 * DEGREES_PER_RADIAN, 1e-9) << "rotationRate is the attitude";
  // No new values are fed; the sensors deliver the last ones again, which is enough for a second
  // motion.
  tick();
  ASSERT_TRUE(iterateUntil("motions.length > 1"));
  EXPECT_EQ(text("motions.length === 2 && motions[0].event === motions[1].event"), "true")
      << "one event object is reused";
  text("ondevicemotion = null;");
  EXPECT_FALSE(gyroscope()->isStarted());
  EXPECT_FALSE(accelerometer()->isStarted());
}

TEST_F(WindowDevicesTest, OrientationEventsCarryTheAttitudeInDegrees) {
  text(R"(
    var seen = [];
    addEventListener('deviceorientation', function(e) {
      seen.push({alpha: e.alpha, beta: e.beta, gamma: e.gamma, absolute: e.absolute, target: e.target, e: e});
    });
  )");
  EXPECT_TRUE(gyroscope()->isStarted());
  EXPECT_FALSE(accelerometer()->isStarted()) << "orientation needs no accelerometer";
  // The three values differ so that mixed-up axes show: the first comes back as beta, the second
  // as gamma and the third as alpha.
  gyroscope()->setAttitude(0.1, 0.2, 0.3);
  tick();
  // The second tick repeats an unchanged attitude and still brings an event, so events follow
  // readings and not changes.
  tick();
  EXPECT_EQ(text("seen.length === 2 && seen[0].e === seen[1].e && seen[0].absolute === true && "
                 "seen[0].target === window"),
            "true");
  EXPECT_NEAR(std::stod(text("seen[0].alpha")), 0.3 * DEGREES_PER_RADIAN, 1e-9);
  EXPECT_NEAR(std::stod(text("seen[0].beta")), 0.1 * DEGREES_PER_RADIAN, 1e-9);
  EXPECT_NEAR(std::stod(text("seen[0].gamma")), 0.2 * DEGREES_PER_RADIAN, 1e-9);
}

TEST_F(WindowDevicesTest, RemovingTheLastMotionListenerKeepsTheGyroscopeForOrientation) {
  // The listeners are named functions because removeEventListener needs the same function object
  // that was added.
  text(R"(
    function onMotion() {}
    function onOrientation() {}
    addEventListener('devicemotion', onMotion);
    addEventListener('deviceorientation', onOrientation);
  )");
  EXPECT_TRUE(gyroscope()->isStarted());
  EXPECT_TRUE(accelerometer()->isStarted());
  // Motion needs both sensors and orientation just the gyroscope, so removing the motion listener
  // frees the accelerometer alone.
  text("removeEventListener('devicemotion', onMotion);");
  EXPECT_TRUE(gyroscope()->isStarted());
  EXPECT_FALSE(accelerometer()->isStarted());
  // The handler is set before the listener goes, so orientation is never without a receiver in
  // between and the gyroscope has no reason to stop.
  text("ondeviceorientation = function() {}; removeEventListener('deviceorientation', onOrientation);");
  EXPECT_TRUE(gyroscope()->isStarted()) << "the handler counts as a listener";
  text("ondeviceorientation = null;");
  EXPECT_FALSE(gyroscope()->isStarted());
}

TEST_F(WindowDevicesTest, TheEndOfThePageRemovesOnlyTheWindowsSensorListeners) {
  auto other = std::make_shared<CountingGyroscopeListener>();
  gyroscope()->addGyroscopeListener(other);
  text("var orientations = 0; ondeviceorientation = function() { ++orientations; };");
  gyroscope()->setAttitude(0.1, 0.2, 0.3);
  tick();
  EXPECT_EQ(text("orientations"), "1");
  EXPECT_EQ(other->readings, 1);
  context->endGlobalContext();
  // The gyroscope stops with the page although another listener is still registered, so a listener
  // outside the page cannot count on it to keep running.
  EXPECT_FALSE(gyroscope()->isStarted());
  // With the page gone nothing else starts the sensor, so the test does it by hand to see who
  // still receives readings.
  gyroscope()->start();
  tick();
  EXPECT_EQ(other->readings, 2) << "the other listener is still registered";
  gyroscope()->stop();
}

// --- The network.

TEST_F(WindowDevicesTest, ReachabilityChangesBecomeOnlineOrOfflineEvents) {
  auto info = std::static_pointer_cast<framework::LinuxSystemInfo>(application->getSystemInfo());
  // The expected event depends on the network of the machine running the test. Listening for both
  // types makes a wrong or an additional event visible.
  const std::string expected = info->isNetworkReachable() ? "online" : "offline";
  text("var events = []; ['online', 'offline'].forEach(function(t) {"
       " addEventListener(t, function(e) { events.push(e.type); }); });");
  info->reachabilityChanged();
  // The events are read without turning the main loop, so they must be dispatched inside
  // reachabilityChanged.
  EXPECT_EQ(text("events.join()"), expected);
  // Without a global context the change is dropped; a new page listens once.
  context->endGlobalContext();
  info->reachabilityChanged();
  context->initGlobalContext();
  text("var events = []; addEventListener('" + expected + "', function(e) { events.push(e.type); });");
  // A registration left over from the first page, or a late delivery of the dropped change, would
  // show as a second entry in events.
  info->reachabilityChanged();
  EXPECT_EQ(text("events.join()"), expected);
}

// --- Geolocation.

const char* const FIX =
    R"({"t": 0, "longitude": 1.5, "latitude": 2.5, "altitude": 3, "speed": 4, "horizontalAccuracy": 10,)"
    R"( "verticalAccuracy": 4})";
// The time is in seconds from the start of the replay, so this fix comes 50 ms after the first.
// Its longitude differs so that the calls can be told apart.
const char* const SECOND_FIX = R"({"t": 0.05, "longitude": 5, "latitude": 6})";

TEST_F(WindowDevicesTest, TwoRequestsBeforeTheFirstFixAnswerOnlyTheSecondOnce) {
  // The file is set first because the requests in the script start the service.
  locationManager()->setReplayFile(replayFile({FIX, SECOND_FIX}));
  text(R"(
    var calls = [];
    var g = navigator.geolocation;
    g.getCurrentPosition(function() { calls.push('first'); }, function() { calls.push('first error'); });
    g.getCurrentPosition(function(p) { calls.push('second'); window.position = p; },
                         function() { calls.push('second error'); });
  )");
  EXPECT_TRUE(locationManager()->isStarted());
  // The wait ends at a call of any of the four callbacks, so a wrong one appears in calls instead
  // of ending in a timeout.
  ASSERT_TRUE(iterateUntil("calls.length > 0"));
  check(R"(
    var c = position.coords;
    assert(calls.join() === 'second', 'calls: ' + calls);
    assert(c.longitude === 1.5 && c.latitude === 2.5 && c.altitude === 3 && c.speed === 4 && c.accuracy === 12,
           'coords: ' + JSON.stringify(c));
    assert(typeof position.timestamp === 'number' && position.timestamp % 1000 === 0 && position.timestamp > 0,
           'timestamp in whole seconds as milliseconds: ' + position.timestamp);
  )");
  EXPECT_FALSE(locationManager()->isStarted()) << "an answered request stops the service";
  // A later request is answered with the last position after the script,
  // without the service.
  check(R"(
    var again;
    navigator.geolocation.getCurrentPosition(function(p) { again = p; }, function() {});
    assert(again === undefined, 'not inside the call');
  )");
  EXPECT_FALSE(locationManager()->isStarted());
  ASSERT_TRUE(iterateUntil("again !== undefined"));
  // The later request receives the very same position object, and none of the earlier callbacks
  // has run again.
  EXPECT_EQ(text("again === position && calls.join() === 'second'"), "true");
}

TEST_F(WindowDevicesTest, AnUpdateAnswersTheRequestThenTheWatchAndKeepsTheServiceRunning) {
  locationManager()->setReplayFile(replayFile({FIX, SECOND_FIX}));
  // The script's last expression is the watchPosition call, so its identifier becomes the result.
  // Requests and watches share one counter: the request took 1 and the watch gets 2.
  const std::string id = text(R"(
    var calls = [];
    navigator.geolocation.getCurrentPosition(function(p) { calls.push('request ' + p.coords.longitude); },
                                             function() {});
    navigator.geolocation.watchPosition(function(p) { calls.push('watch ' + p.coords.longitude); },
                                        function() {})
  )");
  EXPECT_EQ(id, "2");
  ASSERT_TRUE(iterateUntil("calls.length >= 3"));
  // The first fix goes to the request and then to the watch. The request is used up by it, so the
  // second fix reaches the watch alone.
  EXPECT_EQ(text("calls.join()"), "request 1.5,watch 1.5,watch 5");
  EXPECT_TRUE(locationManager()->isStarted());
  text("navigator.geolocation.clearWatch(2);");
  // The request was answered long before, so clearing the single watch leaves nobody waiting and
  // the service stops.
  EXPECT_FALSE(locationManager()->isStarted());
}

TEST_F(WindowDevicesTest, ErrorsReachTheRequestOnceAndTheWatchWhichStays) {
  struct Row {
    const char* label;
    const char* script;
    const char* calls;
    bool runningAfter;
  };
  const Row rows[] = {
      {"only a request: its error callback, and the service stops",
       "navigator.geolocation.getCurrentPosition(function() { calls.push('success'); },"
       " function(e) { calls.push('request ' + e.code + ' ' + e.message); });",
       "request 7 no fix", false},
      {"only a watch: its error callback, and the watch stays",
       "navigator.geolocation.watchPosition(function() { calls.push('success'); },"
       " function(e) { calls.push('watch ' + e.code + ' ' + e.message); });",
       "watch 7 no fix", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    locationManager()->setReplayFile(replayFile({R"({"t": 0, "error": "no fix", "code": 7})"}));
    // Both rows run in the same page, so calls is declared again to start empty. The code 7 and
    // the message come from the replay line and must arrive unchanged.
    text(std::string("var calls = []; ") + row.script);
    ASSERT_TRUE(iterateUntil("calls.length > 0"));
    EXPECT_EQ(text("calls.join()"), row.calls);
    // A request is used up by its error, while a watch waits for further updates and so keeps the
    // service running.
    EXPECT_EQ(locationManager()->isStarted(), row.runningAfter);
    text("navigator.geolocation.clearWatch();");
  }
}

TEST_F(WindowDevicesTest, ClearWatchCancelsAPendingRequestAndFewArgumentsOnlyWarn) {
  locationManager()->setReplayFile(replayFile({R"({"t": 0.05, "longitude": 1, "latitude": 2})"}));
  text(R"(
    var calls = [];
    navigator.geolocation.getCurrentPosition(function() { calls.push('request'); }, function() {});
    navigator.geolocation.clearWatch();
  )");
  EXPECT_FALSE(locationManager()->isStarted());
  // The refused call still uses up an identifier: the cancelled request had 1, so this returns 2
  // although no watch starts.
  EXPECT_EQ(text("navigator.geolocation.watchPosition(function() {})"), "2");
  EXPECT_EQ(text("navigator.geolocation.getCurrentPosition(function() {}) === undefined"), "true");
  EXPECT_FALSE(locationManager()->isStarted());
  EXPECT_TRUE(log->has(VREK_LOG_LEVEL_WARNING, "navigator.geolocation.watchPosition needs at least 2 arguments"));
  EXPECT_TRUE(
      log->has(VREK_LOG_LEVEL_WARNING, "navigator.geolocation.getCurrentPosition needs at least 2 arguments"));
  // Well past the time the replayed fix would have come.
  bool waited = false;
  // The timer is one-shot and writes to a local of this test, so the loop below has to run until
  // it has fired. Its 150 ms are three times the 50 ms at which the replayed fix was due.
  g_timeout_add(
      150,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &waited);
  ASSERT_TRUE(iterateMainLoopUntil([&]() { return waited; }));
  EXPECT_EQ(text("calls.length"), "0");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
