// The application extension as a page sees it: `ext.VREK_APP` in a page of
// the JavaScript service inside a Linux application, headless. Calls with
// their arguments, results and errors, the asynchronous forms, text dialogs
// and message boxes answered by the dialog responder, the soft keyboard fed
// by the host, captures read back from their PNG files, and addresses asked
// to be opened.
#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PageApplicationFixture.h"
#include "TemporaryFolder.h"
#include "linux/input/LinuxInput.h"
#include "linux/net/LinuxWebUtils.h"
#include "tarvo/Class.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/gui/WebView.h"
#include "tarvo/js/ext/ApplicationJSExtension.h"

namespace tarvo {
namespace testing {
namespace {

// Helpers of the page: `call` gives a synchronous call's result as JSON, or
// "threw: " and what it threw; `events` collects the extension's events.
const char* const PAGE = R"JS(
var app = ext.VREK_APP;
function call() {
  try {
    var result = app.makeCall.apply(app, arguments);
    return result === undefined ? 'undefined' : JSON.stringify(result);
  } catch (e) {
    return 'threw: ' + e;
  }
}
var events = [];
['ontextdialogfinish', 'ontextdialogcancel', 'onmessageboxconfirmed', 'onmessageboxdenied', 'onsuspending',
 'onsuspended', 'onactivated', 'onmemorywarning', 'screenCaptureSaveToGallerySuccess',
 'screenCaptureSaveToGalleryError'].forEach(function(name) {
  app.addEventListener(name, function(value) {
    events.push(name + (typeof value === 'string' ? ':' + value : ''));
  });
});
)JS";

// Answers the open-URL question (4) with a fixed Boolean and keeps a
// preferred orientation; records the addresses it was asked about.
class SetupDecisionMaker : public framework::ApplicationDecisionMaker, public framework::ApplicationDecisionMakerSetup {
 public:
  framework::SPApplicationDecisionMakerResponse makeADecision(
      const framework::SPApplicationDecisionMakerData& data) override {
    if (data->getType() != framework::OPEN_URL) {
      return std::make_shared<framework::ApplicationDecisionMakerResponse>(false, SPObject());
    }
    const SPDictionary question = std::dynamic_pointer_cast<Dictionary>(data->getData());
    asked.push_back(question ? question->get("urlString")->toString() : std::string("?"));
    return std::make_shared<framework::ApplicationDecisionMakerResponse>(true, Number::NewBoolean(allowOpening));
  }
  void setPreferredOrientation(int32_t mask) override { orientation = mask; }
  int32_t getPreferredOrientation() override { return orientation; }

  bool allowOpening = true;
  int32_t orientation = 1;
  std::vector<std::string> asked;
};

class ApplicationJSExtensionTest : public PageApplicationTest {
 protected:
  explicit ApplicationJSExtensionTest(const std::string& data = std::string())
      : PageApplicationTest("app-extension",
                            javaScriptService("<key>clearColor</key><string>#00ff00</string>" + data)) {
    screenWidth = 32;
    screenHeight = 16;
    launch = true;
  }

  void SetUp() override {
    // The pictures folder of the user-dirs file GLib reads once per process
    // (each test runs in a process of its own).
    ASSERT_NO_FATAL_FAILURE(home = testing::makeTemporaryFolder("app-extension-home"));
    pictures = home + "/Pictures";
    std::ofstream(home + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    util::LinuxWebUtils::clearUnopenedURLs();
    PageApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    bundleFile("page.js", PAGE);
    service->loadFromPath(io::FileSystem::APP_STORAGE, "page.js");
    ASSERT_EQ(listener->finished, 1);
  }

  void TearDown() override {
    PageApplicationTest::TearDown();
    if (!home.empty()) {
      ASSERT_EQ(system(("rm -rf '" + home + "'").c_str()), 0);
    }
  }

  void answer(bool cancel, int32_t button, const char* text) {
    util::HeadlessDialogResponder::Answer value;
    value.cancel = cancel;
    value.buttonIndex = button;
    value.hasText = text != nullptr;
    value.text = text ? text : "";
    application->getDialogResponder()->setAnswer(value);
  }

  // Lets the main loop run the answers and deferred calls due now.
  void turns(int count = 20) {
    for (int i = 0; i < count; ++i) g_main_context_iteration(nullptr, FALSE);
  }

  std::string events() { return result("events.join(',')"); }

  std::shared_ptr<SetupDecisionMaker> useSetupDecisionMaker() {
    auto maker = std::make_shared<SetupDecisionMaker>();
    application->setApplicationDecisionMaker(maker);
    return maker;
  }

  std::string storagePath(io::FileSystem::StorageType type) {
    return application->getFileSystem()->getStoragePath(type);
  }

  // The pixel at (x, y) of a PNG file as 0xRRGGBBAA; 0 and a failure when
  // it cannot be read.
  static uint32_t pngPixel(const std::string& path, uint32_t x, uint32_t y, uint32_t* width = nullptr) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
      ADD_FAILURE() << "not a PNG: " << path;
      return 0;
    }
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return 0;
    if (width) *width = png.width;
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * png.width + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }

