/*
 * Carries calls both ways between a page and a native extension as JSON text. A page's call goes
 * through readCall, whose parse turns page-function placeholders into Functions by way of
 * validate, and then to the extension. Those Functions and the extension's events travel back as
 * scripts that look up the bound object and do nothing when it is absent. Each Function remembers
 * the page generation it was made in and is refused once that changes.
 */
#include "com/merovand/service/js/WebViewExtension.h"

#include <exception>

#include "tarvo/Dictionary.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/gui/AbstractWebView.h"

namespace com {
namespace merovand {
namespace service {
namespace js {

using tarvo::SPObject;
using tarvo::util::JSONUtils;

// Registers the class name during static initialisation; creating it by name throws, since the
// constructor needs its two arguments.
tarvo::SPClass WebViewExtension::classObject =
    tarvo::NonInstantiableClassT<WebViewExtension>::getInstance("com::merovand::service::js::WebViewExtension");

namespace {

// Yields a JSON string literal with its quotes, so that a quote in a name does not end the literal
// early in the script it is joined into.
std::string quoted(const std::string& text) { return JSONUtils::SPObjectToJSON(tarvo::String::New(text)); }

// One Array serialises as one JSON array, which the scripts use as an array literal. Null
// arguments keep their place.
std::string argumentsJSON(const std::vector<SPObject>& arguments) {
  tarvo::SPArray array = tarvo::Array::New();
  for (const SPObject& argument : arguments) array->add(argument);
  return JSONUtils::SPObjectToJSON(array);
}

}  // namespace

// Only stores the pointers: bind needs a shared pointer to this object, which does not exist yet
// during construction.
WebViewExtension::WebViewExtension(const tarvo::js::SPJavaScriptExtension& extension,
                                   const tarvo::gui::SPWebView& webView)
    : webView(webView), extension(extension) {}

WebViewExtension::~WebViewExtension() {}

tarvo::SPClass WebViewExtension::getClass() const { return classObject; }

std::string WebViewExtension::pageScript() {
  // Listeners live in an array under '__' plus the event name; one added twice runs twice.
  // Dispatch walks a copy, since a listener removing itself would otherwise make the loop skip the
  // next one. notifyCallback finds index 3 under 'mirethjsFunction3' and deletes it in finally, so
  // a function that throws is forgotten too. Index -1 or a missing entry gives null, which
  // parseResult turns into the text 'null'.
  return "var self = this;"
         " this.addEventListener = function (name, fnt) { var key = '__' + name;"
         " if (!Array.isArray(self[key])) { self[key] = []; } self[key].push(fnt); };"
         " this.removeEventListener = function (name, fnt) { var list = self['__' + name];"
         " if (Array.isArray(list)) { var i = list.indexOf(fnt); if (i >= 0) { list.splice(i, 1); } } };"
         " this.notifyEventListeners = function (name, args) { var list = self['__' + name];"
         " if (!Array.isArray(list)) { return; }"
         " if (typeof args === 'string') { args = JSON.parse(args); } else if (args === undefined || args === null) { args = []; }"
         " list = list.slice(); for (var i = 0; i < list.length; ++i) { list[i].apply(window, args); } };"
         " this.notifyCallback = function (args, callbackIndex, parseResult) { var result = null;"
         " if (callbackIndex !== -1) { var table = self.mirethjsFunctions || {};"
         " var key = 'mirethjsFunction' + callbackIndex; var fnt = table[key];"
         " if (typeof fnt === 'function') { try { result = fnt.apply(self, args); }"
         " finally { if (!fnt.MirethJSDontDelete) { delete table[key]; } } } }"
         " if (parseResult) { return result === undefined ? 'null' : JSON.stringify(result); } return result; };";
}

void WebViewExtension::bind() {
  extension->addExtensionDelegate(getSPThis<tarvo::js::JavaScriptExtensionDelegate>());
  objectName = "ext." + extension->getName();
  // Weak, because this object holds the web view and a strong pointer in the binding's lambdas
  // could close a cycle. A call that arrives after the object is gone answers "null".
  const std::weak_ptr<WebViewExtension> self = getSPThis<WebViewExtension>();
  std::vector<tarvo::gui::SPJSObjectBindingMethod> methods;
  methods.push_back(std::make_shared<tarvo::gui::WebView::JSObjectBindingMethod>(
      "makeCall",
      [self](const std::string& json, const tarvo::SPData& data, tarvo::SPError& error) {
        const SPWebViewExtension owner = self.lock();
        return owner ? owner->makeCall(json, data, error) : tarvo::String::New("null");
      },
      false));
  methods.push_back(std::make_shared<tarvo::gui::WebView::JSObjectBindingMethod>(
      "makeCallAsync",
      [self](const std::string& json, const tarvo::SPData& data, tarvo::SPError& error) {
        const SPWebViewExtension owner = self.lock();
        return owner ? owner->makeCallAsync(json, data, error) : tarvo::String::New("null");
      },
      true));
  webView->registerJSObjectBinding(objectName, methods, pageScript());
}

void WebViewExtension::unbind() {
  extension->removeExtensionDelegate(getSPThis<tarvo::js::JavaScriptExtensionDelegate>());
  // The name is empty until bind has run, so there is then nothing to unregister.
  if (!objectName.empty()) webView->unregisterJSObjectBinding(objectName);
}

// The outer brackets serve as the argument list of the function the scripts put in front. For an
// extension named Foo this gives (window.ext && window.ext["Foo"]), a falsy argument when the page
// has no such object.
std::string WebViewExtension::objectExpression() const {
  return "(window.ext && window.ext[" + quoted(extension->getName()) + "])";
}

// A web view that is not an AbstractWebView counts as generation 0 throughout, so isCurrentPage
// then accepts its functions.
uint64_t WebViewExtension::pageGeneration() const {
  const auto shared = std::dynamic_pointer_cast<tarvo::gui::AbstractWebView>(webView);
  return shared ? shared->getPageGeneration() : 0;
}

// A function's number has meaning only in the table of the page that made it: one from generation
// 2 is refused once the view is at 3.
bool WebViewExtension::isCurrentPage(uint64_t generation) const {
  if (generation == pageGeneration()) return true;
  VREK_LOG_DEBUG_TAG("JS", "A function of a page that has gone away was not called");
  return false;
}

void WebViewExtension::validate(SPObject& object) {
  const tarvo::SPDictionary dictionary = std::dynamic_pointer_cast<tarvo::Dictionary>(object);
  if (!dictionary) return;
  const tarvo::SPNumber number = std::dynamic_pointer_cast<tarvo::Number>(dictionary->get("mirethjsSPFunction"));
  // The page's own placeholders always hold numbers; anything else stays
  // the dictionary it is.
  if (!number) return;
  const int32_t index = number->int32Value();
  const uint64_t generation = pageGeneration();
  // Weak, so that an extension keeping the Function does not keep this object alive. Later calls
  // then give null or do nothing.
  const std::weak_ptr<WebViewExtension> self = getSPThis<WebViewExtension>();
  object = std::make_shared<tarvo::Function>(
      [self, index, generation](const std::vector<SPObject>& arguments) {
        const SPWebViewExtension owner = self.lock();
        return owner ? owner->callPageFunction(index, generation, arguments) : SPObject();
      },
      [self, index, generation](const std::vector<SPObject>& arguments, const tarvo::FunctionCallback& callback) {
        if (const SPWebViewExtension owner = self.lock()) {
          owner->callPageFunctionAsync(index, generation, arguments, callback);
        }
      });
}

SPObject WebViewExtension::callPageFunction(int32_t number, uint64_t generation,
                                            const std::vector<SPObject>& arguments) {
  if (!isCurrentPage(generation)) return SPObject();
  // For number 3 and the argument "a" the inner call is o.notifyCallback(["a"],3,true). The true
  // asks for JSON text, which is parsed below.
  const std::string script = "(function (o) { return o ? o.notifyCallback(" + argumentsJSON(arguments) + "," +
                             std::to_string(number) + ",true) : 'null'; })" + objectExpression() + ";";
  const std::string result = webView->evaluateJavaScriptAndGetResult(script);
  if (result.empty()) return SPObject();
  return JSONUtils::JSONToSPObject(result.c_str(), nullptr);
}

void WebViewExtension::callPageFunctionAsync(int32_t number, uint64_t generation,
                                             const std::vector<SPObject>& arguments,
                                             const tarvo::FunctionCallback& callback) {
  // A stale function returns here without running callback.
  if (!isCurrentPage(generation)) return;
  // The page serialises the result only when a callback will receive it.
  const std::string script = "(function (o) { return o ? o.notifyCallback(" + argumentsJSON(arguments) + "," +
                             std::to_string(number) + ", " + (callback ? "true" : "false") + ") : null; })" +
                             objectExpression() + ";";
  if (!callback) {
    webView->evaluateJavaScript(script);
    return;
  }
  // The callback gets the result text as a String, unparsed, unlike callPageFunction, which
  // returns the parsed object.
  webView->evaluateJavaScriptAsync(script, [callback](const std::string& result, const tarvo::SPError& error) {
    callback(tarvo::String::New(result), error);
  });
}

void WebViewExtension::notifyEvent(const std::string& name, const SPObject& object) {
  // A null object means an event without arguments, not one null argument.
  notifyEvent(name, object ? std::vector<SPObject>{object} : std::vector<SPObject>());
}

void WebViewExtension::notifyEvent(const std::string& name, const std::vector<SPObject>& arguments) {
  webView->evaluateJavaScript("(function (o) { if (o) { o.notifyEventListeners(" + quoted(name) + "," +
                              argumentsJSON(arguments) + "); } })" + objectExpression() + ";");
}

tarvo::SPArray WebViewExtension::createStaticArray(int32_t count) {
  VREK_LOG_WARNING("createStaticArray method not implemented correctly for WebView");
  tarvo::SPArray array = tarvo::Array::New();
  for (int32_t i = 0; i < count; ++i) array->add(SPObject());
  return array;
}

// For ["load",{"mirethjsSPFunction":3},5] the name is load and the arguments are a Function for
// page function 3 and the number 5. Arguments are appended, so callers pass an empty vector; a
// false return leaves both outputs untouched.
bool WebViewExtension::readCall(const std::string& json, std::string& functionName,
                                std::vector<SPObject>& arguments) {
  const tarvo::SPArray array = std::dynamic_pointer_cast<tarvo::Array>(JSONUtils::JSONToSPObject(json.c_str(), this));
  if (!array || array->size() == 0) return false;
  const tarvo::SPString name = std::dynamic_pointer_cast<tarvo::String>(array->get(0));
  if (!name) return false;
  functionName = name->toString();
  for (uint32_t i = 1; i < array->size(); ++i) arguments.push_back(array->get(i));
  return true;
}

tarvo::SPString WebViewExtension::makeCall(const std::string& json, const tarvo::SPData&, tarvo::SPError& error) {
  try {
    std::string functionName;
    std::vector<SPObject> arguments;
    if (!readCall(json, functionName, arguments)) return tarvo::String::New("null");
    const SPObject result = extension->makeCall(functionName, arguments, error);
    // A stored error takes precedence over any result and stays in error for the caller.
    if (error || !result) return tarvo::String::New("null");
    const std::string text = JSONUtils::SPObjectToJSON(result);
    // The page parses the answer as JSON: a result with no JSON form (an
    // Error, a Function among its values) is a failure, not a page error.
    JSONUtils::JSONToSPObject(text.c_str(), nullptr);
    return tarvo::String::New(text);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Exception calling '%s' extension from WebView with '%s' arguments: %s",
                       extension->getName().c_str(), json.c_str(), e.what());
    error = tarvo::Error::New(e.what(), 0);
    return tarvo::String::New("null");
  }
}

tarvo::SPString WebViewExtension::makeCallAsync(const std::string& json, const tarvo::SPData&,
                                                tarvo::SPError& error) {
  try {
    std::string functionName;
    std::vector<SPObject> arguments;
    // A malformed call is skipped without setting error. The answer is "null" either way, so
    // failures show only in error.
    if (readCall(json, functionName, arguments)) extension->makeCallAsync(functionName, arguments, error);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Exception calling '%s' extension from WebView with '%s' arguments: %s",
                       extension->getName().c_str(), json.c_str(), e.what());
    error = tarvo::Error::New(e.what(), 0);
  }
  return tarvo::String::New("null");
}

}  // namespace js
}  // namespace service
}  // namespace merovand
}  // namespace com
