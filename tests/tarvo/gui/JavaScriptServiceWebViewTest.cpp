/*
 * Drives the web view's script runtime without a real page: each test talks to the service on one
 * side and plays the browser, the user and the page on the other. The fixture installs makers that
 * hand the service a FakeWebView and scripted message boxes, so what the service asks for ends up
 * in recorded lists the tests read back. A service is started by init and then dependenciesSolved,
 * after which pages, answers and failures are fed in through the fake. Ending it must release the
 * web view, the bridges and the extensions' links to them, which is checked with weak pointers
 * once the fixture's own references are dropped.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeWebView.h"
#include "LogCapture.h"
#include "RecordingExtension.h"
#include "TestApplication.h"
#include "debug/RecordingDebugService.h"
#include "com/merovand/service/js/JavaScriptServiceWebView.h"
#include "linux/io/LinuxFileSystem.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/framework/ServiceContext.h"
#include "tarvo/util/MessageBox.h"

namespace tarvo {
namespace testing {
namespace {

using com::merovand::service::js::JavaScriptServiceWebView;
using io::FileSystem;

// Counts the requests to finish instead of acting on them, so a test can tell that a No left the
// count at 0 and a Yes raised it to 1.
class FinishingApplication : public TestApplication {
 public:
  void forceToFinish() override { ++finishes; }
  int finishes = 0;
};

// A message box the test answers.
class AnsweredBox : public util::MessageBox {
 public:
  AnsweredBox(const std::string& title, const std::string& message, const std::string& cancel,
              const std::vector<std::string>& others)
      : MessageBox(title, message, cancel, others) {}
  // The box only stores the callback; the test presses a button later by calling it with the
  // button's index and whether it was the cancel button: (0, true) for No, (1, false) for Yes.
  void show(const Callback& value) override { callback = value; }
  // Answers with a default reply at once, so code that waits on a box cannot hang the test run.
  Reply showAndWait(bool, const std::string&) override { return Reply(); }
  void dismiss() override {}
  Callback callback;
};

// Counts finished loads and keeps the errors of failed ones, so a test can check that a failure is
// not reported as a finish as well.
class Listener : public js::JavaScriptServiceListener {
 public:
  void onLoadFinished(const js::SPJavaScriptService&) override { ++finished; }
  void onLoadFailed(const js::SPJavaScriptService&, const SPError& error) override { failures.push_back(error); }
  int finished = 0;
  std::vector<SPError> failures;
};

// Holds the service under test with the application, file system and makers it reaches through
// static setters. Those setters are process-wide state, so whatever SetUp installs TearDown must
// take out again.
class JavaScriptServiceWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test gets a fresh folder as its app storage, so files written by one test cannot
    // change which start page another finds.
    gchar* made = g_dir_make_tmp("webview-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root = made;
    g_free(made);
    auto files = std::make_shared<io::LinuxFileSystem>();
    files->setStoragePath(FileSystem::APP_STORAGE, root);
    application = std::make_shared<FinishingApplication>();
    application->setFileSystem(files);
    framework::Application::setInstance(application);
    // The maker also keeps the new view in the fixture. That gives the tests their access to the
    // fake, but it is a strong reference too: a test that expects the web view to die must reset
    // view first.
    gui::WebView::setMaker([this](bool) {
      view = std::make_shared<FakeWebView>();
      return std::static_pointer_cast<gui::WebView>(view);
    });
    // Boxes are collected in the order they are made, so the second exit question is boxes[1] even
    // though the first box is still held.
    util::MessageBox::setMaker([this](const std::string& title, const std::string& message,
                                      const std::string& cancel, const std::vector<std::string>& others) {
      boxes.push_back(std::make_shared<AnsweredBox>(title, message, cancel, others));
      return std::static_pointer_cast<util::MessageBox>(boxes.back());
    });
    // Built last, when the application and both makers are in place, so whatever it asks of them
    // is answered by the test's objects.
    service = std::make_shared<JavaScriptServiceWebView>();
  }

  // Runs even when SetUp stopped at a failed assertion, which is why both the service and the root
  // are tested before they are used.
  void TearDown() override {
    // A started service is ended, as the framework ends its services.
    if (service && service->getWebView()) service->end();
    // Both makers capture this fixture, so they must be replaced by empty ones before it is
    // destroyed; a later call would otherwise reach a dead object.
    gui::WebView::setMaker(gui::WebView::Maker());
    util::MessageBox::setMaker(util::MessageBox::Maker());
    framework::Application::setInstance(framework::SPApplication());
    // An empty root means the temporary folder was never made, and there is then nothing to
    // remove.
    if (!root.empty()) g_spawn_command_line_sync(("rm -rf '" + root + "'").c_str(), nullptr, nullptr, nullptr, nullptr);
  }

  // Wraps the values in a service context with a module context of its own. The default is a null
  // dictionary, which stands for a service without configuration.
  framework::SPServiceContext context(const SPDictionary& values = SPDictionary()) {
    framework::SPServiceContext made = std::make_shared<framework::ServiceContext>();
    made->init(std::make_shared<framework::ModuleContext>(), values);
    return made;
  }

  // Brings the service up in the order the framework does: init first, then dependenciesSolved,
  // each with its own context around the same values. Tests that need to set attributes between
  // the two steps call them directly instead.
  void start(const SPDictionary& values = SPDictionary()) {
    service->init(context(values));
    service->dependenciesSolved(context(values));
  }

  // Creates the missing parent folders and a small page below the app storage root. The unnamed
  // stream is closed at the end of its statement, so the file is complete before the service lists
  // the folder.
  void write(const std::string& relative) {
    const std::string path = root + "/" + relative;
    gchar* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    std::ofstream(path) << "<html></html>";
  }

  std::string root;
  std::shared_ptr<FinishingApplication> application;
  // The view the maker made last; null until the service has asked for one.
  std::shared_ptr<FakeWebView> view;
  std::vector<std::shared_ptr<AnsweredBox>> boxes;
  std::shared_ptr<JavaScriptServiceWebView> service;
};

// The choice works on a plain list of names, so no folder or started service is needed.
TEST_F(JavaScriptServiceWebViewTest, ChoosesTheStartPageOfAFolder) {
  struct Case {
    std::vector<std::string> names;
    const char* page;
  };
  // An exact index.htm or index.html wins over other pages, and of two index pages the one given
  // first is taken. Without an index the results agree with byte order: a.htm is chosen although
  // b.html comes first in the list, and Z.html precedes a.html because 'Z' is 0x5A and 'a' 0x61.
  // INDEX.HTML is passed over, and a bare .html does not count as a page. No candidate gives an
  // empty string.
  const Case cases[] = {
      {{"b.html", "a.htm", "readme.txt"}, "a.htm"},
      {{"b.html", "a.htm", "index.htm", "readme.txt"}, "index.htm"},
      {{"index.htm", "index.html"}, "index.htm"},
      {{"index.html", "index.htm"}, "index.html"},
      {{"INDEX.HTML", "b.html"}, "b.html"},
      {{"Z.html", "a.html"}, "Z.html"},
      {{".html", "x.txt"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(JavaScriptServiceWebView::chooseStartPage(c.names), c.page);
}

// A folder is replaced by its start page when it has one; a folder without a page, a path that
// does not exist and a file are handed to the view as given, and a URL goes through the view's URL
// overload.
TEST_F(JavaScriptServiceWebViewTest, LoadsAFoldersStartPageAFileOrTheFolderItself) {
  start();
  write("game/b.html");
  write("game/a.htm");
  write("game/readme.txt");
  write("empty/notes.txt");
  write("solo/page.html");
  service->loadFromPath(FileSystem::APP_STORAGE, "game");
  // The trailing slash must not be doubled: the expected path is game/a.htm, as for the call
  // before.
  service->loadFromPath(FileSystem::APP_STORAGE, "game/");
  service->loadFromPath(FileSystem::APP_STORAGE, "empty");
  service->loadFromPath(FileSystem::APP_STORAGE, "missing");
  service->loadFromPath(FileSystem::APP_STORAGE, "solo/page.html");
  service->loadFromPath(FileSystem::APP_STORAGE, "http://host.example/game/index.html");
  // Fatal on purpose, because the lines below index the list up to 5.
  ASSERT_EQ(view->loads.size(), 6u);
  EXPECT_EQ(view->loads[0].path, "game/a.htm");
  EXPECT_EQ(view->loads[0].storageType, FileSystem::APP_STORAGE);
  EXPECT_EQ(view->loads[1].path, "game/a.htm");
  EXPECT_EQ(view->loads[2].path, "empty");
  EXPECT_EQ(view->loads[3].path, "missing");
  EXPECT_EQ(view->loads[4].path, "solo/page.html");
  EXPECT_EQ(view->loads[5].path, "http://host.example/game/index.html");
  // The fake marks a load through the URL overload with -1, so this shows that the storage type
  // was dropped and not passed along.
  EXPECT_EQ(view->loads[5].storageType, -1);
  EXPECT_TRUE(view->fullScreen);
  // The first load set the base path; the later ones kept it.
  EXPECT_EQ(service->getBasePath(), "game");
  EXPECT_FALSE(service->isBaseURL());

  // An index page added after the earlier loads is picked up, so the folder has to be listed anew
  // for each load and its start page not remembered.
  write("game/index.htm");
  service->loadFromPath(FileSystem::APP_STORAGE, "game");
  EXPECT_EQ(view->loads.back().path, "game/index.htm");
}

// For a file the base is its folder: docs/game/index.html gives docs/game. The base is a pair of
// storage type and path, and a later load from another storage must change neither half.
TEST_F(JavaScriptServiceWebViewTest, TheFirstLoadOfAFileSetsItsFolderAsTheBase) {
  start();
  write("docs/game/index.html");
  service->loadFromPath(FileSystem::APP_STORAGE, "docs/game/index.html");
  EXPECT_EQ(service->getBasePath(), "docs/game");
  EXPECT_EQ(service->getBaseStorageType(), FileSystem::APP_STORAGE);
  write("other/index.html");
  service->loadFromPath(FileSystem::TEMPORARY_STORAGE, "other");
  EXPECT_EQ(service->getBasePath(), "docs/game");
  EXPECT_EQ(service->getBaseStorageType(), FileSystem::APP_STORAGE);
}

// The service is constructed but not initialised here, so setting and resolving base paths has to
// work without a web view.
TEST_F(JavaScriptServiceWebViewTest, BasePathsAndTheirResolution) {
  struct BaseCase {
    const char* path;
    const char* base;
    bool url;
  };
  // A URL base is cut after its last slash, so /game/index.html becomes /game/, and a bare host
  // gains the slash it lacks. A local path is kept as given, without a slash at its end.
  const BaseCase bases[] = {
      {"http://host.example/game/index.html", "http://host.example/game/", true},
      {"http://host.example", "http://host.example/", true},
      {"http://host.example/", "http://host.example/", true},
      {"https://host.example/a/b/", "https://host.example/a/b/", true},
      {"/docs/game", "/docs/game", false},
  };
  for (const BaseCase& c : bases) {
    service->setBasePath(FileSystem::INTERNAL_STORAGE, c.path);
    EXPECT_EQ(service->getBasePath(), c.base) << c.path;
    EXPECT_EQ(service->isBaseURL(), c.url) << c.path;
  }

  service->setBasePath(FileSystem::INTERNAL_STORAGE, "/docs/game");
  // resolvePath rewrites both arguments. A relative path is joined to the base and takes the
  // base's storage type, so APP_STORAGE going in comes out as INTERNAL_STORAGE.
  FileSystem::StorageType type = FileSystem::APP_STORAGE;
  std::string path = "img/x.png";
  service->resolvePath(type, path);
  EXPECT_EQ(path, "/docs/game/img/x.png");
  EXPECT_EQ(type, FileSystem::INTERNAL_STORAGE);
  // An absolute URL ignores the base and only has its type changed to EXTERNAL_STORAGE.
  path = "http://cdn.example/x.png";
  service->resolvePath(type, path);
  EXPECT_EQ(path, "http://cdn.example/x.png");
  EXPECT_EQ(type, FileSystem::EXTERNAL_STORAGE);

  service->setBasePath(FileSystem::APP_STORAGE, "http://host.example/game/index.html");
  // The step up is applied to the base's folder: /game/ with ../img/x.png gives /img/x.png on the
  // same host.
  path = "../img/x.png";
  // Set back first, since the call before left EXTERNAL_STORAGE in it and the check below would
  // then prove nothing.
  type = FileSystem::APP_STORAGE;
  service->resolvePath(type, path);
  EXPECT_EQ(path, "http://host.example/img/x.png");
  EXPECT_EQ(type, FileSystem::EXTERNAL_STORAGE);
}

// shouldAppFinish answers false straight away because the page's answer arrives later; the
// decision is made in the evaluation's callback, and a real finish goes through the application's
// forceToFinish.
TEST_F(JavaScriptServiceWebViewTest, TheExitQuestionAsksThePageThenTheHistoryThenTheUser) {
  start();
  EXPECT_FALSE(service->shouldAppFinish());
  ASSERT_EQ(view->pending.size(), 1u);
  EXPECT_NE(view->pending[0].first.find("window.onvrekappfinish()"), std::string::npos);
  // The hook says no: nothing happens.
  view->answer("false");
  EXPECT_EQ(view->backs, 0);
  EXPECT_TRUE(boxes.empty());

  // Yes, with a history: back instead of asking.
  view->history = true;
  // The fake takes answers from the front of its queue, so each question is answered before the
  // next is asked.
  EXPECT_FALSE(service->shouldAppFinish());
  view->answer("true");
  EXPECT_EQ(view->backs, 1);
  EXPECT_TRUE(boxes.empty());

  // Yes without a history: the user is asked; No changes nothing, Yes
  // finishes the application.
  view->history = false;
  service->shouldAppFinish();
  view->answer("true");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->getTitle(), "Exit");
  EXPECT_EQ(boxes[0]->getMessage(), "Are you sure you want to exit?");
  EXPECT_EQ(boxes[0]->getCancelButton(), "No");
  EXPECT_EQ(boxes[0]->getOtherButtons(), std::vector<std::string>{"Yes"});
  // Index 0 with the cancel flag set is the No button.
  boxes[0]->callback(0, true);
  EXPECT_EQ(application->finishes, 0);
  service->shouldAppFinish();
  view->answer("true");
  ASSERT_EQ(boxes.size(), 2u);
  // Index 1 is Yes, the first of the other buttons, since the cancel button takes index 0. The
  // finish count goes from 0 to 1 only here.
  boxes[1]->callback(1, false);
  EXPECT_EQ(application->finishes, 1);
}

// Refusals differ by attribute: an unknown name and a wrong debug service throw, a wrong extension
// is only logged, and a wrong value for the acceleration or the bridge service is left without
// effect.
TEST_F(JavaScriptServiceWebViewTest, AttributesAndTheirRefusals) {
  service->init(context());
  try {
    service->set("colour", String::New("red"));
    FAIL();
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("The given 'colour' attributeName is unknown."), std::string::npos);
  }
  LogCaptureScope log(VREK_LOG_LEVEL_WARNING);
  service->set("extension", String::New("not one"));
  EXPECT_TRUE(log.mentions("extension"));
  // The number 1 is not taken as true: the view must not hear of it, and only the Boolean that
  // follows reaches it.
  service->set("acceleratedWebview", Int32::New(1));
  EXPECT_TRUE(view->acceleratedCalls.empty());
  service->set("acceleratedWebview", Boolean::New(true));
  EXPECT_EQ(view->acceleratedCalls, std::vector<bool>{true});
  service->set("bridgeJavaScriptService", String::New("x"));
  EXPECT_EQ(service->getBridgeJavaScriptService(), nullptr);
  // The debug service is kept; one of another kind is refused and clears it.
  const auto debugService = std::make_shared<RecordingDebugService>();
  service->set("debugService", debugService);
  EXPECT_EQ(service->getDebugService(), debugService);
  try {
    service->set("debugService", String::New("not one"));
    FAIL() << "a String was taken for a debug service";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("The given value for the 'debugService' attribute does not inherit from "
                                         "DebugService."),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(service->getDebugService(), nullptr);
}

TEST_F(JavaScriptServiceWebViewTest, ExtensionsAreBoundAfterTheApplicationExtensionInTheirOrder) {
  auto first = std::make_shared<RecordingExtension>("FIRST");
  auto second = std::make_shared<RecordingExtension>("SECOND");
  service->init(context());
  service->set("extension", first);
  service->set("extension", second);
  // Extensions set before the dependencies are solved only wait; their bridges are made by
  // dependenciesSolved, after the application's own.
  EXPECT_TRUE(service->getWebViewExtensions().empty());
  service->dependenciesSolved(context());
  auto later = std::make_shared<RecordingExtension>("LATER");
  service->addExtension(later);
  // Physics is not published in the web view.
  service->addExtension(std::make_shared<RecordingExtension>("VREK_SRV_BOX2D"));
  std::vector<std::string> names;
  for (const auto& bridge : service->getWebViewExtensions()) names.push_back(bridge->getObjectName());
  EXPECT_EQ(names, (std::vector<std::string>{"ext.VREK_APP", "ext.FIRST", "ext.SECOND", "ext.LATER"}));

  // Every page that starts initialises every extension again.
  view->finishPage("file:///a.html");
  view->finishPage("file:///b.html");
  EXPECT_EQ(first->initializations, 2);
  EXPECT_EQ(later->initializations, 2);
}

TEST_F(JavaScriptServiceWebViewTest, EndingLetsTheBridgesAndTheWebViewGo) {
  auto extension = std::make_shared<RecordingExtension>("KEPT");
  service->init(context());
  service->set("extension", extension);
  service->dependenciesSolved(context());
  std::vector<std::weak_ptr<com::merovand::service::js::WebViewExtension>> bridges;
  for (const auto& bridge : service->getWebViewExtensions()) bridges.push_back(bridge);
  // One bridge for the application extension and one for KEPT.
  ASSERT_EQ(bridges.size(), 2u);
  std::weak_ptr<gui::WebView> webView = service->getWebView();
  // Drops the fixture's reference; while it is held, the web view could not expire whatever the
  // service does.
  view.reset();
  service->end();
  service.reset();
  // The extension outlives the runtime (the extension service keeps it):
  // it holds no bridge, and nothing holds the web view.
  for (const auto& bridge : bridges) EXPECT_TRUE(bridge.expired());
  EXPECT_TRUE(webView.expired());
}

// One page finishes and one load fails, and each must reach the listener once: the finish count
// stays at 1 after the failure.
TEST_F(JavaScriptServiceWebViewTest, LoadsAreReportedToTheServiceListeners) {
  start();
  auto listener = std::make_shared<Listener>();
  service->addServiceListener(listener);
  view->finishPage("file:///a.html");
  view->failPage(Error::New("no such page", -1100));
  EXPECT_EQ(listener->finished, 1);
  ASSERT_EQ(listener->failures.size(), 1u);
  EXPECT_EQ(listener->failures[0]->getMessage(), "no such page");
}

// The origins are given in the configuration, so they have to be on the view by the time start
// returns.
TEST_F(JavaScriptServiceWebViewTest, AllowedOriginsComeFromTheConfiguration) {
  SPDictionary values = Dictionary::New();
  SPArray origins = Array::New();
  origins->add(String::New("http://127.0.0.1:8080"));
  values->setValue("allowedOrigins", origins);
  start(values);
  EXPECT_EQ(view->getAllowedOrigins(), std::vector<std::string>{"http://127.0.0.1:8080"});
}

TEST_F(JavaScriptServiceWebViewTest, EndingNeedsAnInitialisedService) {
  try {
    service->end();
    FAIL();
  } catch (const IllegalStateException& e) {
    EXPECT_NE(std::string(e.what()).find("Trying to end JavaScriptServiceWebView with non initialized state"),
              std::string::npos);
  }
  // Ending puts the service back into its uninitialised state: the view is gone and a second end
  // throws just as the first did.
  start();
  service->end();
  EXPECT_EQ(service->getWebView(), nullptr);
  EXPECT_THROW(service->end(), IllegalStateException);
}

TEST_F(JavaScriptServiceWebViewTest, EndingLetsGoOfTheExtensionsAndTheWebView) {
  // A host's extension outlives the runtime that published it.
  auto extension = std::make_shared<RecordingExtension>("HOST");
  start();
  service->addExtension(extension);
  view->finishPage("file:///a.html");
  ASSERT_EQ(extension->getExtensionDelegates().size(), 1u);
  // Method numbers are built from the object's number: 100 times it for makeCall, so object 2
  // would be called as 200. An object that is not bound has number 0, hence the check that
  // follows.
  const int32_t number = view->getObjectNumber("ext.HOST");
  ASSERT_GT(number, 0);
  // The extension added last has its bridge at the back of the list, behind the application's.
  const std::weak_ptr<com::merovand::service::js::WebViewExtension> bridge = service->getWebViewExtensions().back();
  const std::weak_ptr<FakeWebView> ended = view;

  // The fixture still holds the view here, so events and page messages can be sent after the end
  // and shown to reach nobody.
  service->end();
  EXPECT_TRUE(extension->getExtensionDelegates().empty());
  view->scripts.clear();
  extension->notifyEvent("late", SPObject());
  EXPECT_TRUE(view->scripts.empty());
  // An ended bridge gives the empty answer of a failed call, not the echoed 1, and the extension
  // must not have been called.
  EXPECT_EQ(view->processMessage("mirethjs://" + std::to_string(100 * number) + "[\"echo\",1]"), "");
  EXPECT_TRUE(extension->calls.empty());

  view.reset();
  service.reset();
  EXPECT_TRUE(bridge.expired());
  EXPECT_TRUE(ended.expired());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
