// The launcher with fake runtimes: the settings table (order, accepted
// values, clamping and ignoring), its dependencies, loading and reloading,
// the relays to the views and the decisions.
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDebugService.h"
#include "FakeRuntime.h"
#include "LogCapture.h"
#include "linux/embed/LinuxMirethJSView.h"
#include "tarvo/Class.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Error.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Texture2D.h"

namespace tarvo {
namespace mirethjs {
namespace {

using testing::FakeDebugService;
using testing::FakeRuntime;
using testing::Journal;
using testing::LogCaptureScope;

// A view that writes down what the launcher tells it.
class RecordingView : public MirethJSViewProtocol {
 public:
  // The name starts each line, so several views and the fake runtimes can share one journal and
  // still be told apart.
  RecordingView(const std::string& name, const Journal& journal) : name(name), journal(journal) {}
  void notifyOnLoadStarted() override { journal->push_back(name + " started"); }
  void notifyOnLoadFinished(const std::string& runtime) override { journal->push_back(name + " finished " + runtime); }
  void notifyOnLoadFailed(const std::string& message, const std::string& runtime) override {
    journal->push_back(name + " failed " + runtime + " " + message);
  }
  void notifyOnExit() override { journal->push_back(name + " exit"); }
  // The question is written before the answer is given, so a refused reload shows in the journal
  // too.
  bool notifyOnReload() override {
    journal->push_back(name + " reload?");
    return allowReload;
  }
  std::string name;
  Journal journal;
  bool allowReload = true;
};

class LauncherTest : public ::testing::Test {
 protected:
  // The settings under test change defaults that belong to the whole process, not to a launcher.
  // They are saved here and put back in TearDown, so that one test does not change the start of
  // the next.
  void SetUp() override {
    savedThreshold = graphics::GraphicsContext::getDefaultTextureReducerThreshold();
    savedSuperSampling = graphics::GraphicsContext::getDefaultSuperSampling();
    savedQuality = graphics::GraphicsContext::getDefaultRenderQuality();
    savedNPOT = Texture2D::isNPOTEnabled();
  }
  void TearDown() override {
    // Some tests have ended the launcher already and still hold it, so end() has to bear a second
    // call. Tests that reset the pointer are skipped here.
    if (launcher) launcher->end();
    graphics::GraphicsContext::setDefaultTextureReducerThreshold(savedThreshold);
    graphics::GraphicsContext::setDefaultSuperSampling(savedSuperSampling);
    graphics::GraphicsContext::setDefaultRenderQuality(savedQuality);
    Texture2D::setNPOTEnabled(savedNPOT);
  }

  // A launcher with the accelerated runtime and, when asked, the web view
  // and a debug service.
  void start(bool withWebView = true, bool withDebugService = false) {
    // A launcher started before ends first: it and its runtimes hold each
    // other until then.
    if (launcher) launcher->end();
    launcher = std::make_shared<LinuxMirethJSView>();
    launcher->init(nullptr);
    // The fakes' names "js" and "web" are the prefixes in the journal. The journal itself is not
    // cleared here, so a second start() in one test goes on after the lines of the first.
    accelerated = std::make_shared<FakeRuntime>("js", journal);
    launcher->set("jsService", accelerated);
    if (withWebView) {
      webView = std::make_shared<FakeRuntime>("web", journal, true);
      launcher->set("webviewService", webView);
    } else {
      // A null object tells the launcher that there is no such service, which it accepts, unlike
      // an object of the wrong kind.
      launcher->set("webviewService", SPObject());
    }
    if (withDebugService) {
      debugService = std::make_shared<FakeDebugService>(journal);
      launcher->set("debugService", debugService);
    } else {
      launcher->set("debugService", SPObject());
    }
    // The dependencies have to be set by now, since this call throws when there is neither
    // runtime. The launch event comes after it, as in an application.
    launcher->dependenciesSolved(nullptr);
    launcher->applicationLaunched(framework::ApplicationEvent(framework::APPLICATION_LAUNCHED, SPObject()));
  }

