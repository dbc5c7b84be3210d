// The engine plug-in in a window under Xvfb, over the real runtime and the
// container apps' framework configuration (with the bridge): a start page
// that calls a plug-in through the container library's exec, loading on
// appearance, the allow list (for the host's requests and for the page's
// own navigation), and evaluation's real results.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "MainLoop.h"
#include "TemporaryFolder.h"
#include "linux/container/BrivaneEngine.h"
#include "linux/container/ContainerHost.h"
#include "linux/container/MainQueue.h"
#include "linux/container/NotificationCenter.h"
#include "linux/container/PluginRegistry.h"
#include "linux/embed/MirethJSView.h"
#include "net/TestHttpServer.h"

namespace tarvo {
namespace container {
namespace {

using tarvo::testing::iterateMainLoopUntil;

// "echo" answers its argument; "note" records it.
class RecordPlugin : public ContainerPlugin {
 public:
  // The vector belongs to the caller and is only pointed at, so it has to live as long as the
  // plug-in can still receive a command. In the fixture, TearDown ends the host while notes still
  // exists.
  explicit RecordPlugin(std::vector<std::string>* notes) : notes(notes) {
    // The answer goes to the command's callback id, which is how it finds the success function
    // that the page passed to exec. A call without an argument is answered with an empty string.
    registerCommand("echo", [this](const ContainerCommand& command) {
      getCommandDelegate()->sendPluginResult(PluginResult::okString(command.getStringArgument(0, "")),
                                             command.getCallbackId());
    });
    // This sends no result back, which suits the pages below: they pass null for both callbacks of
    // "note".
    registerCommand("note", [this](const ContainerCommand& command) {
      // The constructor's parameter has the same name as the field, and the lambda captures only
      // this, so the field must be written with this->.
      this->notes->push_back(command.getStringArgument(0, "?"));
    });
  }

 private:
  std::vector<std::string>* notes;
};

// Both streams are binary, so the configuration and the library reach the bundle folder byte for
// byte.
void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// A page that, once the device is ready, asks the plug-in to echo and
// notes the answer (or the error) with the page's name.
std::string pageNamed(const std::string& name) {
  // The calls are nested so that one note proves both directions of the bridge: "echo" must answer
  // before "note" is sent. pageNamed("index") yields "index ping" on success and "index failed
  // ..." with the error otherwise. The name is put unescaped into single-quoted script strings, so
  // it must hold no quote or backslash.
  return "<!DOCTYPE html><html><head><script src=\"mirethcontainer.js\"></script></head><body><script>"
         "document.addEventListener('deviceready', function () {"
         "  mirethContainer.exec(function (answer) {"
         "    mirethContainer.exec(null, null, 'Record', 'note', ['" + name + " ' + answer]);"
         "  }, function (error) {"
         "    mirethContainer.exec(null, null, 'Record', 'note', ['" + name + " failed ' + error]);"
         "  }, 'Record', 'echo', ['ping']);"
         "}, false);"
         "</script></body></html>";
}

class BrivaneEngineTest : public ::testing::Test {
 protected:
  // Everything a host reads has to be in place before makeHost, which each test calls itself so
  // that it can still change the configuration first.
  void SetUp() override {
    std::string error;
    // Without a display the test is skipped, not failed. TearDown still runs after a skip, with no
    // host and no window made.
    if (!testing::openDisplay(error)) GTEST_SKIP() << error;
    folder = tarvo::testing::makeTemporaryFolder("container-engine");
    ASSERT_FALSE(folder.empty());
    copyFile(CONTAINER_CONFIGURATION_FILE, folder + "/mirethjs.cf");
    copyFile(CONTAINER_LIBRARY_FILE, folder + "/mirethcontainer.js");
    std::ofstream(folder + "/index.html") << pageNamed("index");
    std::ofstream(folder + "/other.html") << pageNamed("other");
    // The factory captures the fixture, so TearDown has to unregister it before the fixture is
    // destroyed.
    PluginRegistry::registerPlugin("RecordFactory", [this] { return std::make_shared<RecordPlugin>(&notes); });
    configuration.setBundleFolder(folder);
    configuration.setEngineName(BrivaneEngine::ENGINE_NAME);
    configuration.setStartPage("index.html");
    configuration.setSetting("ApplicationId", "container-engine-test");
    configuration.setPlugin("Record", {"RecordFactory", false});
    // Every engine of this program waits for its view to appear.
    BrivaneEngine::enableLoadOnDidAppear();
    NotificationCenter& center = NotificationCenter::getDefault();
    // Both observers are registered under this, so the single removeObserver(this) in TearDown
    // drops them together.
    center.addObserver(NotificationCenter::PLUGIN_RESET, this, [this](const std::string&, void*) { ++resets; });
    center.addObserver(NotificationCenter::PAGE_DID_LOAD, this, [this](const std::string&, void*) { ++loads; });
  }
  void TearDown() override {
    // The observers go first, so nothing that happens while the host and window come down is
    // counted. The host ends before the window that held its widget, and the application ends
    // after both.
    NotificationCenter::getDefault().removeObserver(this);
    host.reset();
    // The window is null when the test was skipped or stopped before makeHost created one.
    if (window) gtk_widget_destroy(window);
    mirethjs::MirethJSView::endApplication();
    PluginRegistry::unregisterPlugin("RecordFactory");
  }

