// A web view without a page, for the bridge's and the runtime's tests: it
// records the scripts, loads and view changes asked of it, answers
// synchronous evaluations with a set text and keeps asynchronous ones
// until the test answers them. Page loads happen when the test says so.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tarvo/gui/AbstractWebView.h"

namespace tarvo {
namespace testing {

class FakeWebView : public gui::AbstractWebView {
 public:
  struct Load {
    std::string path;
    // -1 for a URL load.
    int storageType;
  };

  std::string buildMethodStub(int32_t functionId, bool async) override {
    return "STUB(" + std::to_string(functionId) + (async ? ",async)" : ",sync)");
  }
  void init() override {}
  void loadURL(const std::string& url) override { loads.push_back(Load{url, -1}); }
  void loadURL(const std::string& path, io::FileSystem::StorageType storageType) override {
    loads.push_back(Load{path, static_cast<int>(storageType)});
  }
  void stopLoading() override { ++stops; }
  std::string getURL() override { return url; }
  void show() override { visible = true; }
  void hide() override { visible = false; }
  bool isVisible() override { return visible; }
  void setFullScreenFrame() override { fullScreen = true; }
  void setFrame(const Rect& value) override {
    frame = value;
    fullScreen = false;
  }
  Rect getFrame() override { return frame; }
  void evaluateJavaScript(const std::string& script) override { scripts.push_back(script); }
  std::string evaluateJavaScriptAndGetResult(const std::string& script) override {
    syncScripts.push_back(script);
    return syncAnswer;
  }
  void evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) override {
    pending.emplace_back(script, callback);
  }
  void showActivityIndicator() override {}
  void hideActivityIndicator() override {}
  bool canGoBack() override { return history; }
  void goBack() override { ++backs; }
  void setAccelerated(bool value) override { acceleratedCalls.push_back(value); }
  void setRemoteDebugEnabled(bool, int32_t) override {}

  // A page of url has loaded (the bindings are injected, then the listeners
  // hear of it).
  void finishPage(const std::string& address) {
    url = address;
    notifyPageStarted();
    notifyPageFinished();
  }
  void failPage(const SPError& error) { notifyPageFailed(error); }
  // Answers the oldest asynchronous evaluation.
  void answer(const std::string& text, const SPError& error = SPError()) {
    auto next = pending.front();
    pending.erase(pending.begin());
    if (next.second) next.second(text, error);
  }

  std::string url;
  std::vector<std::string> scripts;
  std::vector<std::string> syncScripts;
  std::string syncAnswer;
  std::vector<std::pair<std::string, EvaluationCallback>> pending;
  std::vector<Load> loads;
  std::vector<bool> acceleratedCalls;
  bool visible = false;
  bool fullScreen = false;
  Rect frame;
  bool history = false;
  int backs = 0;
  int stops = 0;
};

}  // namespace testing
}  // namespace tarvo