  std::string home;
  std::string pictures;
};

std::string unknown(const std::string& name) {
  return "threw: Exception calling 'VREK_APP' extension with '" + name + "' funtionName: Unknown functionName";
}

TEST_F(ApplicationJSExtensionTest, CallsGoThroughTheTableWithTheirArgumentRules) {
  struct Row {
    const char* script;
    std::string expected;
  };
  const Row rows[] = {
      // Only the table's names, and the profiler's only with one argument.
      {"call('noSuchFunction')", unknown("noSuchFunction")},
      {"call('constructor')", unknown("constructor")},
      {"call('profileBegin')", unknown("profileBegin")},
      {"call('profileEnd', 'a', 'b')", unknown("profileEnd")},
      {"call('profileBegin', 'scope')", "null"},
      {"call('profileEnd', null)", "null"},
      // The idle lock needs its Boolean.
      {"call('setAutoLockEnabled')",
       "threw: Exception calling 'VREK_APP' extension with 'setAutoLockEnabled' funtionName: Missing argument 0 "
       "('enabled'). Expected a 'Boolean' type argument."},
      {"call('setAutoLockEnabled', null)",
       "threw: Exception calling 'VREK_APP' extension with 'setAutoLockEnabled' funtionName: Null argument 0 "
       "('enabled'). Expected a 'Boolean' type argument."},
      {"call('setAutoLockEnabled', 'no')",
       "threw: Exception calling 'VREK_APP' extension with 'setAutoLockEnabled' funtionName: The argument 0 "
       "('enabled') type is not valid. Expected a 'Boolean' type argument but received a Object type."},
      // Orientation without a decision maker that keeps one.
      {"call('setPreferredOrientation')",
       "threw: No argument 'preferredOrientation' has been specified while calling 'setPreferredOrientation'."},
      {"call('setPreferredOrientation', 1)",
       "threw: The main ApplicationDecisionMaker is not also an ApplicationDecisionMakerSetup so cannot "
       "setPreferredOrientation."},
      {"call('getPreferredOrientation')",
       "threw: The main ApplicationDecisionMaker is not also an ApplicationDecisionMakerSetup so cannot "
       "getPreferredOrientation."},
      // Sensor intervals: absent, null and non-numbers change nothing.
      {"call('setAccelerometerUpdateIntervalInSeconds', 0.5); call('setAccelerometerUpdateIntervalInSeconds', null);"
       "call('setAccelerometerUpdateIntervalInSeconds', 'x'); call('getAccelerometerUpdateIntervalInSeconds')",
       "0.5"},
      {"call('setGyroscopeUpdateIntervalInSeconds', 0.25); call('setGyroscopeUpdateIntervalInSeconds');"
       "call('getGyroscopeUpdateIntervalInSeconds')",
       "0.25"},
      // Touch layers: none without a window; absent and null names do nothing.
      {"call('enableTouchLayer'); call('disableTouchLayer', null); call('getTouchLayerNames')", "[]"},
      // The WebGL switch: a flag that is no Number keeps each runtime's state.
      {"call('setWebGLEnabled', false); call('isWebGLEnabled')", "false"},
      {"call('setWebGLEnabled', 'yes'); call('isWebGLEnabled')", "false"},
      {"call('setWebGLEnabled', 1); call('isWebGLEnabled')", "true"},
      // Share and open without a text do nothing.
      {"call('share') + call('share', null) + call('openURL') + call('openURL', null)", "nullnullnullnull"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(result(row.script), row.expected);
  }
  EXPECT_TRUE(util::LinuxWebUtils::getUnopenedURLs().empty());
}

TEST_F(ApplicationJSExtensionTest, SetAutoLockEnabledIsRecordedHeadless) {
  EXPECT_TRUE(application->isAutoLockEnabled());
  EXPECT_EQ(result("call('setAutoLockEnabled', false)"), "null");
  EXPECT_FALSE(application->isAutoLockEnabled());
  EXPECT_EQ(result("call('setAutoLockEnabled', true)"), "null");
  EXPECT_TRUE(application->isAutoLockEnabled());
}

TEST_F(ApplicationJSExtensionTest, PreferredOrientationChecksItsMask) {
  const auto maker = useSetupDecisionMaker();
  EXPECT_EQ(result("call('setPreferredOrientation', 16)"), "threw: The specified orientation is not a correct value.");
  EXPECT_EQ(maker->orientation, 1);
  EXPECT_EQ(result("call('setPreferredOrientation', '4')"),
            "threw: The 'preferredOrientation' argument is not a number while calling 'setPreferredOrientation'.");
  EXPECT_EQ(result("call('setPreferredOrientation', 17)"), "null");
  EXPECT_EQ(maker->orientation, 17);
  EXPECT_EQ(result("call('getPreferredOrientation')"), "17");
}

TEST_F(ApplicationJSExtensionTest, DeviceInfoHasEveryKeyWithItsTypeAndPerApplicationIds) {
  const std::string check = result(R"JS(
    var info = app.makeCall('getDeviceInfo');
    var types = {os: 'string', version: 'string', dpi: 'number', brand: 'string', model: 'string', imei: 'string',
                 platformId: 'string', odin: 'string', openudid: 'string', id: 'string', manufacturer: 'string',
                 gyroscope: 'boolean'};
    var wrong = [];
    Object.keys(types).forEach(function(key) { if (typeof info[key] !== types[key]) wrong.push(key); });
    Object.keys(info).forEach(function(key) { if (!(key in types)) wrong.push('extra ' + key); });
    wrong.join(',') + '|' + info.os + '|' + (info.id === app.makeCall('getDeviceId'));
  )JS");
  EXPECT_EQ(check, "|linux|true");
  // Never the machine id, in any key.
  std::ifstream in("/etc/machine-id");
  std::string machineId;
  std::getline(in, machineId);
  if (machineId.size() == 32) {
    EXPECT_EQ(result("JSON.stringify(app.makeCall('getDeviceInfo')).indexOf('" + machineId + "')"), "-1");
  }
}

TEST_F(ApplicationJSExtensionTest, ExistsPathAnswersWithinEachStorageOnly) {
  const char* names[] = {"APP_STORAGE", "INTERNAL_STORAGE", "EXTERNAL_STORAGE", "TEMPORARY_STORAGE",
                         "DOCUMENTS_STORAGE"};
  for (int type = 0; type <= 4; ++type) {
    const std::string folder = storagePath(static_cast<io::FileSystem::StorageType>(type));
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(folder + "/here-" + std::to_string(type) + ".txt") << "x";
  }
  struct Row {
    std::string script;
    std::string expected;
  };
  std::vector<Row> rows = {
      {"call('existsPath')", "null"},
      {"call('existsPath', null)", "false"},
      {"call('existsPath', 'missing.txt')", "null"},
      {"call('existsPath', 'here-3.txt')", "\"" + storagePath(io::FileSystem::TEMPORARY_STORAGE) + "/here-3.txt\""},
      // An unknown name tests the temporary storage.
      {"call('existsPath', 'here-3.txt', 'NO_SUCH_STORAGE')",
       "\"" + storagePath(io::FileSystem::TEMPORARY_STORAGE) + "/here-3.txt\""},
      // Never an answer for a path out of the storage.
      {"call('existsPath', '../4/here-4.txt', 'INTERNAL_STORAGE').indexOf('threw: ')", "0"},
      {"call('existsPath', '/etc/passwd', 'INTERNAL_STORAGE').indexOf('threw: ')", "0"},
  };
  for (int type = 0; type <= 4; ++type) {
    const std::string file = "here-" + std::to_string(type) + ".txt";
    rows.push_back({"call('existsPath', '" + file + "', '" + names[type] + "')",
                    "\"" + storagePath(static_cast<io::FileSystem::StorageType>(type)) + "/" + file + "\""});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(result(row.script), row.expected);
  }
}

TEST_F(ApplicationJSExtensionTest, TextDialogsAreAnsweredOncePerShow) {
  answer(false, 1, "Ada");
  EXPECT_EQ(result("call('showTextDialog', 'Name', 'Who plays?', 'Player', 'text', 'Cancel', 'OK')"), "null");
  // Two open at once are both kept; null arguments count as absent.
  EXPECT_EQ(result("call('showTextDialog', null, null, null, null, null, null, null)"), "null");
  // Nothing is answered inside the call.
  EXPECT_EQ(events(), "");
  turns();
  EXPECT_EQ(events(), "ontextdialogfinish:Ada,ontextdialogfinish:Ada");
  turns();
  EXPECT_EQ(events(), "ontextdialogfinish:Ada,ontextdialogfinish:Ada");
  const auto& record = application->getDialogResponder()->getRecord();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0], "Text dialog \"Name\": Who plays? [Cancel] [OK], answered headless with [OK] and the text Ada");

