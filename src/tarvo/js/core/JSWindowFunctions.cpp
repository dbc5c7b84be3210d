// The window's dialogs, Latin-1 Base64 text, messages, listeners and page
// opening.
#include <JavaScriptCore/JavaScript.h>

#include <exception>
#include <string>
#include <vector>

#include "tarvo/Data.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/core/JSWindow.h"
#include "tarvo/js/core/WindowEvents.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Base64.h"
#include "tarvo/util/MessageBox.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

const char* const NOT_LATIN1 =
    "InvalidCharacterError: The string to be encoded contains characters outside of the Latin1 range.";
const char* const NOT_BASE64 = "InvalidCharacterError: The string to be decoded is not correctly encoded.";

// The window node of the page of ctx.
SPWebKitNode windowNode(JSContextRef ctx) {
  PageRuntime* context = PageRuntime::of(ctx);
  return context != nullptr ? context->getDocument().getWindowNode() : SPWebKitNode();
}

void applySensorRule() {
  if (const std::shared_ptr<WindowEvents>& events = JSWindow::JSClass()->getWindowEvents()) events->applySensorRule();
}

bool isSensorType(const std::string& type) { return type == "deviceorientation" || type == "devicemotion"; }

// The UTF-16 code units of the value's string conversion; false when the
// conversion threw (exception is then set).
bool codeUnits(JSContextRef ctx, JSValueRef value, std::vector<JSChar>& out, JSValueRef* exception) {
  JSStringRef string = JSValueToStringCopy(ctx, value, exception);
  if (string == nullptr) return false;
  const JSChar* characters = JSStringGetCharactersPtr(string);
  out.assign(characters, characters + JSStringGetLength(string));
  JSStringRelease(string);
  return true;
}