  // The window is made but not shown, so the view has not appeared yet and requests wait until
  // show() is called.
  void makeHost() {
    host.reset(new ContainerHost(configuration, 160, 120));
    // This is a second share in the engine: the object outlives host.reset() until the next
    // makeHost or the end of the fixture.
    engine = std::dynamic_pointer_cast<BrivaneEngine>(host->getEngine());
    ASSERT_NE(engine, nullptr);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), host->getWidget());
  }
  void show() { gtk_widget_show_all(window); }
  std::string url(const std::string& page) const { return "file://" + folder + "/" + page; }
  // Whole entries are compared, so "index failed ..." does not pass for "index ping".
  bool noted(const std::string& note) const {
    for (const std::string& entry : notes) {
      if (entry == note) return true;
    }
    return false;
  }

  std::string folder;
  ContainerConfiguration configuration;
  std::unique_ptr<ContainerHost> host;
  std::shared_ptr<BrivaneEngine> engine;
  GtkWidget* window = nullptr;
  std::vector<std::string> notes;
  int resets = 0;
  int loads = 0;
};

TEST_F(BrivaneEngineTest, TheStartPageCallsAPluginThroughTheBridge) {
  makeHost();
  host->start();
  show();
  // Waiting for any note, not for the expected one, lets a failed call end the wait at once and
  // show its error text in the comparison below.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return !notes.empty(); }));
  EXPECT_EQ(notes, (std::vector<std::string>{"index ping"}));
  EXPECT_EQ(engine->getURL(), url("index.html"));
  EXPECT_EQ(resets, 1);
  // The plug-in's note may arrive before the page is reported as loaded, so the load gets a wait
  // of its own.
  EXPECT_TRUE(iterateMainLoopUntil([&] { return loads == 1; }));
}

TEST_F(BrivaneEngineTest, TwoRequestsBeforeTheViewAppearsLoadOnlyTheSecondOnce) {
  makeHost();
  engine->loadRequest(std::make_shared<URLRequest>(url("index.html")));
  engine->loadRequest(std::make_shared<URLRequest>(url("other.html")));
  // Neither request has started: the second has replaced the first as the one kept for the view's
  // appearance, and the engine has no address yet.
  EXPECT_EQ(engine->getURL(), "");
  ASSERT_NE(engine->getDidAppearRequest(), nullptr);
  EXPECT_EQ(engine->getDidAppearRequest()->url, url("other.html"));
  show();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return noted("other ping"); }));
  EXPECT_EQ(engine->getDidAppearRequest(), nullptr);
  EXPECT_EQ(engine->getURL(), url("other.html"));
  // Nothing more arrives: the first request never loads, the second once.
  bool settled = false;
  // That something does not happen cannot be waited for, so the main loop runs for another 300 ms,
  // in which a stray load would add a note or a reset.
  MainQueue::postDelayed(300, [&] { settled = true; });
  ASSERT_TRUE(iterateMainLoopUntil([&] { return settled; }));
  EXPECT_EQ(notes, (std::vector<std::string>{"other ping"}));
  EXPECT_EQ(resets, 1);
  // Once the view has appeared, a request loads at once.
  engine->loadRequest(std::make_shared<URLRequest>(url("index.html")));
  // No main-loop turn lies between the request and this check, so the address must change inside
  // loadRequest itself.
  EXPECT_EQ(engine->getURL(), url("index.html"));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return noted("index ping"); }));
  EXPECT_EQ(resets, 2);
}