  // A cancelled dialog raises the cancel event without data; a secure
  // dialog's text is not logged.
  result("events = []");
  answer(true, 0, nullptr);
  result("call('showTextDialog', 'Password', '', '', 'text', 'No', 'Yes', true)");
  turns();
  EXPECT_EQ(events(), "ontextdialogcancel");
  answer(false, 1, "secret");
  result("call('showTextDialog', 'Password', '', '', 'text', 'No', 'Yes', true)");
  turns();
  EXPECT_EQ(events(), "ontextdialogcancel,ontextdialogfinish:secret");
  EXPECT_EQ(record.back(), "Text dialog \"Password\":  [No] [Yes], answered headless with [Yes] and the text (hidden)");
}

TEST_F(ApplicationJSExtensionTest, MessageBoxesRaiseConfirmedOrDenied) {
  const auto& record = application->getDialogResponder()->getRecord();
  // Three arguments: the cancel button alone, so even a configured button 1
  // answers with the cancel.
  answer(false, 1, nullptr);
  EXPECT_EQ(result("call('showMessageBox', 'Quit', 'Sure?', 'No')"), "null");
  turns();
  EXPECT_EQ(events(), "onmessageboxdenied");
  EXPECT_EQ(record.back(), "Dialog \"Quit\": Sure? [No], answered headless with [No]");
  // Four: the confirm button; a title that is no String is empty.
  EXPECT_EQ(result("call('showMessageBox', 7, 'Sure?', 'No', 'Yes')"), "null");
  turns();
  EXPECT_EQ(events(), "onmessageboxdenied,onmessageboxconfirmed");
  EXPECT_EQ(record.back(), "Dialog \"\": Sure? [No] [Yes], answered headless with [Yes]");
  turns();
  EXPECT_EQ(events(), "onmessageboxdenied,onmessageboxconfirmed");
}

