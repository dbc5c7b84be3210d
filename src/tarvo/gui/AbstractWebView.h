// The shared half of the platform web views: the listeners, the objects
// published into the page and the page bridge.
//
// The bridge: every published object gets a number N (1, 2, ... in the name
// order of the objects at each page load), its methods the indexes 0 to 99,
// and a method is called from the page by its function id, index + 100 * N.
// A method's page stub turns page functions among its arguments into
// placeholders ({"mirethjsSPFunction": k}, k counted per object; the
// function is kept in the object's table mirethjsFunctions under
// "mirethjsFunction" + k), and sends "mirethjs://" + id + the arguments'
// JSON array to native code through the page's prompt, which the platform
// answers while the page waits: the answer's text is the JSON of the
// result, or empty for none (the page's call then returns undefined). A
// result never travels inside script text.
//
// Only pages of the allowed origins get the objects: "file:" (every local
// page) by default. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/gui/WebView.h"

namespace tarvo {
namespace gui {

class AbstractWebView : public Object, public WebView {
 public:
  struct JSObjectBindingData {
    std::vector<SPJSObjectBindingMethod> methods;
    std::string script;
    int32_t objectNumber = 0;
  };
  typedef std::shared_ptr<JSObjectBindingData> SPJSObjectBindingData;

  // Every bridge message begins with it.
  static const char* const MESSAGE_PREFIX;
  static const size_t MAX_METHODS = 100;

  AbstractWebView();
  ~AbstractWebView() override;

  // The page stub of a method: a script function expression sending the
  // function id's message.
  virtual std::string buildMethodStub(int32_t functionId, bool async) = 0;

  // Injects the object into the current page (when its origin is allowed)
  // and keeps it for every later page; a binding of the same name is
  // replaced. IllegalStateException for more than 100 methods (nothing is
  // kept then).
  void registerJSObjectBinding(const std::string& objectName, const std::vector<SPJSObjectBindingMethod>& methods,
                               const std::string& script) override;
  // Forgets the object; the current page keeps its stubs, whose calls are
  // ignored from now on.
  void unregisterJSObjectBinding(const std::string& objectName) override;
  void addWebViewListener(const SPWebViewListener& listener) override;
  void removeWebViewListener(const SPWebViewListener& listener) override;
  void setVisualOptions(const SPVisualOptions& options) override { visualOptions = options; }
  void setAccelerated(bool) override {}
  void end() override {}
  void setAllowedOrigins(const std::vector<std::string>& origins) override;
  const std::vector<std::string>& getAllowedOrigins() const { return allowedOrigins; }

  // Whether text is a bridge message (it begins with the prefix).
  static bool isBridgeMessage(const std::string& text);
  // Reads a bridge message: the decimal id after the prefix (its leading
  // digits; none read as 0) up to the first '[', and the arguments JSON from
  // there. False when it is not a bridge message or has no '['.
  static bool parseMessage(const std::string& message, int32_t& objectNumber, int32_t& methodIndex,
                           std::string& argumentsJSON);
  // Handles a bridge message from the current page and answers the text the
  // page's prompt returns: the result's JSON, or empty for none (a message
  // not understood, an unknown method, a method failing or returning
  // nothing).
  std::string processMessage(const std::string& message);
  // Calls the method; its result, or null when it has none, failed (the
  // failure is logged) or does not exist.
  SPString callMethod(int32_t objectNumber, int32_t methodIndex, const std::string& argumentsJSON,
                      const SPData& data);

  // "file:" for file addresses, "scheme://host:port" (lower case, the
  // scheme's port when none is given) for addresses with a host; empty for
  // anything else, as for an address a browser would not load (a port that
  // is not a number up to 65535). Host and user-info are told apart as
  // browsers do, and an origin's form gives itself again.
  static std::string originOf(const std::string& url);
  bool isAllowedURL(const std::string& url) const;

  // Counts the pages: it changes whenever a page starts or finishes loading,
  // so what a page handed to native code (callback numbers) can be told
  // from what a later page would mean by the same numbers.
  uint64_t getPageGeneration() const { return pageGeneration; }
  int32_t getObjectNumber(const std::string& objectName) const;

  // The script defining window.mirethjsCheckArgs.
  static std::string checkArgsScript();

 protected:
  // Empties the page state and injects every binding, in name order, into
  // the current page when its origin is allowed.
  void injectJSObjectBindings();
  // Each tells a copy of the listener list. Finished re-injects first.
  void notifyPageStarted();
  void notifyPageFinished();
  void notifyPageFailed(const SPError& error);

  SPVisualOptions visualOptions;

 private:
  // Evaluates the object's statements; returns its number.
  int32_t injectJSObjectBinding(const std::string& objectName, const JSObjectBindingData& data);

  // Held weakly: a listener (the web-view runtime) usually owns the view.
  std::vector<std::weak_ptr<WebViewListener>> listeners;
  // The listeners still alive, in the order they were added.
  std::vector<SPWebViewListener> liveListeners() const;
  int32_t objectCounter = 0;
  std::map<int32_t, std::map<int32_t, SPJSObjectBindingMethod>> methodTable;
  std::map<std::string, SPJSObjectBindingData> bindings;
  bool checkArgsInjected = false;
  std::vector<std::string> allowedOrigins;
  uint64_t pageGeneration = 0;
};

}  // namespace gui
}  // namespace tarvo
