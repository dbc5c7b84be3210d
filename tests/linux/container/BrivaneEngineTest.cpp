// The engine plug-in in a window under Xvfb, over the real runtime and the
// container apps' framework configuration (with the bridge): a start page
// that calls a plug-in through the container library's exec, loading on
// appearance, the allow list, and evaluation's real results.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "MainLoop.h"
#include "linux/container/BrivaneEngine.h"
#include "linux/container/ContainerHost.h"
#include "linux/container/MainQueue.h"
#include "linux/container/NotificationCenter.h"
#include "linux/container/PluginRegistry.h"
#include "linux/embed/MirethJSView.h"

namespace tarvo {
namespace container {
namespace {

using tarvo::testing::iterateMainLoopUntil;

// "echo" answers its argument; "note" records it.
class RecordPlugin : public ContainerPlugin {
 public:
  explicit RecordPlugin(std::vector<std::string>* notes) : notes(notes) {
    registerCommand("echo", [this](const ContainerCommand& command) {
      getCommandDelegate()->sendPluginResult(PluginResult::okString(command.getStringArgument(0, "")),
                                             command.getCallbackId());
    });
    registerCommand("note", [this](const ContainerCommand& command) {
      this->notes->push_back(command.getStringArgument(0, "?"));
    });
  }

 private:
  std::vector<std::string>* notes;
};

void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// A page that, once the device is ready, asks the plug-in to echo and
// notes the answer (or the error) with the page's name.
std::string pageNamed(const std::string& name) {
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
  void SetUp() override {
    std::string error;
    if (!testing::openDisplay(error)) GTEST_SKIP() << error;
    folder = testing::makeFolder("container-engine");
    ASSERT_FALSE(folder.empty());
    copyFile(CONTAINER_CONFIGURATION_FILE, folder + "/mirethjs.cf");
    copyFile(CONTAINER_LIBRARY_FILE, folder + "/mirethcontainer.js");
    std::ofstream(folder + "/index.html") << pageNamed("index");
    std::ofstream(folder + "/other.html") << pageNamed("other");
    PluginRegistry::registerPlugin("RecordFactory", [this] { return std::make_shared<RecordPlugin>(&notes); });
    configuration.setBundleFolder(folder);
    configuration.setEngineName(BrivaneEngine::ENGINE_NAME);
    configuration.setStartPage("index.html");
    configuration.setSetting("ApplicationId", "container-engine-test");
    configuration.setPlugin("Record", {"RecordFactory", false});
    // Every engine of this program waits for its view to appear.
    BrivaneEngine::enableLoadOnDidAppear();
    NotificationCenter& center = NotificationCenter::getDefault();
    center.addObserver(NotificationCenter::PLUGIN_RESET, this, [this](const std::string&, void*) { ++resets; });
    center.addObserver(NotificationCenter::PAGE_DID_LOAD, this, [this](const std::string&, void*) { ++loads; });
  }
  void TearDown() override {
    NotificationCenter::getDefault().removeObserver(this);
    host.reset();
    if (window) gtk_widget_destroy(window);
    mirethjs::MirethJSView::endApplication();
    PluginRegistry::unregisterPlugin("RecordFactory");
  }

  void makeHost() {
    host.reset(new ContainerHost(configuration, 160, 120));
    engine = std::dynamic_pointer_cast<BrivaneEngine>(host->getEngine());
    ASSERT_NE(engine, nullptr);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), host->getWidget());
  }
  void show() { gtk_widget_show_all(window); }
  std::string url(const std::string& page) const { return "file://" + folder + "/" + page; }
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
  ASSERT_TRUE(iterateMainLoopUntil([&] { return !notes.empty(); }));
  EXPECT_EQ(notes, (std::vector<std::string>{"index ping"}));
  EXPECT_EQ(engine->getURL(), url("index.html"));
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(iterateMainLoopUntil([&] { return loads == 1; }));
}

TEST_F(BrivaneEngineTest, TwoRequestsBeforeTheViewAppearsLoadOnlyTheSecondOnce) {
  makeHost();
  engine->loadRequest(std::make_shared<URLRequest>(url("index.html")));
  engine->loadRequest(std::make_shared<URLRequest>(url("other.html")));
  EXPECT_EQ(engine->getURL(), "");
  ASSERT_NE(engine->getDidAppearRequest(), nullptr);
  EXPECT_EQ(engine->getDidAppearRequest()->url, url("other.html"));
  show();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return noted("other ping"); }));
  EXPECT_EQ(engine->getDidAppearRequest(), nullptr);
  EXPECT_EQ(engine->getURL(), url("other.html"));
  // Nothing more arrives: the first request never loads, the second once.
  bool settled = false;
  MainQueue::postDelayed(300, [&] { settled = true; });
  ASSERT_TRUE(iterateMainLoopUntil([&] { return settled; }));
  EXPECT_EQ(notes, (std::vector<std::string>{"other ping"}));
  EXPECT_EQ(resets, 1);
  // Once the view has appeared, a request loads at once.
  engine->loadRequest(std::make_shared<URLRequest>(url("index.html")));
  EXPECT_EQ(engine->getURL(), url("index.html"));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return noted("index ping"); }));
  EXPECT_EQ(resets, 2);
}