// An app's own delegate of the view.
class LoadCounter : public mirethjs::MirethJSViewDelegate {
 public:
  // The start and the finish are counted separately, so the test can tell one whole load from a
  // repeated or half-finished one.
  void mirethJSViewDidStartLoad(mirethjs::MirethJSView&) override { ++started; }
  void mirethJSViewDidFinishLoad(mirethjs::MirethJSView&, const std::string& runtime) override {
    ++finished;
    runtimeName = runtime;
  }
  int started = 0;
  int finished = 0;
  std::string runtimeName;
};

TEST_F(BrivaneEngineTest, AnAppsOwnViewDelegateHearsTheViewInPlaceOfTheNotifications) {
  makeHost();
  LoadCounter counter;
  // The engine is given a plain pointer to a local object, so the test puts the default delegate
  // back before counter goes out of scope. It is set before the start so that the first load is
  // counted too.
  engine->setViewDelegate(&counter);
  host->start();
  show();
  // The end of the load and the plug-in's note can come in either order, so both are awaited.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return counter.finished == 1 && noted("index ping"); }));
  EXPECT_EQ(counter.started, 1);
  EXPECT_EQ(counter.runtimeName, "brivane");
  // Both notifications stay silent while the app's own delegate is set, although the page loaded
  // and its plug-in calls worked.
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(loads, 0);
  // Back to the default delegate: the next page is announced again.
  engine->setViewDelegate(nullptr);
  engine->loadRequest(std::make_shared<URLRequest>(url("other.html")));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return loads == 1 && noted("other ping"); }));
  EXPECT_EQ(resets, 1);
  // The second page raised loads to 1 but left this count alone, so the old delegate is no longer
  // told.
  EXPECT_EQ(counter.finished, 1);
}

TEST_F(BrivaneEngineTest, RequestsFollowTheAllowList) {
  // With no start page, only the requests made below could give the engine an address.
  configuration.setStartPage("");
  makeHost();
  EXPECT_FALSE(engine->canLoadRequest(SPURLRequest()));
  EXPECT_TRUE(engine->canLoadRequest(std::make_shared<URLRequest>(url("index.html"))));
  EXPECT_FALSE(engine->canLoadRequest(std::make_shared<URLRequest>("https://example.org/index.html")));
  EXPECT_FALSE(engine->shouldAllowRequestForURL("http://127.0.0.1:8080/"));
  EXPECT_FALSE(engine->shouldAllowRequestForURL("javascript:alert(1)"));
  show();
  // The runtime must be up before the refused requests are made. Otherwise an empty address could
  // simply mean that a request was still waiting for the view.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return mirethjs::MirethJSView::getApplication() != nullptr; }));
  testing::RecordedErrors errors;
  engine->loadRequest(std::make_shared<URLRequest>("https://example.org/index.html"));
  engine->loadRequest(SPURLRequest());
  EXPECT_EQ(engine->getURL(), "");
  // Two requests were turned down, yet one error is recorded in all.
  EXPECT_EQ(errors.take().size(), 1u);

  // An allowed origin of the configuration is loaded.
  configuration.setAllowedOrigins({"https://example.org"});
  // makeHost overwrites the window pointer, so the old host and window are taken down first. The
  // pointer is cleared so that TearDown cannot destroy the same window twice if makeHost stops
  // early.
  host.reset();
  gtk_widget_destroy(window);
  window = nullptr;
  makeHost();
  EXPECT_TRUE(engine->canLoadRequest(std::make_shared<URLRequest>("https://example.org/index.html")));
  // Setting origins replaces the default list, so local pages are refused unless "file:" is named
  // as well.
  EXPECT_FALSE(engine->canLoadRequest(std::make_shared<URLRequest>(url("index.html"))));
}