  static SPDictionary settingsOf(const std::vector<std::pair<std::string, SPObject>>& entries) {
    auto dictionary = std::make_shared<Dictionary>();
    for (const auto& entry : entries) dictionary->setValue(entry.first, entry.second);
    return dictionary;
  }

  Journal journal = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<LinuxMirethJSView> launcher;
  std::shared_ptr<FakeRuntime> accelerated;
  std::shared_ptr<FakeRuntime> webView;
  std::shared_ptr<FakeDebugService> debugService;
  int32_t savedThreshold = 0;
  float savedSuperSampling = 1;
  float savedQuality = 0;
  bool savedNPOT = false;
};

TEST_F(LauncherTest, TheTableHoldsTheFifteenSettingsAndAppliesThemInKeyOrder) {
  start();
  // The keys come back in alphabetical order, which is also the order in which setSettings()
  // applies them.
  EXPECT_EQ(launcher->getSettingKeys(),
            (std::vector<std::string>{"accelerated_webview", "debug_enabled", "debug_position", "fps_type",
                                      "kill_surface_view", "launch_in_webview", "npot_allowed", "orientation",
                                      "remote_debug_enabled", "renderpath_quality", "scale_mode", "screencanvas_mode",
                                      "supersampling_level", "texturereducer_level", "webgl_enabled"}));
  // Given in another order, applied in the keys' order.
  launcher->setSettings(settingsOf({{"webgl_enabled", Int32::New(1)},
                                    {"screencanvas_mode", Int32::New(4)},
                                    {"scale_mode", Int32::New(3)},
                                    {"remote_debug_enabled", Int32::New(1)},
                                    {"fps_type", Int32::New(2)},
                                    {"accelerated_webview", Int32::New(2)},
                                    {"kill_surface_view", Int32::New(1)}}));
  // Each line belongs to one key, from accelerated_webview to webgl_enabled. The two settings of
  // the web view go to "web" and the others to "js". Here accelerated_webview 2 counts as on,
  // fps_type 2 becomes debugType 2, and remote debugging is switched on with port 9999.
  EXPECT_EQ(*journal, (std::vector<std::string>{"web: set acceleratedWebview true", "js: set debugType 2",
                                                "web: set bridgeJavaScriptService null",
                                                "js: remote debugging on 9999", "js: set scaleMode 3",
                                                "js: set webglScreenCanvasMode 4", "js: webgl on"}));
}

// In key order "debug_enabled" precedes "debug_position", so with 1 the position 3 is taken
// although it was given first. With 0 the position 2 is not taken and stays 0.
TEST_F(LauncherTest, DebugEnabledRunsBeforeThePositionItGates) {
  start();
  launcher->setSettings(settingsOf({{"debug_position", Int32::New(3)}, {"debug_enabled", Int32::New(1)}}));
  EXPECT_TRUE(launcher->isDebugEnabled());
  EXPECT_EQ(launcher->getDebugPosition(), 3);

  // A new launcher, so that the position 3 of the first half cannot remain.
  start();
  launcher->setSettings(settingsOf({{"debug_position", Int32::New(2)}, {"debug_enabled", Int32::New(0)}}));
  EXPECT_FALSE(launcher->isDebugEnabled());
  EXPECT_EQ(launcher->getDebugPosition(), 0);
}

TEST_F(LauncherTest, DebugSettingsShowTheOverlayThroughTheDebugService) {
  start(true, true);
  launcher->setSettings(settingsOf({{"debug_position", Int32::New(3)}, {"debug_enabled", Int32::New(1)}}));
  // The overlay is shown and given its fps property by debug_enabled; the corner follows with
  // debug_position, the later key.
  EXPECT_EQ(*journal,
            (std::vector<std::string>{"debug: show", "debug: property fps [...]", "debug: location 3"}));
  EXPECT_EQ(debugService->getPropertiesLocation(), 3);

  // Off, neither the overlay nor its corner is touched.
  start(true, true);
  // Both halves write into the same journal, so the lines of the first one have to go before it
  // can be expected to be empty.
  journal->clear();
  launcher->setSettings(settingsOf({{"debug_position", Int32::New(2)}, {"debug_enabled", Int32::New(0)}}));
  // The text after the check is evaluated only when the check fails, and then the journal has a
  // first line to read.
  EXPECT_TRUE(journal->empty()) << (*journal)[0];
  EXPECT_EQ(debugService->getPropertiesLocation(), 0);
}

TEST_F(LauncherTest, EachSettingTakesItsValuesAndOutOfTableValuesAreClampedOrIgnoredWithAWarning) {
  // One case of the table: holds asks for the state after the value was applied, and warns says
  // whether a warning naming the key is expected. A false there means that such a warning fails
  // the row.
  struct Row {
    const char* label;
    const char* key;
    SPObject value;
    std::function<bool(LinuxMirethJSView&)> holds;
    bool warns;
  };
  using graphics::GraphicsContext;
  // Levels index a table, and a level outside it takes the nearest end: reducer level 3 is 256, 99
  // becomes the last entry, 2048, and -4 the first, 0. Quality level 4 is the last one, 5.0, so 5
  // gives the same value but with a warning. Orientation 2 gives 9, the values 8 and 1 of the
  // other two together. An invalid position is ignored instead of clamped.
  const std::vector<Row> rows = {
      {"landscape", "orientation", Int32::New(0), [](LinuxMirethJSView& l) { return l.getPreferredOrientation() == 8; },
       false},
      {"portrait", "orientation", Int32::New(1), [](LinuxMirethJSView& l) { return l.getPreferredOrientation() == 1; },
       false},
      {"both", "orientation", Int32::New(2), [](LinuxMirethJSView& l) { return l.getPreferredOrientation() == 9; },
       false},
      {"npot on", "npot_allowed", Int32::New(1), [](LinuxMirethJSView&) { return Texture2D::isNPOTEnabled(); }, false},
      {"npot 2 is off", "npot_allowed", Int32::New(2), [](LinuxMirethJSView&) { return !Texture2D::isNPOTEnabled(); },
       false},
      {"reducer level 3", "texturereducer_level", Int32::New(3),
       [](LinuxMirethJSView&) { return GraphicsContext::getDefaultTextureReducerThreshold() == 256; }, false},
      {"reducer level 99 clamps to the last", "texturereducer_level", Int32::New(99),
       [](LinuxMirethJSView&) { return GraphicsContext::getDefaultTextureReducerThreshold() == 2048; }, true},
      {"reducer level -4 clamps to the first", "texturereducer_level", Int32::New(-4),
       [](LinuxMirethJSView&) { return GraphicsContext::getDefaultTextureReducerThreshold() == 0; }, true},
      {"supersampling level 1 is a half", "supersampling_level", Int32::New(1),
       [](LinuxMirethJSView&) { return GraphicsContext::getDefaultSuperSampling() == 0.5f; }, false},
      {"supersampling level 13 clamps", "supersampling_level", Int32::New(13),
       [](LinuxMirethJSView&) { return GraphicsContext::getDefaultSuperSampling() == 10.0f; }, true},
      {"quality level 4", "renderpath_quality", Int32::New(4),
       [](LinuxMirethJSView&) { return GraphicsContext::getDefaultRenderQuality() == 5.0f; }, false},
      {"quality level 5 clamps", "renderpath_quality", Int32::New(5),
       [](LinuxMirethJSView&) { return GraphicsContext::getDefaultRenderQuality() == 5.0f; }, true},
      {"quality of a huge double saturates and clamps", "renderpath_quality", Float64::New(1e300),
       [](LinuxMirethJSView&) { return GraphicsContext::getDefaultRenderQuality() == 5.0f; }, true},
      {"position 7 is ignored", "debug_position", Int32::New(7),
       [](LinuxMirethJSView& l) { return l.getDebugPosition() == 0; }, true},
      {"a Boolean counts as a Number", "launch_in_webview", Boolean::New(true),
       [](LinuxMirethJSView& l) { return l.isLaunchInWebView(); }, false},
      {"a String is skipped", "launch_in_webview", String::New("1"),
       [](LinuxMirethJSView& l) { return !l.isLaunchInWebView(); }, false},
      {"an unknown key is skipped", "no_such_setting", Int32::New(1),
       [](LinuxMirethJSView& l) { return !l.isLaunchInWebView(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row gets a new launcher, but the graphics and texture defaults carry over from row to
    // row. That is why "npot 2 is off" follows "npot on": it has something to switch off.
    start();
    // Opened after start(), so only what setSettings() logs is counted.
    LogCaptureScope log(VREK_LOG_LEVEL_WARNING);
    launcher->setSettings(settingsOf({{row.key, row.value}}));
    EXPECT_TRUE(row.holds(*launcher));
    EXPECT_EQ(log.mentions(std::string("'") + row.key + "'"), row.warns);
    launcher->end();
  }
}

TEST_F(LauncherTest, ARuntimeRefusingAnAttributeDoesNotStopTheOtherSettings) {
  start();
  // debugType is the attribute behind fps_type, which comes before scale_mode in key order. The
  // exception is therefore thrown with a setting still to apply.
  accelerated->refused = {"debugType"};
  LogCaptureScope log(VREK_LOG_LEVEL_ERROR);
  launcher->setSettings(settingsOf({{"fps_type", Int32::New(1)}, {"scale_mode", Int32::New(1)}}));
  EXPECT_TRUE(log.mentions("'fps_type'"));
  // The refused attribute wrote no line, and scale_mode was applied after it.
  EXPECT_EQ(*journal, (std::vector<std::string>{"js: set scaleMode 1"}));
}

TEST_F(LauncherTest, DependenciesOfTheWrongKindOrNameAreRefused) {
  // Made by hand, because start() would supply valid runtimes and solve the dependencies at once.
  launcher = std::make_shared<LinuxMirethJSView>();
  launcher->init(nullptr);
  try {
    launcher->set("jsService", String::New("not a runtime"));
    // FAIL returns from the test, so a call that does not throw cannot pass unnoticed.
    FAIL() << "a String was taken for a runtime";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("The given value for the 'jsService' attribute does not inherit from "
                                         "JavaScriptService."),
              std::string::npos)
        << e.what();
  }
  try {
    launcher->set("soundService", SPObject());
    FAIL() << "an unknown name was taken";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("The given 'soundService' attributeName is unknown."), std::string::npos);
  }
  EXPECT_THROW(launcher->set("analyticsService", String::New("x")), IllegalArgumentException);
  // A debug service of the wrong kind is refused and leaves none.
  launcher->set("debugService", std::make_shared<FakeDebugService>(journal));
  try {
    launcher->set("debugService", String::New("not a debug service"));
    FAIL() << "a String was taken for a debug service";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("The given value for the 'debugService' attribute does not inherit from "
                                         "DebugService."),
              std::string::npos)
        << e.what();
  }
  // A valid debug service was set just before the String. The refused value takes its place with
  // none, so the earlier service is not kept.
  EXPECT_EQ(launcher->getDebugService(), nullptr);
  // Neither runtime.
  try {
    // The String refused as "jsService" left no runtime behind, so there is still none to start
    // with.
    launcher->dependenciesSolved(nullptr);
    FAIL() << "started without a runtime";
  } catch (const IllegalStateException& e) {
    EXPECT_NE(std::string(e.what()).find("JavaScriptService not provided!"), std::string::npos);
  }
  // The web view alone is the active runtime.
  auto web = std::make_shared<FakeRuntime>("web", journal, true);
  launcher->set("webviewService", web);
  // The same launcher can be solved again after the failed try. With the web view as its only
  // runtime it chooses that one without the launch_in_webview setting.
  launcher->dependenciesSolved(nullptr);
  EXPECT_TRUE(launcher->isLaunchInWebView());
  EXPECT_EQ(launcher->getActiveRuntime().get(), web.get());
}

TEST_F(LauncherTest, ReloadBeforeTheFirstLoadDoesNothing) {
  start();
  // A journal of its own, so that the view's lines and the runtimes' lines are checked separately.
  Journal viewJournal = std::make_shared<std::vector<std::string>>();
  RecordingView view("view", viewJournal);
  launcher->addPlatformView(&view);
  launcher->reload();
  EXPECT_TRUE(journal->empty()) << (*journal)[0];
  EXPECT_TRUE(viewJournal->empty());
  // The launcher was given a plain pointer to a local of this test, and TearDown ends the launcher
  // only after the locals are gone.
  launcher->removePlatformView(&view);
}

TEST_F(LauncherTest, LoadAndReloadFollowTheActiveRuntime) {
  start();
  RecordingView view("view", journal);
  launcher->addPlatformView(&view);
  launcher->setSettings(settingsOf({{"webgl_enabled", Int32::New(0)}}));
  journal->clear();
  launcher->load(io::FileSystem::DOCUMENTS_STORAGE, "game/index.html");
  // The runtime that is not active is hidden before the load, and the active one is shown after
  // it.
  EXPECT_EQ(*journal, (std::vector<std::string>{"web: hide", "js: load 4 game/index.html", "js: show"}));

  // The switch to the web view waits for the next load or reload.
  journal->clear();
  launcher->setSettings(settingsOf({{"launch_in_webview", Int32::New(1)}, {"webgl_enabled", Int32::New(0)}}));
  // launch_in_webview comes first in key order but writes nothing yet, and the WebGL setting goes
  // to the accelerated runtime even with the web view chosen.
  EXPECT_EQ(*journal, (std::vector<std::string>{"js: webgl off"}));
  journal->clear();
  launcher->reload();
  // The view is asked first, then both runtimes are reset and hidden. From "js: hide" on it is a
  // load into the web view, with the storage and path remembered from the last load. The WebGL
  // setting is given to the accelerated runtime once more at the end.
  EXPECT_EQ(*journal, (std::vector<std::string>{"view reload?", "js: reset", "js: hide", "web: reset", "web: hide",
                                                "js: hide", "web: load 4 game/index.html", "web: show",
                                                "js: webgl off"}));

  // A refused reload leaves the page.
  journal->clear();
  view.allowReload = false;
  launcher->reload();
  // The refusal comes before any runtime is reset, so the question is the only line.
  EXPECT_EQ(*journal, (std::vector<std::string>{"view reload?"}));
  launcher->removePlatformView(&view);
}

TEST_F(LauncherTest, TheLaunchAddsTheFourDebugActionsWhichRunTheLaunchersOperations) {
  start(true, true);
  // The names are in the order in which the launch added them.
  EXPECT_EQ(debugService->getButtonNames(), (std::vector<std::string>{"Exit", "Reload", "Profile", "MemoryLog"}));
  RecordingView view("view", journal);
  launcher->addPlatformView(&view);
  // Gives the Reload action a page to come back to, since a reload before the first load does
  // nothing.
  launcher->load(io::FileSystem::APP_STORAGE, "index.html");

  journal->clear();
  debugService->pressButton("MemoryLog");
  // The script runs in the active runtime first, and the refresh follows it.
  EXPECT_EQ(*journal, (std::vector<std::string>{"js: evaluate ext.VREK_APP.makeCall(\"logMemoryInfo\");",
                                                "debug: refresh"}));

  // Reload: the console is cleared and closed before the page loads again.
  journal->clear();
  debugService->pressButton("Reload");
  // The view is asked once, and both runtimes are reset before the console is touched. The lines
  // from the second "web: hide" on are the load of the remembered page.
  EXPECT_EQ(*journal, (std::vector<std::string>{"view reload?", "js: reset", "js: hide", "web: reset", "web: hide",
                                                "debug: clear", "debug: dismiss animated", "web: hide",
                                                "js: load 0 index.html", "js: show"}));

  // A refused reload only clears and closes the console.
  journal->clear();
  view.allowReload = false;
  debugService->pressButton("Reload");
  EXPECT_EQ(*journal, (std::vector<std::string>{"view reload?", "debug: clear", "debug: dismiss animated"}));

  // Ended, the launcher takes its actions back.
  launcher->removePlatformView(&view);
  launcher->end();
  // The fixture still holds the debug service after the launcher has ended, so buttons left there
  // could still be pressed.
  EXPECT_TRUE(debugService->getButtons().empty());
}

TEST_F(LauncherTest, ExitClosesTheDebugConsoleBeforeTheViewsHearOfIt) {
  start(true, true);
  RecordingView view("view", journal);
  launcher->addPlatformView(&view);
  journal->clear();
  debugService->pressButton("Exit");
  // Exit closes the console without animation, where Reload animates it. No view has been told
  // yet: the fake only keeps the completion, which the test runs in place of a closing console.
  EXPECT_EQ(*journal, (std::vector<std::string>{"debug: clear", "debug: dismiss at once"}));
  ASSERT_EQ(debugService->completions.size(), 1u);

  // The console closed: the views hear of it on a later turn of the loop.
  journal->clear();
  debugService->completions[0]();
  EXPECT_TRUE(journal->empty()) << (*journal)[0];
  // Runs what is ready on the default main context without waiting, and stops at the first turn
  // that finds nothing to do.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(*journal, (std::vector<std::string>{"view exit"}));

  // A launcher that went before the console closed tells nobody.
  journal->clear();
  debugService->pressButton("Exit");
  ASSERT_EQ(debugService->completions.size(), 2u);
  launcher->end();
  std::weak_ptr<LinuxMirethJSView> gone = launcher;
  launcher.reset();
  // Expired although the debug service still keeps the completion, so the completion does not hold
  // the launcher. Were the launcher alive, the rest would test another case.
  ASSERT_TRUE(gone.expired());
  debugService->completions[1]();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Only the lines of the button press are left; a "view exit" after them would mean that the
  // completion had still reached the view.
  EXPECT_EQ(*journal, (std::vector<std::string>{"debug: clear", "debug: dismiss at once"}));
}

TEST_F(LauncherTest, OnlyTheLastRegisteredViewIsAskedAndEveryViewHearsLoadsAndExits) {
  start();
  RecordingView first("first", journal);
  RecordingView second("second", journal);
  launcher->addPlatformView(nullptr);
  launcher->addPlatformView(&first);
  launcher->addPlatformView(&second);
  launcher->addPlatformView(&first);
  // The null is not taken, and adding the first view again neither doubles it nor moves it to the
  // end. The second view therefore stays the last registered one.
  ASSERT_EQ(launcher->getPlatformViews().size(), 2u);

  // The fake's listener is the launcher, so calling it plays the runtime's report. at() throws
  // when the launcher did not register, where an index would read past the end.
  accelerated->listeners.at(0)->onLoadFinished(accelerated);
  webView->listeners.at(0)->onLoadFailed(webView, std::make_shared<Error>("no page here"));
  launcher->exitCallback();
  // An empty path counts as a load too, so the reload below gets as far as asking a view.
  launcher->load(io::FileSystem::APP_STORAGE, "");
  journal->clear();
  launcher->reload();
  ASSERT_FALSE(journal->empty());
  // Only the front of the journal matters here, since the reload goes on to write the runtimes'
  // lines.
  EXPECT_EQ(journal->front(), "second reload?");
  journal->clear();
  launcher->removePlatformView(&second);
  launcher->exitCallback();
  // With the second view removed, the exit reaches the one that is left.
  EXPECT_EQ(*journal, (std::vector<std::string>{"first exit"}));
  launcher->removePlatformView(&first);
}

TEST_F(LauncherTest, RelaysNameTheRuntime) {
  start();
  RecordingView view("view", journal);
  launcher->addPlatformView(&view);
  accelerated->listeners.at(0)->onLoadFinished(accelerated);
  webView->listeners.at(0)->onLoadFinished(webView);
  accelerated->listeners.at(0)->onLoadFailed(accelerated, std::make_shared<Error>("missing.html not found"));
  // The views hear the launcher's names for the runtimes, "brivane" and "webview", not the names
  // "js" and "web" given to the fakes. The text of the error is passed on unchanged.
  EXPECT_EQ(*journal, (std::vector<std::string>{"view finished brivane", "view finished webview",
                                                "view failed brivane missing.html not found"}));
  launcher->removePlatformView(&view);
}

TEST_F(LauncherTest, PauseAndResumeCallTheRuntimeAndRunNoScript) {
  start();
  launcher->pause();
  launcher->resume();
  // The comparison is exact: an "evaluate" line or a call to the web view, which is not the active
  // runtime, would fail it.
  EXPECT_EQ(*journal, (std::vector<std::string>{"js: pause", "js: resume"}));
}

TEST_F(LauncherTest, DecisionsComeFromTheActiveRuntimeAndThePreferredOrientation) {
  start();
  using framework::ApplicationDecisionMakerData;
  // Wraps a question type and its data as the application would and returns the launcher's
  // decision, which may be null.
  const auto ask = [this](int32_t type, const SPObject& data) {
    return launcher->makeADecision(std::make_shared<ApplicationDecisionMakerData>(type, data));
  };
  accelerated->finishAnswer = false;
  const auto finish = ask(framework::FINISH_APPLICATION, SPObject());
  ASSERT_TRUE(finish && finish->isDecided());
  // The fake's false has to arrive as the value. A decision is made either way, so being decided
  // does not by itself mean yes.
  EXPECT_FALSE(std::dynamic_pointer_cast<Number>(finish->getValue())->boolValue());
  // Question 1 is answered from the preferred orientation and throws while none is set. After the
  // orientation setting 1 the preferred orientation is 1, and so is the answer.
  EXPECT_THROW(ask(1, SPObject()), IllegalStateException);
  launcher->setSettings(settingsOf({{"orientation", Int32::New(1)}}));
  const auto supported = ask(1, SPObject());
  ASSERT_TRUE(supported && supported->isDecided());
  EXPECT_EQ(std::dynamic_pointer_cast<Number>(supported->getValue())->uint32Value(), 1u);
  // A question the launcher does not handle gets a null pointer, not an undecided decision, so
  // callers have to check for null first.
  EXPECT_EQ(ask(framework::OPEN_URL, SPObject()), nullptr);
}

TEST(LauncherRegistrationTest, TheConfigurationsClassNameMakesTheLinuxLauncher) {
  // The class is found by its name as text, so this fails if the class is not registered under
  // exactly that name.
  const SPObject made = Class::forName("tarvo::mirethjs::LinuxMirethJSView")->newInstance();
  EXPECT_TRUE(std::dynamic_pointer_cast<LinuxMirethJSView>(made));
  EXPECT_TRUE(std::dynamic_pointer_cast<framework::Service>(made));
  // Asks the class registry instead of the C++ type: the registered class has to name the decision
  // maker among its bases for this to hold.
  EXPECT_TRUE(Class::forName("tarvo::framework::ApplicationDecisionMaker")->isInstance(made));
}

TEST_F(LauncherTest, EndLetsTheRuntimesGo) {
  start();
  // A weak pointer watches the launcher without keeping it alive.
  std::weak_ptr<LinuxMirethJSView> weak = launcher;
  EXPECT_EQ(LinuxMirethJSView::getInstance(), launcher.get());
  launcher->end();
  // The fakes hold their listeners by shared pointer and the fixture holds the fakes, so a
  // listener left here would keep the launcher alive past the reset below.
  EXPECT_TRUE(accelerated->listeners.empty());
  EXPECT_TRUE(webView->listeners.empty());
  launcher.reset();
  EXPECT_TRUE(weak.expired());
  // The instance is a plain pointer, so it has to be cleared when the launcher goes, or it would
  // point to a destroyed object.
  EXPECT_EQ(LinuxMirethJSView::getInstance(), nullptr);
}

}  // namespace
}  // namespace mirethjs
}  // namespace tarvo