TEST_F(BrivaneEngineTest, RequestsFollowTheAllowList) {
  configuration.setStartPage("");
  makeHost();
  EXPECT_FALSE(engine->canLoadRequest(SPURLRequest()));
  EXPECT_TRUE(engine->canLoadRequest(std::make_shared<URLRequest>(url("index.html"))));
  EXPECT_FALSE(engine->canLoadRequest(std::make_shared<URLRequest>("https://example.org/index.html")));
  EXPECT_FALSE(engine->shouldAllowRequestForURL("http://127.0.0.1:8080/"));
  EXPECT_FALSE(engine->shouldAllowRequestForURL("javascript:alert(1)"));
  show();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return mirethjs::MirethJSView::getApplication() != nullptr; }));
  testing::RecordedErrors errors;
  engine->loadRequest(std::make_shared<URLRequest>("https://example.org/index.html"));
  engine->loadRequest(SPURLRequest());
  EXPECT_EQ(engine->getURL(), "");
  EXPECT_EQ(errors.take().size(), 1u);

  // An allowed origin of the configuration is loaded.
  configuration.setAllowedOrigins({"https://example.org"});
  host.reset();
  gtk_widget_destroy(window);
  window = nullptr;
  makeHost();
  EXPECT_TRUE(engine->canLoadRequest(std::make_shared<URLRequest>("https://example.org/index.html")));
  EXPECT_FALSE(engine->canLoadRequest(std::make_shared<URLRequest>(url("index.html"))));
}

TEST_F(BrivaneEngineTest, EvaluationAndHTMLTextReportWhatReallyHappened) {
  makeHost();
  const SPError html = engine->loadHTMLString("<p>hi</p>", url(""));
  ASSERT_NE(html, nullptr) << "HTML text reported as shown";
  EXPECT_FALSE(html->getMessage().empty());

  struct Outcome {
    bool done = false;
    std::string result;
    SPError error;
  };
  auto evaluate = [&](const std::string& script) {
    auto outcome = std::make_shared<Outcome>();
    engine->evaluateJavaScript(script, [outcome](const std::string& result, const SPError& error) {
      outcome->done = true;
      outcome->result = result;
      outcome->error = error;
    });
    EXPECT_FALSE(outcome->done) << "the handler ran inside the call";
    EXPECT_TRUE(iterateMainLoopUntil([&] { return outcome->done; }));
    return outcome;
  };
  // No page runs yet.
  EXPECT_NE(evaluate("1 + 1")->error, nullptr);

  host->start();
  show();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return noted("index ping"); }));
  const auto sum = evaluate("6 * 7");
  EXPECT_EQ(sum->error, nullptr);
  EXPECT_EQ(sum->result, "42");
  const auto thrown = evaluate("throw new Error('broken script')");
  EXPECT_NE(thrown->error, nullptr);
  // Without a handler nothing is reported, and nothing fails.
  engine->evaluateJavaScript("1", WebViewEngine::EvaluationHandler());
}

}  // namespace
}  // namespace container
}  // namespace tarvo