// text as a JavaScript string literal.
std::string quoted(const std::string& text) {
  std::string literal = "\"";
  for (char c : text) {
    // Quotes and backslashes get a backslash in front: a"b becomes "a\"b". Line breaks pass
    // through unchanged, so the text must not contain one.
    if (c == '"' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal + "\"";
}

// Evaluates the script through the engine and waits for its outcome.
struct Outcome {
  // This tells an outcome still pending from a script whose result is empty text.
  bool done = false;
  std::string result;
  SPError error;
};

std::shared_ptr<Outcome> evaluateIn(BrivaneEngine& engine, const std::string& script) {
  // The handler holds its own share of the outcome, so a call that comes after the wait has given
  // up still writes to live memory.
  auto outcome = std::make_shared<Outcome>();
  engine.evaluateJavaScript(script, [outcome](const std::string& result, const SPError& error) {
    outcome->done = true;
    outcome->result = result;
    outcome->error = error;
  });
  EXPECT_FALSE(outcome->done) << "the handler ran inside the call";
  // The function returns a value, so a fatal assertion cannot be used. After a timeout the caller
  // still gets a non-null outcome with done false.
  EXPECT_TRUE(iterateMainLoopUntil([&] { return outcome->done; }));
  return outcome;
}

TEST_F(BrivaneEngineTest, WithoutItsOwnConfigurationTheViewStartsWithTheBuiltInOne) {
  // Only the copy in the temporary folder is removed. It has to go before the host starts the
  // view.
  ASSERT_EQ(std::remove((folder + "/mirethjs.cf").c_str()), 0);
  makeHost();
  host->start();
  show();
  // Without the bridge no note can arrive, so the test waits for the load notification instead.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return loads == 1; }));
  // The page runs, with the container library but without the bridge.
  EXPECT_EQ(evaluateIn(*engine, "typeof mirethContainer.exec")->result, "function");
  // typeof gives the text "undefined" for a missing member, where calling it would throw.
  EXPECT_EQ(evaluateIn(*engine, "typeof ext.VREK_SRV_CORDOVA")->result, "undefined");
  EXPECT_TRUE(notes.empty());
}

TEST_F(BrivaneEngineTest, EvaluationAndHTMLTextReportWhatReallyHappened) {
  makeHost();
  // The refusal comes back as the return value, so no main-loop turn is needed to see it.
  const SPError html = engine->loadHTMLString("<p>hi</p>", url(""));
  ASSERT_NE(html, nullptr) << "HTML text reported as shown";
  EXPECT_FALSE(html->getMessage().empty());

  auto evaluate = [&](const std::string& script) { return evaluateIn(*engine, script); };
  // No page runs yet.
  EXPECT_NE(evaluate("1 + 1")->error, nullptr);

  host->start();
  show();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return noted("index ping"); }));
  const auto sum = evaluate("6 * 7");
  EXPECT_EQ(sum->error, nullptr);
  // Results arrive as text, so the number 42 is compared as a string.
  EXPECT_EQ(sum->result, "42");
  const auto thrown = evaluate("throw new Error('broken script')");
  EXPECT_NE(thrown->error, nullptr);
  // Without a handler nothing is reported, and nothing fails.
  engine->evaluateJavaScript("1", WebViewEngine::EvaluationHandler());
}