bool isAsciiWhitespace(JSChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool isBase64Character(JSChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// --- Dialogs.

JSValueRef Alert(JSContextRef ctx, JSWindow&, size_t, const JSValueRef arguments[], JSValueRef*) {
  std::string text = JSUtilities::ValueToString(ctx, arguments[0]);
  // A NUL would end the text in the log and in C interfaces of the dialog.
  for (char& c : text) {
    if (c == '\0') c = '\x01';
  }
  VREK_LOG_INFO_TAG("JS", "%s", text.c_str());
  if (util::SPMessageBox box = util::MessageBox::New("Alert", text, "OK", {})) box->show(util::MessageBox::Callback());
  return nullptr;
}

JSValueRef Confirm(JSContextRef ctx, JSWindow&, size_t argumentCount, const JSValueRef arguments[], JSValueRef*) {
  const std::string text = argumentCount > 0 ? JSUtilities::ValueToString(ctx, arguments[0]) : std::string();
  util::SPMessageBox box = util::MessageBox::New("Confirm", text, "Cancel", {"OK"});
  if (!box) return JSValueMakeBoolean(ctx, false);
  return JSValueMakeBoolean(ctx, !box->showAndWait(false, std::string()).cancelled);
}

JSValueRef Prompt(JSContextRef ctx, JSWindow&, size_t argumentCount, const JSValueRef arguments[], JSValueRef*) {
  const std::string text = argumentCount > 0 ? JSUtilities::ValueToString(ctx, arguments[0]) : std::string();
  const std::string defaultText = argumentCount > 1 && !JSValueIsUndefined(ctx, arguments[1])
                                      ? JSUtilities::ValueToString(ctx, arguments[1])
                                      : std::string();
  util::SPMessageBox box = util::MessageBox::New("Prompt", text, "Cancel", {"OK"});
  if (!box) return JSValueMakeNull(ctx);
  const util::MessageBox::Reply reply = box->showAndWait(true, defaultText);
  return reply.cancelled ? JSValueMakeNull(ctx) : JSUtilities::StringToJSValue(ctx, reply.text);
}

// --- Listeners and events.

JSValueRef AddEventListener(JSContextRef ctx, JSWindow&, size_t argumentCount, const JSValueRef arguments[],
                            JSValueRef* exception) {
  JSValueRef result = JSNode::AddListenerToNode(ctx, windowNode(ctx), argumentCount, arguments, exception, false);
  if (argumentCount > 0 && isSensorType(JSUtilities::ValueToString(ctx, arguments[0]))) applySensorRule();
  return result;
}

JSValueRef RemoveEventListener(JSContextRef ctx, JSWindow&, size_t argumentCount, const JSValueRef arguments[],
                               JSValueRef*) {
  JSValueRef result = JSNode::RemoveListenerFromNode(ctx, windowNode(ctx), argumentCount, arguments, false);
  if (argumentCount > 0 && isSensorType(JSUtilities::ValueToString(ctx, arguments[0]))) applySensorRule();
  return result;
}

JSValueRef DispatchEvent(JSContextRef ctx, JSWindow&, size_t argumentCount, const JSValueRef arguments[],
                         JSValueRef* exception) {
  SPWebKitNode node = windowNode(ctx);
  if (JSUtilities::NativeReentryExhausted()) {
    if (exception != nullptr) *exception = JSUtilities::MakeStackOverflowError(ctx);
    return nullptr;
  }
  if (node && argumentCount > 0 && JSValueIsObject(ctx, arguments[0])) {
    node->dispatchJSEvent(ctx, JSValueToObject(ctx, arguments[0], nullptr));
  }
  return JSValueMakeBoolean(ctx, true);
}

JSValueRef PostMessage(JSContextRef ctx, JSWindow&, size_t, const JSValueRef arguments[], JSValueRef*) {
  // Held: a listener may end the context, which drops the window's events.
  const std::shared_ptr<WindowEvents> events = JSWindow::JSClass()->getWindowEvents();
  if (events) events->postMessage(ctx, arguments[0]);
  return nullptr;
}

JSValueRef GetComputedStyle(JSContextRef ctx, JSWindow&, size_t, const JSValueRef arguments[], JSValueRef*) {
  // A copy of the element's own declarations; anything that is not an
  // element (no style object) gives one with the defaults alone.
  JSValueRef style = nullptr;
  if (JSValueIsObject(ctx, arguments[0])) {
    JSStringRef name = JSStringCreateWithUTF8CString("style");
    style = JSObjectGetProperty(ctx, JSValueToObject(ctx, arguments[0], nullptr), name, nullptr);
    JSStringRelease(name);
  }
  return JSStyle::JSClass()->makeComputedStyle(ctx, style != nullptr ? style : JSValueMakeUndefined(ctx));
}

JSValueRef DoNothing(JSContextRef, JSWindow&, size_t, const JSValueRef[], JSValueRef*) { return nullptr; }

// --- Base64 over Latin-1 text: each character is one byte.

JSValueRef Btoa(JSContextRef ctx, JSWindow&, size_t, const JSValueRef arguments[], JSValueRef* exception) {
  std::vector<JSChar> units;
  if (!codeUnits(ctx, arguments[0], units, exception)) return nullptr;
  std::string bytes;
  bytes.reserve(units.size());
  for (JSChar unit : units) {
    if (unit > 0xFF) {
      utils::raiseBindingException(ctx, exception, NOT_LATIN1);
      return nullptr;
    }
    bytes.push_back(static_cast<char>(unit));
  }
  return JSUtilities::StringToJSValue(ctx, util::Base64::encode(Data::New(bytes)));
}

// Browsers' forgiving decoding: ASCII whitespace is skipped anywhere; one
// or two "=" may end a text whose length is a multiple of four; anything
// else outside the alphabet, or a length that leaves one character over,
// throws.
JSValueRef Atob(JSContextRef ctx, JSWindow&, size_t, const JSValueRef arguments[], JSValueRef* exception) {
  std::vector<JSChar> units;
  if (!codeUnits(ctx, arguments[0], units, exception)) return nullptr;
  std::string text;
  text.reserve(units.size());
  for (JSChar unit : units) {
    if (isAsciiWhitespace(unit)) continue;
    if (!isBase64Character(unit) && unit != '=') {
      utils::raiseBindingException(ctx, exception, NOT_BASE64);
      return nullptr;
    }
    text.push_back(static_cast<char>(unit));
  }
  if (text.size() % 4 == 0) {
    for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) text.pop_back();
  }
  if (text.size() % 4 == 1 || text.find('=') != std::string::npos) {
    utils::raiseBindingException(ctx, exception, NOT_BASE64);
    return nullptr;
  }
  SPData bytes;
  try {
    bytes = util::Base64::decode(text);
  } catch (const std::exception&) {
    utils::raiseBindingException(ctx, exception, NOT_BASE64);
    return nullptr;
  }
  std::vector<JSChar> decoded(bytes->getData(), bytes->getData() + bytes->getSize());
  JSStringRef string = JSStringCreateWithCharacters(decoded.data(), decoded.size());
  JSValueRef result = JSValueMakeString(ctx, string);
  JSStringRelease(string);
  return result;
}

// --- Opening another page.

// One argument: a path resolved against the page (a URL stays a URL); two:
// a path of the storage named by the second (APP_STORAGE, ...; never the
// internal storage, which keeps the runtime's own files). The page
// is replaced after the running script has returned. A remote page opens
// only http and https addresses (PageRuntime::resolveNavigation): never a
// storage's page, which would run as a local one. A target the runtime's
// navigation policy refuses opens nothing.
JSValueRef Open(JSContextRef ctx, JSWindow&, size_t argumentCount, const JSValueRef arguments[], JSValueRef*) {
  PageRuntime* context = PageRuntime::of(ctx);
  framework::SPApplication application = framework::Application::getInstance();
  if (context == nullptr || !application || !application->getScheduler()) return nullptr;
  const std::string text = JSUtilities::ValueToString(ctx, arguments[0]);
  std::string path = text;
  io::FileSystem::StorageType type = context->getLocation().getStorageType();
  if (context->getLocation().isRemote()) {
    if (argumentCount > 1 || !context->getLocation().resolveNavigation(text, type, path)) {
      VREK_LOG_WARNING_TAG("JS", "window.open: a remote page cannot open local pages");
      return JSValueMakeUndefined(ctx);
    }
  } else if (argumentCount > 1) {
    const std::string storage = JSUtilities::ValueToString(ctx, arguments[1]);
    try {
      type = io::FileSystem::stringToStorageType(storage);
    } catch (const std::exception&) {
      VREK_LOG_WARNING_TAG("JS", "window.open: unknown storage type '%s'", storage.c_str());
      return JSValueMakeUndefined(ctx);
    }
    if (type == io::FileSystem::INTERNAL_STORAGE) {
      VREK_LOG_WARNING_TAG("JS", "window.open: INTERNAL_STORAGE keeps the runtime's own files, not pages");
      return JSValueMakeUndefined(ctx);
    }
  } else if (!context->getLocation().resolvePath(type, path)) {
    VREK_LOG_WARNING_TAG("JS", "window.open: the path leaves the page's storage");
    return JSValueMakeUndefined(ctx);
  }
  if (!context->allowsNavigation("window.open", text, type, path)) return JSValueMakeUndefined(ctx);
  // The page that asked navigates, whichever page is current by then; a
  // page that has ended meanwhile goes nowhere.
  application->getScheduler()->scheduleFunctionCallAfterDelay(
      [type, path, page = context->getHandle()] {
        const CurrentPageScope scope(page);
        PageRuntime* current = page.get();
        if (!scope || current == nullptr) return;
        if (const std::shared_ptr<JavaScriptService> service = current->getJavaScriptService().lock()) {
          service->loadFromPath(type, path);
        }
      },
      0);
  return JSValueMakeUndefined(ctx);
}

// The window itself when `this` is the global object (a call without a
// receiver reaches it as its `this`); null for another receiver.
JSWindow* windowOf(JSContextRef ctx, JSValueRef value) { return utils::classObjectOf<JSWindow>(ctx, value); }

}  // namespace