TEST_F(ApplicationJSExtensionTest, ADismissedMessageBoxIsNotAnswered) {
  util::SPMessageBox box = util::MessageBox::New("Wait", "", "OK", {});
  ASSERT_TRUE(box);
  int answers = 0;
  box->show([&answers](int32_t, bool) { ++answers; });
  box->dismiss();
  turns();
  EXPECT_EQ(answers, 0);
  box->show([&answers](int32_t, bool) { ++answers; });
  turns();
  EXPECT_EQ(answers, 1);
}

TEST_F(ApplicationJSExtensionTest, ApplicationNotificationsBecomePageEvents) {
  application->notifyApplicationSuspending(SPObject());
  application->notifyApplicationSuspended(SPObject());
  application->notifyApplicationActivated(SPObject());
  application->notifyApplicationEvent(framework::MEMORY_WARNING, SPObject());
  application->notifyApplicationEvent(framework::SIZE_CHANGED, SPObject());
  EXPECT_EQ(events(), "onsuspending,onsuspended,onactivated,onmemorywarning");
}

TEST_F(ApplicationJSExtensionTest, CaptureWritesTheGLFrameAsAPNG) {
  application->notifyApplicationTick(SPObject());
  const std::string folder = storagePath(io::FileSystem::DOCUMENTS_STORAGE);
  EXPECT_EQ(result("call('captureScreen', 'shot.png', 'DOCUMENTS_STORAGE', 1)"),
            "\"file://" + folder + "/shot.png\"");
  uint32_t width = 0;
  EXPECT_EQ(pngPixel(folder + "/shot.png", 3, 3, &width), 0x00ff00ffu);
  EXPECT_EQ(width, 32u);
  // Kind 0, the composite, is the same picture while no view lies over the
  // game; the default name and storage are capture.png in the temporary
  // storage.
  const std::string temporary = storagePath(io::FileSystem::TEMPORARY_STORAGE);
  EXPECT_EQ(result("call('captureScreen')"), "\"file://" + temporary + "/capture.png\"");
  EXPECT_EQ(pngPixel(temporary + "/capture.png", 31, 15), 0x00ff00ffu);
}

