// Publishes one native extension into the web view's pages as
// `ext.<name>`, with makeCall (synchronous), makeCallAsync and the page's
// event listeners (addEventListener, removeEventListener), over the web
// view's page bridge.
//
// A call reaches the extension with the page's arguments read from JSON
// (integers as Int32, other numbers as Float64; a page function as a
// Function that calls it back in the page). A synchronous call returns the
// JSON of the extension's result, or null; a failure (a thrown standard
// exception, or an error the extension stores) is logged and the page's
// call returns undefined. A page function is called back through the
// object's notifyCallback: once, and then forgotten, unless it carries a
// truthy MirethJSDontDelete; a function of a page that has gone away is
// never called (the page that follows knows nothing of it).
//
// It is the extension's delegate from bind to unbind: events reach the
// page's listeners, their name and data written as JSON into the script.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Array.h"
#include "tarvo/Function.h"
#include "tarvo/Object.h"
#include "tarvo/gui/WebView.h"
#include "tarvo/js/page/JavaScriptExtension.h"
#include "tarvo/util/JSONUtils.h"

namespace com {
namespace merovand {
namespace service {
namespace js {

class WebViewExtension : public tarvo::Object,
                         public tarvo::js::JavaScriptExtensionDelegate,
                         public tarvo::util::JSONUtils::JSONObjectValidator {
 public:
  static tarvo::SPClass classObject;

  WebViewExtension(const tarvo::js::SPJavaScriptExtension& extension, const tarvo::gui::SPWebView& webView);
  ~WebViewExtension() override;

  tarvo::SPClass getClass() const override;

  // Becomes the extension's delegate and publishes it into the web view.
  void bind();
  // Undoes bind: no longer the extension's delegate (its events reach no
  // page any more) and no longer published (the current page's calls are
  // ignored). The extension holds its delegates strongly and this object
  // holds the extension and the web view, so until then each keeps the
  // other alive.
  void unbind();

  // JSONObjectValidator: a {"mirethjsSPFunction": n} becomes a Function.
  void validate(tarvo::SPObject& object) override;

  // JavaScriptExtensionDelegate
  void notifyEvent(const std::string& name, const tarvo::SPObject& object) override;
  void notifyEvent(const std::string& name, const std::vector<tarvo::SPObject>& arguments) override;
  tarvo::SPObject createImageObject(const tarvo::graphics::SPTexture2D&, const tarvo::Dimension2D&) override {
    return tarvo::SPObject();
  }
  // An Array of count nulls.
  virtual tarvo::SPArray createStaticArray(int32_t count);

  // The bridge methods: the arguments JSON array of the page's call (the
  // function name first); they answer the JSON text the page receives.
  tarvo::SPString makeCall(const std::string& argumentsJSON, const tarvo::SPData& data, tarvo::SPError& error);
  tarvo::SPString makeCallAsync(const std::string& argumentsJSON, const tarvo::SPData& data, tarvo::SPError& error);

  const std::string& getObjectName() const { return objectName; }
  const tarvo::js::SPJavaScriptExtension& getExtension() const { return extension; }

  // The page script that gives the bound object its event and callback
  // functions.
  static std::string pageScript();

 private:
  // Reads the call; false when it is not an array starting with a string.
  bool readCall(const std::string& argumentsJSON, std::string& functionName, std::vector<tarvo::SPObject>& arguments);
  // The expression of the bound object in the page.
  std::string objectExpression() const;
  // Whether the page that handed out a callback of that generation is
  // still the current one.
  bool isCurrentPage(uint64_t generation) const;
  uint64_t pageGeneration() const;
  tarvo::SPObject callPageFunction(int32_t number, uint64_t generation, const std::vector<tarvo::SPObject>& arguments);
  void callPageFunctionAsync(int32_t number, uint64_t generation, const std::vector<tarvo::SPObject>& arguments,
                             const tarvo::FunctionCallback& callback);

  tarvo::gui::SPWebView webView;
  tarvo::js::SPJavaScriptExtension extension;
  std::string objectName;
};

typedef std::shared_ptr<WebViewExtension> SPWebViewExtension;

}  // namespace js
}  // namespace service
}  // namespace merovand
}  // namespace com