// The entries of the class table; fewer arguments than a function's
// minimum do nothing and answer undefined.
VREK_JS_FUNCTION(JSWindow::Alert, Window, windowOf, alert, core::Alert, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::Confirm, Window, windowOf, confirm, core::Confirm, 0, SILENT)
VREK_JS_FUNCTION(JSWindow::Prompt, Window, windowOf, prompt, core::Prompt, 0, SILENT)
VREK_JS_FUNCTION(JSWindow::AddEventListener, Window, windowOf, addEventListener, core::AddEventListener, 0, SILENT)
VREK_JS_FUNCTION(JSWindow::RemoveEventListener, Window, windowOf, removeEventListener, core::RemoveEventListener, 0,
                 SILENT)
VREK_JS_FUNCTION(JSWindow::DispatchEvent, Window, windowOf, dispatchEvent, core::DispatchEvent, 0, SILENT)
VREK_JS_FUNCTION(JSWindow::PostMessage, Window, windowOf, postMessage, core::PostMessage, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::GetComputedStyle, Window, windowOf, getComputedStyle, core::GetComputedStyle, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::DoNothing, Window, windowOf, scrollTo, core::DoNothing, 0, SILENT)
VREK_JS_FUNCTION(JSWindow::Btoa, Window, windowOf, btoa, core::Btoa, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::Atob, Window, windowOf, atob, core::Atob, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::Open, Window, windowOf, open, core::Open, 1, SILENT)

}  // namespace core
}  // namespace js
}  // namespace tarvo