TEST_F(BrivaneEngineTest, ThePagesOwnNavigationFollowsTheAllowList) {
  tarvo::testing::TestHttpServer allowedServer;
  tarvo::testing::TestHttpServer otherServer;
  // The page sets a global that the app's own pages lack, which later shows that the remote page
  // really runs.
  const std::string remotePage = "<html><body><script>var page = 'remote';</script></body></html>";
  allowedServer.serve("/game.html", "text/html", remotePage);
  // Both servers offer the same page at the same path, so only the allow list can make the
  // outcomes differ.
  otherServer.serve("/game.html", "text/html", remotePage);
  // "file:" has to be listed with the server, since a list that is set replaces the default and
  // the start page is a local file.
  configuration.setAllowedOrigins({"file:", allowedServer.url("")});
  makeHost();
  host->start();
  show();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return noted("index ping"); }));
  const auto settle = [] {
    bool settled = false;
    MainQueue::postDelayed(300, [&] { settled = true; });
    return iterateMainLoopUntil([&] { return settled; });
  };

  struct Row {
    const char* what;
    std::string target;
    // Whether the allow list refuses it (the runtime refuses a file outside
    // its storages itself, with an exception the page catches).
    bool warned;
  };
  const std::vector<Row> refused = {
      {"another origin", otherServer.url("/game.html"), true},
      {"a file outside the app's folder", "file:///etc/hostname", false},
      {"a malformed address", "http://", true},
      {"a javascript: URL", "javascript:window.marker = 'hacked'", true},
  };
  testing::RecordedErrors warnings(2);
  for (const Row& row : refused) {
    SCOPED_TRACE(row.what);
    // Messages left from the row before are taken out, so each row is judged by its own warnings.
    warnings.take();
    // The marker is set anew for each row. Had the page been replaced, the marker would be gone,
    // and had the javascript: address run, it would read "hacked".
    evaluateIn(*engine, "window.marker = 'kept'; try { location.href = " + quoted(row.target) + "; } catch (e) {}");
    ASSERT_TRUE(settle());
    // The page runs on: its globals are the same.
    EXPECT_EQ(evaluateIn(*engine, "window.marker")->result, "kept");
    bool warned = false;
    for (const std::string& message : warnings.take()) {
      if (message.find("the page may not go to") != std::string::npos) warned = true;
    }
    // The check works both ways: the row for a file outside the folder must give no allow-list
    // warning.
    EXPECT_EQ(warned, row.warned);
  }
  // The refusal has to come before any network traffic, so the other server must not have seen a
  // request at all.
  EXPECT_TRUE(otherServer.targets().empty()) << "a refused origin was asked for the page";
  EXPECT_EQ(notes, (std::vector<std::string>{"index ping"}));

  // Allowed: a page of the app's folder, then a page of the allowed origin.
  evaluateIn(*engine, "location.href = " + quoted(url("other.html")));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return noted("other ping"); }));
  evaluateIn(*engine, "location.href = " + quoted(allowedServer.url("/game.html")));
  // That the server was asked does not mean the page runs yet, so the loop below polls for its
  // global.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return !allowedServer.targets().empty(); }));
  std::string page;
  // Up to 50 tries with 300 ms between them give the page about 15 seconds. A try that falls in
  // the middle of the change of page just yields another text and is repeated.
  for (int attempt = 0; attempt < 50 && page != "remote"; ++attempt) {
    if (attempt > 0) {
      ASSERT_TRUE(settle());
    }
    // The typeof test keeps the script from throwing while the old page, which has no such global,
    // is still there.
    page = evaluateIn(*engine, "typeof page === 'string' ? page : 'none'")->result;
  }
  EXPECT_EQ(page, "remote");
}

}  // namespace
}  // namespace container
}  // namespace tarvo
