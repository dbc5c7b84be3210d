/*
 * Links native code with the JavaScript of a loaded page. Registered objects become script stubs
 * in the page; a message coming back carries a number and a JSON argument array, which
 * parseMessage splits and callMethod uses to find and run the native callback. Bindings outlive a
 * page, while object numbers, the method table and the helper script belong to one page and are
 * rebuilt by notifyPageFinished. Objects are injected only if originOf reduces the page's address
 * to an allowed origin. The static functions at the top find the platform's web view maker,
 * loading its module on demand.
 */
#include "tarvo/gui/AbstractWebView.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

#include "tarvo/Class.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/util/JSONUtils.h"

namespace tarvo {
namespace gui {

namespace {

// Process-wide registry: the platform layer installs its maker when it
// loads; read-only afterwards.
WebView::Maker& platformMaker() {
  // A function-local static is built on first use, so a module may install its maker from its own
  // static initialisers, whatever the initialisation order.
  static WebView::Maker maker;
  return maker;
}

// The JSON text of a name: a script string literal whatever the name holds.
std::string quoted(const std::string& text) { return util::JSONUtils::SPObjectToJSON(String::New(text)); }

// The object of a dotted name under window, every missing part made an
// empty object on the way.
const char* const NAMESPACE_FUNCTION =
    "(function (name) { var o = window; var parts = name.split('.');"
    " for (var i = 0; i < parts.length; ++i) { var v = o[parts[i]];"
    " if (v === null || (typeof v !== 'object' && typeof v !== 'function')) { o[parts[i]] = {}; }"
    " o = o[parts[i]]; } return o; })";

std::string toLower(std::string text) {
  // tolower is undefined for negative values, which bytes above 127 are where char is signed;
  // hence the cast.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

SPWebView WebView::New() { return New(false); }

namespace {

// Whether the platform's web view is there, loading its module when the
// program names one.
bool loadPlatformModule() {
  // An installed maker ends the search, so the module is loaded only while there is none.
  if (platformMaker()) return true;
  if (!Class::canFind(WebView::PLATFORM_CLASS_NAME)) return false;
  try {
    Class::forName(WebView::PLATFORM_CLASS_NAME);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("No platform web view: %s", e.what());
  }
  // Asked again because loading may have failed, or succeeded without installing a maker.
  return static_cast<bool>(platformMaker());
}

std::atomic<bool> displayAllowed{true};

}  // namespace

// Returns a null pointer when the platform has no web view, so callers must check the result.
SPWebView WebView::New(bool accelerated) {
  if (!loadPlatformModule()) return SPWebView();
  return platformMaker()(accelerated);
}

void WebView::setDisplayAllowed(bool allowed) { displayAllowed.store(allowed); }

bool WebView::isDisplayAllowed() { return displayAllowed.load(); }

void WebView::setMaker(const Maker& maker) { platformMaker() = maker; }

namespace {

// Process-wide registry: the platform layer installs its preparer when it
// loads; read-only afterwards.
std::function<void()>& platformPreparer() {
  static std::function<void()> preparer;
  return preparer;
}

}  // namespace

void WebView::preparePlatform() {
  // The order of the tests matters: an installed preparer runs whatever the display flag says, and
  // without one a disallowed display stops the module from being loaded at all.
  if (!platformPreparer() && (!displayAllowed.load() || !loadPlatformModule())) return;
  // Tested a second time, since the module may have installed a maker but no preparer.
  if (platformPreparer()) platformPreparer()();
}

void WebView::setPreparer(const std::function<void()>& preparer) { platformPreparer() = preparer; }

// isBridgeMessage and parseMessage use this text's length, 11, as a literal; change them together.
const char* const AbstractWebView::MESSAGE_PREFIX = "mirethjs://";

// Until setAllowedOrigins is called, only pages from files receive the bindings.
AbstractWebView::AbstractWebView() : allowedOrigins{"file:"} {}

AbstractWebView::~AbstractWebView() {}

// JSON cannot carry functions, so the script stores each function argument in the window and puts
// its number in its place. If f is the first function passed, arguments 5 and f become 5 and
// {mirethjsSPFunction: 0}, with f kept as mirethjsFunction0. Only top-level arguments are looked
// at, and running the script again keeps the functions and the count.
std::string AbstractWebView::checkArgsScript() {
  return "window.mirethjsCheckArgs = function (args) {"
         " for (var i = 0; i < args.length; ++i) {"
         " if (typeof args[i] === 'function') {"
         " if (!this.mirethjsFunctions) { this.mirethjsFunctions = {}; }"
         " if (typeof this.mirethjsFunctionIndex !== 'number') { this.mirethjsFunctionIndex = 0; }"
         " var n = this.mirethjsFunctionIndex++;"
         " this.mirethjsFunctions['mirethjsFunction' + n] = args[i];"
         " args[i] = { mirethjsSPFunction: n }; } }"
         " return args; };";
}

void AbstractWebView::registerJSObjectBinding(const std::string& objectName,
                                              const std::vector<SPJSObjectBindingMethod>& methods,
                                              const std::string& script) {
  SPJSObjectBindingData data = std::make_shared<JSObjectBindingData>();
  data->methods = methods;
  data->script = script;
  // Checked before anything is changed, so a refused registration leaves an earlier binding of
  // that name working.
  if (methods.size() > MAX_METHODS) {
    VREK_THROW(IllegalStateException, "registerJSObjectBinding found too many methods in a single object");
  }
  auto old = bindings.find(objectName);
  // Dropping the old number makes stubs still held by the page reach no method instead of the
  // replaced object's callbacks.
  if (old != bindings.end() && old->second->objectNumber != 0) methodTable.erase(old->second->objectNumber);
  // On a page that is not allowed the binding is kept with number 0, and injectJSObjectBindings
  // tries again when a page finishes.
  data->objectNumber = isAllowedURL(getURL()) ? injectJSObjectBinding(objectName, *data) : 0;
  bindings[objectName] = data;
}

void AbstractWebView::unregisterJSObjectBinding(const std::string& objectName) {
  auto it = bindings.find(objectName);
  if (it == bindings.end()) return;
  if (it->second->objectNumber != 0) methodTable.erase(it->second->objectNumber);
  bindings.erase(it);
}

int32_t AbstractWebView::injectJSObjectBinding(const std::string& objectName, const JSObjectBindingData& data) {
  // The helper is needed once per page; injectJSObjectBindings clears the flag for the next one.
  if (!checkArgsInjected) {
    evaluateJavaScript(checkArgsScript());
    checkArgsInjected = true;
  }
  // Counting starts at 1 because 0 stands for an object that is not in the page.
  const int32_t number = ++objectCounter;
  const std::string object = std::string(NAMESPACE_FUNCTION) + "(" + quoted(objectName) + ")";
  // The script runs with the object as its this. The line break before the closing brace keeps a
  // trailing line comment in the script from swallowing it.
  const std::string objectScript =
      data.script.empty() ? std::string() : "(function(){" + data.script + "\n}).call(" + object + ");";
  std::map<int32_t, SPJSObjectBindingMethod> table;
  // One script for the whole object: a page that waits for the object to
  // appear (its scripts run between two evaluations) finds every method of
  // it there, never a part of them.
  std::string script;
  for (size_t i = 0; i < data.methods.size(); ++i) {
    const SPJSObjectBindingMethod& method = data.methods[i];
    if (!method) continue;
    const int32_t index = static_cast<int32_t>(i);
    // One number names both object and method: method 3 of object 2 is 203, which parseMessage
    // takes apart again. This needs indexes below 100. A null method is skipped but its index
    // stays unused, so indexes match positions in the list.
    script += object + "[" + quoted(method->name) + "] = " + buildMethodStub(index + 100 * number, method->async) +
              " " + objectScript + "\n";
    table[index] = method;
  }
  if (!script.empty()) evaluateJavaScript(script);
  methodTable[number] = table;
  return number;
}

// Starts over for a new page, whose window holds none of the earlier stubs. All numbers are zeroed
// before the origin is checked, so on a page that is not allowed every object reads as not
// injected.
void AbstractWebView::injectJSObjectBindings() {
  objectCounter = 0;
  methodTable.clear();
  checkArgsInjected = false;
  ++pageGeneration;
  for (auto& binding : bindings) binding.second->objectNumber = 0;
  if (!isAllowedURL(getURL())) return;
  evaluateJavaScript(checkArgsScript());
  checkArgsInjected = true;
  for (auto& binding : bindings) binding.second->objectNumber = injectJSObjectBinding(binding.first, *binding.second);
}

// Returns 0 both for an unknown name and for an object that is not injected.
int32_t AbstractWebView::getObjectNumber(const std::string& objectName) const {
  auto it = bindings.find(objectName);
  return it == bindings.end() ? 0 : it->second->objectNumber;
}

bool AbstractWebView::isBridgeMessage(const std::string& text) { return text.compare(0, 11, MESSAGE_PREFIX) == 0; }

// Splits a message into its numbers and arguments: after the prefix, "203[1]" gives object 2,
// method 3 and the JSON "[1]". The outputs are written only when it returns true.
bool AbstractWebView::parseMessage(const std::string& message, int32_t& objectNumber, int32_t& methodIndex,
                                   std::string& argumentsJSON) {
  if (!isBridgeMessage(message)) return false;
  const size_t bracket = message.find('[', 11);
  if (bracket == std::string::npos) return false;
  // The leading digits of the id; a longer run than an int holds reads as
  // no method at all.
  int64_t id = 0;
  // Reading stops at the first character that is not a digit. An id without digits stays 0, thus
  // object 0, a number injection never hands out.
  for (size_t i = 11; i < bracket && isdigit(static_cast<unsigned char>(message[i])); ++i) {
    id = id * 10 + (message[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the run is.
    if (id > INT32_MAX) {
      id = -1;
      break;
    }
  }
  if (id < 0) {
    objectNumber = -1;
    methodIndex = -1;
  } else {
    objectNumber = static_cast<int32_t>(id / 100);
    methodIndex = static_cast<int32_t>(id % 100);
  }
  argumentsJSON = message.substr(bracket);
  return true;
}

// A malformed message, an unknown method, a failed call and a null result all come back as an
// empty string.
std::string AbstractWebView::processMessage(const std::string& message) {
  int32_t objectNumber = 0;
  int32_t methodIndex = 0;
  std::string arguments;
  if (!parseMessage(message, objectNumber, methodIndex, arguments)) return std::string();
  const SPString result = callMethod(objectNumber, methodIndex, arguments, SPData());
  return result ? result->toString() : std::string();
}

SPString AbstractWebView::callMethod(int32_t objectNumber, int32_t methodIndex, const std::string& argumentsJSON,
                                     const SPData& data) {
  auto object = methodTable.find(objectNumber);
  if (object == methodTable.end()) return SPString();
  auto method = object->second.find(methodIndex);
  if (method == object->second.end()) return SPString();
  // The method may unregister its own object while it runs.
  const SPJSObjectBindingMethod keep = method->second;
  SPError error;
  SPString result;
  try {
    result = keep->callback(argumentsJSON, data, error);
  } catch (const std::exception& e) {
    error = Error::New(e.what());
  }
  // A reported error and a caught exception end alike: logged, with any result discarded.
  if (error) {
    VREK_LOG_ERROR_TAG("JS", "callMethod Error: %s", error->getMessage().c_str());
    return SPString();
  }
  return result;
}

// Listeners are held weakly, so expired ones are skipped here. The strong pointers returned keep
// the others alive during a notification and let a callback add or remove listeners without
// disturbing the loop.
std::vector<SPWebViewListener> AbstractWebView::liveListeners() const {
  std::vector<SPWebViewListener> live;
  for (const auto& held : listeners) {
    if (SPWebViewListener listener = held.lock()) live.push_back(listener);
  }
  return live;
}

void AbstractWebView::addWebViewListener(const SPWebViewListener& listener) {
  if (!listener) return;
  const std::vector<SPWebViewListener> live = liveListeners();
  if (std::find(live.begin(), live.end(), listener) != live.end()) return;
  // Writing back the live list also drops expired entries, so they don't pile up.
  listeners.assign(live.begin(), live.end());
  listeners.push_back(listener);
}

void AbstractWebView::removeWebViewListener(const SPWebViewListener& listener) {
  std::vector<SPWebViewListener> live = liveListeners();
  live.erase(std::remove(live.begin(), live.end(), listener), live.end());
  listeners.assign(live.begin(), live.end());
}

void AbstractWebView::notifyPageStarted() {
  ++pageGeneration;
  const std::vector<SPWebViewListener> copy = liveListeners();
  const SPWebView self = getSPThis<WebView>();
  for (const auto& listener : copy) listener->onPageStarted(self);
}

void AbstractWebView::notifyPageFinished() {
  // Done before the listeners are told, so they find the objects already injected on an allowed
  // page.
  injectJSObjectBindings();
  const std::vector<SPWebViewListener> copy = liveListeners();
  const SPWebView self = getSPThis<WebView>();
  for (const auto& listener : copy) listener->onPageFinished(self);
}

void AbstractWebView::notifyPageFailed(const SPError& error) {
  const std::vector<SPWebViewListener> copy = liveListeners();
  const SPWebView self = getSPThis<WebView>();
  for (const auto& listener : copy) listener->onPageFailed(self, error);
}

// Reduces an address to scheme, host and port in one normal form, so that origins can be compared
// as plain strings; an empty result means no origin. With scheme http, the authority "u@Host:0080"
// becomes host "host" and port 80.
std::string AbstractWebView::originOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::string();
  const std::string scheme = toLower(url.substr(0, colon));
  for (char c : scheme) {
    if (!isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::string();
  }
  // All file addresses share this one origin, whatever their path.
  if (scheme == "file") return "file:";
  // Addresses without "//" after the scheme, such as about: or data: ones, have no origin.
  if (url.compare(colon + 1, 2, "//") != 0) return std::string();
  // Browsers read a backslash as a slash in addresses of these schemes, so
  // "https://a\@b/" is host a, not user-info "a\" on host b.
  const bool special = scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
  const size_t start = colon + 3;
  const size_t end = url.find_first_of(special ? "/?#\\" : "/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last @ ends the user info, so an earlier one cannot pass off part of it as the host.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  std::string port;
  // An IPv6 address holds colons itself, so the host runs to the closing bracket, and only a port
  // may follow.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return std::string();
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::string();
      port = authority.substr(close + 2);
    }
  } else {
    // The first colon ends the host: "a:b:" is host a with port "b:", no
    // address, rather than host "a:b", a form that would not read back.
    const size_t portColon = authority.find(':');
    host = authority.substr(0, portColon);
    if (portColon != std::string::npos) port = authority.substr(portColon + 1);
  }
  if (host.empty()) return std::string();
  for (char c : port) {
    if (!isdigit(static_cast<unsigned char>(c))) return std::string();
  }
  // Leading zeros are dropped; a port past 65535 is no address.
  port.erase(0, std::min(port.find_first_not_of('0'), port.size() - 1));
  // The length test comes first, so strtol sees at most five digits and cannot overflow.
  if (port.size() > 5 || (!port.empty() && strtol(port.c_str(), nullptr, 10) > 65535)) return std::string();
  // Filling in the default port makes addresses with and without it equal; other schemes without a
  // port keep none.
  if (port.empty()) {
    if (scheme == "http" || scheme == "ws") port = "80";
    else if (scheme == "https" || scheme == "wss") port = "443";
  }
  return scheme + "://" + toLower(host) + (port.empty() ? std::string() : ":" + port);
}

// Replaces the whole list, so an empty one allows no page. Entries may be full addresses, as only
// their origin is kept.
void AbstractWebView::setAllowedOrigins(const std::vector<std::string>& origins) {
  allowedOrigins.clear();
  for (const std::string& entry : origins) {
    const std::string origin = originOf(entry);
    if (origin.empty()) {
      VREK_LOG_WARNING("'%s' is not an origin; it is not allowed", entry.c_str());
      continue;
    }
    if (std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) == allowedOrigins.end()) {
      allowedOrigins.push_back(origin);
    }
  }
}

bool AbstractWebView::isAllowedURL(const std::string& url) const {
  const std::string origin = originOf(url);
  // An address without an origin is refused before the list is searched.
  return !origin.empty() && std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
}

}  // namespace gui
}  // namespace tarvo
