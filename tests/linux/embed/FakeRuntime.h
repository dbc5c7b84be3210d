// A JavaScript runtime that only writes down what it is asked, in a journal
// it may share with other fakes, so that tests see the order of the calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/Object.h"
#include "tarvo/String.h"
#include "tarvo/js/JavaScriptService.h"

namespace tarvo {
namespace testing {

// The fake turns the calls it records into lines of text, "name: call", at the end of a journal
// held by shared pointer. Fakes given the same journal therefore write into one list, and
// comparing that list checks the order of calls across objects. Answers come from fields a test
// may set beforehand, and the stored listeners let a test report a load or a failure as the
// runtime would.
typedef std::shared_ptr<std::vector<std::string>> Journal;

class FakeRuntime : public Object, public js::JavaScriptService {
 public:
  FakeRuntime(const std::string& name, const Journal& journal, bool webView = false)
      : name(name), journal(journal), webView(webView) {}

  void evaluateJavaScript(const std::string& script) override { write("evaluate " + script); }
  // Recorded like the call without a result; the answer is an empty string whatever the script is.
  std::string evaluateJavaScriptAndGetResult(const std::string& script) override {
    write("evaluate " + script);
    return std::string();
  }
  void evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback&) override {
    write("evaluate " + script);
  }
  void loadFromPath(const std::string& path) override { write("load " + path); }
  void loadFromPath(io::FileSystem::StorageType type, const std::string& path) override {
    // The storage type is written as its number, so a load from DOCUMENTS_STORAGE reads "load 4
    // game/index.html".
    write("load " + std::to_string(type) + " " + path);
  }
  void reload() override { write("reload"); }
  void reset() override { write("reset"); }
  void show() override { write("show"); }
  void showInRect(const Rect&) override { write("show"); }
  void hide() override { write("hide"); }
  void addExtension(const js::SPJavaScriptExtension&) override {}
  void setBasePath(io::FileSystem::StorageType, const std::string&) override {}
  // Kept without a check for duplicates, and the list holds its listeners until they are removed.
  void addServiceListener(const js::SPJavaScriptServiceListener& listener) override { listeners.push_back(listener); }
  void removeServiceListener(const js::SPJavaScriptServiceListener& listener) override {
    vector_remove_if_exists(listeners, listener);
  }
  bool shouldAppFinish() override {
    write("shouldAppFinish");
    return finishAnswer;
  }
  std::string getURL() override { return std::string(); }
  void setWebGLEnabled(bool enabled) override { write(std::string("webgl ") + (enabled ? "on" : "off")); }
  bool isWebGLEnabled() override { return true; }
  void setRemoteDebuggingEnabled(bool enabled, int32_t port) override {
    write(std::string("remote debugging ") + (enabled ? "on " : "off ") + std::to_string(port));
  }
  bool isWebViewRuntime() override { return webView; }
  void pause() override { write("pause"); }
  void resume() override { write("resume"); }

  // Attributes: written as "set <name> <value>"; a name in refused throws
  // as a runtime refusing an attribute does.
  void set(const std::string& attribute, const SPObject& value) override {
    for (const std::string& refusedName : refused) {
      // Thrown before anything is written, so a refused attribute leaves no line in the journal.
      if (attribute == refusedName) VREK_THROW(IllegalArgumentException, "refused " + attribute);
    }
    // Only numbers and strings are written by value; a null or an object of another kind reads
    // "null".
    std::string text = "null";
    if (const auto number = std::dynamic_pointer_cast<Number>(value)) {
      text = number->toString();
    } else if (const auto string = std::dynamic_pointer_cast<String>(value)) {
      text = string->toString();
    }
    write("set " + attribute + " " + text);
  }

  void write(const std::string& entry) { journal->push_back(name + ": " + entry); }

  const std::string name;
  Journal journal;
  // The answer of isWebViewRuntime(), fixed when the fake is made.
  const bool webView;
  bool finishAnswer = true;
  std::vector<std::string> refused;
  std::vector<js::SPJavaScriptServiceListener> listeners;
};

}  // namespace testing
}  // namespace tarvo