TEST_F(ApplicationJSExtensionTest, CaptureRefusesNamesOutOfTheStorageAndTheReadOnlyStorage) {
  const std::string prefix = "threw: Exception calling 'VREK_APP' extension with 'captureScreen' funtionName: ";
  struct Row {
    const char* script;
    std::string expected;
  };
  const Row rows[] = {
      {"call('captureScreen', '../escape.png', 'INTERNAL_STORAGE')",
       prefix + "The capture file name '../escape.png' is not a plain file name: it must not be empty, hold '/' or "
                "hold '..'."},
      {"call('captureScreen', 'sub/shot.png')",
       prefix + "The capture file name 'sub/shot.png' is not a plain file name: it must not be empty, hold '/' or "
                "hold '..'."},
      {"call('captureScreen', '..')",
       prefix + "The capture file name '..' is not a plain file name: it must not be empty, hold '/' or hold '..'."},
      {"call('captureScreen', '')",
       prefix + "The capture file name '' is not a plain file name: it must not be empty, hold '/' or hold '..'."},
      {"call('captureScreen', 'shot.png', 'APP_STORAGE')", prefix + "APP_STORAGE is readonly."},
      // The pages' write gate: the runtime's own files and the storages
      // themselves.
      {"call('captureScreen', 'shot.png', 'INTERNAL_STORAGE')",
       prefix + "captureScreen: INTERNAL_STORAGE keeps the runtime's own files; a page writes to TEMPORARY_STORAGE, "
                "DOCUMENTS_STORAGE or EXTERNAL_STORAGE"},
      {"call('captureScreen', 'ls.cdf', 'DOCUMENTS_STORAGE')",
       prefix + "captureScreen: 'ls.cdf' is a file of the runtime; a page cannot write it"},
      {"call('captureScreen', '.', 'DOCUMENTS_STORAGE')",
       prefix + "captureScreen: the path names no file: '.'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(result(row.script), row.expected);
  }
  // The asynchronous form refuses before anything is captured.
  EXPECT_EQ(result("try { app.makeCallAsync('captureScreen', 'a/b.png', function() {}); 'no' } catch (e) { 'threw' }"),
            "threw");
  struct stat status;
  EXPECT_NE(stat((root + "/escape.png").c_str(), &status), 0);
  EXPECT_NE(stat((bundle + "/shot.png").c_str(), &status), 0);
}

TEST_F(ApplicationJSExtensionTest, AsynchronousCallsAnswerAfterTheScriptReturns) {
  application->notifyApplicationTick(SPObject());
  const std::string folder = storagePath(io::FileSystem::EXTERNAL_STORAGE);
  EXPECT_EQ(result(R"JS(
    var answers = [];
    app.makeCallAsync('captureScreen', 'later.png', 'EXTERNAL_STORAGE', 1, false, function(path, error) {
      answers.push('capture:' + path + ':' + error);
    });
    app.makeCallAsync('getDeviceId', function(id) { answers.push('id:' + (id === app.makeCall('getDeviceId'))); });
    app.makeCallAsync('noSuchFunction', function(value, error) { answers.push('unknown:' + value + ':' + error.message); });
    answers.length
  )JS"),
            "0");
  turns();
  EXPECT_EQ(result("answers.sort().join('|')"), "capture:" + folder + "/later.png:undefined|id:true|unknown:null:Unknown functionName");
  EXPECT_EQ(pngPixel(folder + "/later.png", 0, 0), 0x00ff00ffu);
}

TEST_F(ApplicationJSExtensionTest, GalleryCapturesNeverOverwriteAndRaiseTheirEvent) {
  application->notifyApplicationTick(SPObject());
  ASSERT_EQ(result("call('captureScreen', 'shot.png', 'TEMPORARY_STORAGE', 1, true)").find("\"file://"), 0u);
  ASSERT_EQ(result("call('captureScreen', 'shot.png', 'TEMPORARY_STORAGE', 1, true)").find("\"file://"), 0u);
  turns();
  EXPECT_EQ(events(), "screenCaptureSaveToGallerySuccess,screenCaptureSaveToGallerySuccess");
  EXPECT_EQ(pngPixel(pictures + "/shot.png", 1, 1), 0x00ff00ffu);
  EXPECT_EQ(pngPixel(pictures + "/shot-1.png", 1, 1), 0x00ff00ffu);
}

TEST_F(ApplicationJSExtensionTest, OpenURLOpensOnlyAllowedSchemesTheApplicationLets) {
  const auto maker = useSetupDecisionMaker();
  struct Row {
    const char* url;
    std::string expected;
  };
  const Row rows[] = {
      {"https://example.org/a?b=c", "null"},
      {"HTTP://example.org/", "null"},
      {"mailto:player@example.org", "null"},
      {"file:///etc/passwd", "threw: The URL 'file:///etc/passwd' is not opened: only the schemes http, https, "
                             "mailto may be opened."},
      {"javascript:alert(1)", "threw: The URL 'javascript:alert(1)' is not opened: only the schemes http, https, "
                              "mailto may be opened."},
      {"example.org", "threw: The URL 'example.org' is not opened: only the schemes http, https, mailto may be "
                      "opened."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(result(std::string("call('openURL', '") + row.url + "')"), row.expected);
  }
  // The decision maker was asked for each allowed address, and headless they
  // are recorded instead of opened.
  const std::vector<std::string> allowed = {"https://example.org/a?b=c", "HTTP://example.org/",
                                            "mailto:player@example.org"};
  EXPECT_EQ(maker->asked, allowed);
  EXPECT_EQ(util::LinuxWebUtils::getUnopenedURLs(), allowed);
  // A refusal opens nothing.
  maker->allowOpening = false;
  EXPECT_EQ(result("call('openURL', 'https://example.org/no')"),
            "threw: The application does not let the URL 'https://example.org/no' open.");
  EXPECT_EQ(util::LinuxWebUtils::getUnopenedURLs(), allowed);
  // Sharing offers the text as a mail.
  result("call('share', 'hi')");
  EXPECT_EQ(util::LinuxWebUtils::getUnopenedURLs().back(), "mailto:?body=hi");
}

class ConfiguredSchemesTest : public ApplicationJSExtensionTest {
 protected:
  ConfiguredSchemesTest()
      : ApplicationJSExtensionTest("<key>openURLSchemes</key><array><string>HTTPS</string></array>") {}
};

TEST_F(ConfiguredSchemesTest, TheFrameworkConfigurationChangesTheSchemes) {
  EXPECT_EQ(result("call('openURL', 'https://example.org/')"), "null");
  EXPECT_EQ(result("call('openURL', 'mailto:a@example.org')"),
            "threw: The URL 'mailto:a@example.org' is not opened: only the schemes https may be opened.");
  EXPECT_EQ(util::LinuxWebUtils::getUnopenedURLs(), (std::vector<std::string>{"https://example.org/"}));
}

TEST_F(ApplicationJSExtensionTest, TheSoftKeyboardFeedsTheFourCallbacks) {
  auto input = std::dynamic_pointer_cast<input::LinuxInput>(application->getInput());
  ASSERT_TRUE(input);
  const char* show = R"JS(
    var typed = [];
    app.makeCallAsync('showKeyboard', {},
        function(text) { typed.push('text:' + text); }, function() { typed.push('delete'); },
        function() { typed.push('return'); }, function() { typed.push('gone'); });
  )JS";
  result(show);
  ASSERT_TRUE(input->isKeyboardShown());
  // Without "type" the keyboard is the text one.
  EXPECT_EQ(input->getKeyboardType(), input::KEYBOARD_TEXT);
  input->insertText("a");
  input->deleteBackward();
  input->insertText("\n");
  turns();
  EXPECT_EQ(result("typed.join(',')"), "text:a,delete,return");
  EXPECT_FALSE(input->isKeyboardShown());

  // The keyboard leaving by itself calls the fourth; dismissKeyboard none.
  result(show);
  input->keyboardFocusLost();
  turns();
  EXPECT_EQ(result("typed.join(',')"), "gone");
  result("app.makeCallAsync('showKeyboard', {type: 'email'}, null, null, null, function() { typed.push('gone'); })");
  EXPECT_EQ(input->getKeyboardType(), input::KEYBOARD_EMAIL_ADDRESS);
  result("app.makeCallAsync('dismissKeyboard')");
  EXPECT_FALSE(input->isKeyboardShown());
  turns();
  EXPECT_EQ(result("typed.join(',')"), "gone");

  // The params are required, and their type must be a String.
  EXPECT_EQ(result("try { app.makeCallAsync('showKeyboard'); 'shown' } catch (e) { e }"),
            "Exception calling 'VREK_APP' extension with 'showKeyboard' funtionName: Missing argument 0 ('params'). "
            "Expected a 'Object' type argument.");
  EXPECT_NE(result("try { app.makeCallAsync('showKeyboard', {type: 4}); 'shown' } catch (e) { 'threw' }"), "shown");
}

// This program has no platform web view: the page learns so, and no id is
// spent on a dialog that was not made.
TEST_F(ApplicationJSExtensionTest, WebDialogsNeedAPlatformWebView) {
  // This program has the platform's web view only as a module: one that
  // cannot be loaded leaves it without.
  Class::addModule(gui::WebView::PLATFORM_CLASS_NAME, storagePath(io::FileSystem::TEMPORARY_STORAGE) + "/none.so");
  EXPECT_EQ(result("call('createWebDialog')"), "threw: There is no web view on this platform.");
  EXPECT_EQ(result("try { app.makeCallAsync('closeWebDialog', 0); 'ok' } catch (e) { 'threw: ' + e }"),
            "threw: Exception calling 'VREK_APP' extension with 'closeWebDialog' funtionName: Invalid WebDialogID");
}

// The common extension knows no page folder: where a web dialog of a runtime
// that does not resolve paths itself may go.
TEST(ApplicationJSExtensionResolvePathTest, OnlyWebAddressesAreTaken) {
  js::ApplicationJSExtension extension;
  struct Case {
    const char* url;
    bool taken;
  };
  const Case cases[] = {
      {"https://example.com/store?item=1", true}, {"HTTP://example.com/", true},
      {"store.html", false},                      {"/etc/passwd", false},
      {"file:///etc/passwd", false},              {"ftp://example.com/a.html", false},
      {"javascript:alert(1)", false},             {"", false},
  };
  for (const Case& c : cases) {
    io::FileSystem::StorageType type = io::FileSystem::APP_STORAGE;
    std::string path;
    if (c.taken) {
      extension.resolvePath(c.url, type, path);
      EXPECT_EQ(type, io::FileSystem::EXTERNAL_STORAGE) << c.url;
      EXPECT_EQ(path, c.url);
    } else {
      EXPECT_THROW(extension.resolvePath(c.url, type, path), IllegalArgumentException) << c.url;
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
