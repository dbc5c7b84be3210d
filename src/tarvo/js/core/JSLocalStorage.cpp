#include "tarvo/js/core/JSLocalStorage.h"

#include <functional>
#include <vector>

#include "tarvo/js/LocalStorageManager.h"
#include "tarvo/js/utils/JSIntegerConversion.h"
#include "tarvo/js/utils/JSUtf8Text.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

bool isMember(const std::string& name) {
  return name == "setItem" || name == "getItem" || name == "removeItem" || name == "clear" || name == "key" ||
         name == "length";
}

// The page's text of a stored name or value: the WTF-8 the page's string
// gave, so lone surrogates and NUL come back as they were stored.
JSValueRef makeString(JSContextRef ctx, const std::string& text) { return utils::Wtf8TextToJSValue(ctx, text); }

LocalStorageManager& store() { return *LocalStorageManager::getInstance(); }

// Runs a change of the store; a change that could not be kept becomes the
// page's exception: an Error named "QuotaExceededError" with code 22, as the
// standard's storage gives when a value cannot be stored.
void change(JSContextRef ctx, JSValueRef* exception, const std::function<void()>& apply) {
  try {
    apply();
  } catch (const std::exception& e) {
    if (exception == nullptr) return;
    JSStringRef text = JSStringCreateWithUTF8CString(e.what());
    JSValueRef message = JSValueMakeString(ctx, text);
    JSStringRelease(text);
    JSObjectRef error = JSObjectMakeError(ctx, 1, &message, nullptr);
    if (error == nullptr) return;
    JSUtilities::SetPropertyAsString(ctx, error, "name", "QuotaExceededError", false);
    JSUtilities::SetPropertyAsJSValue(ctx, error, "code", JSValueMakeNumber(ctx, 22), false);
    *exception = error;
  }
}

}  // namespace

void JSLocalStorage::exposeConstructor(JSContextRef ctx) {
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "localStorage", makeObject(ctx), false);
  store().loadData();
}

JSValueRef JSLocalStorage::GetLength(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  return JSValueMakeNumber(ctx, static_cast<double>(store().getLength()));
}

JSValueRef JSLocalStorage::SetItem(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                   const JSValueRef arguments[], JSValueRef* exception) {
  if (argumentCount >= 2) {
    const std::string name = JSUtilities::ValueToString(ctx, arguments[0]);
    const std::string value = JSUtilities::ValueToString(ctx, arguments[1]);
    change(ctx, exception, [&] { store().setItem(name, value); });
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef JSLocalStorage::GetItem(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                   const JSValueRef arguments[], JSValueRef*) {
  if (argumentCount < 1) return JSValueMakeNull(ctx);
  bool found = false;
  const std::string value = store().getItem(JSUtilities::ValueToString(ctx, arguments[0]), found);
  return found ? makeString(ctx, value) : JSValueMakeNull(ctx);
}

JSValueRef JSLocalStorage::RemoveItem(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                      const JSValueRef arguments[], JSValueRef* exception) {
  if (argumentCount >= 1) {
    const std::string name = JSUtilities::ValueToString(ctx, arguments[0]);
    change(ctx, exception, [&] { store().removeItem(name); });
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef JSLocalStorage::Clear(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                                 JSValueRef* exception) {
  change(ctx, exception, [] { store().clear(); });
  return JSValueMakeUndefined(ctx);
}

JSValueRef JSLocalStorage::Key(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef*) {
  if (argumentCount < 1) return JSValueMakeUndefined(ctx);
  const uint64_t index = utils::clampToUint64(JSUtilities::ValueToNumber(ctx, arguments[0], 0));
  return makeString(ctx, store().keyForIndex(index));
}

JSValueRef JSLocalStorage::GetProperty(JSContextRef ctx, JSObjectRef, JSStringRef name, JSValueRef*) {
  const std::string key = JSUtilities::JSStringToString(name);
  if (isMember(key)) return nullptr;
  bool found = false;
  const std::string value = store().getItem(key, found);
  return found ? makeString(ctx, value) : nullptr;
}

bool JSLocalStorage::SetProperty(JSContextRef ctx, JSObjectRef, JSStringRef name, JSValueRef value,
                                 JSValueRef* exception) {
  const std::string key = JSUtilities::JSStringToString(name);
  if (isMember(key)) return false;
  const std::string text = JSUtilities::ValueToString(ctx, value);
  change(ctx, exception, [&] { store().setItem(key, text); });
  return true;
}

namespace {

const JSStaticValue staticValues[] = {
    {"length", JSLocalStorage::GetLength, nullptr, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction staticFunctions[] = {
    {"setItem", JSLocalStorage::SetItem, kJSPropertyAttributeNone},
    {"getItem", JSLocalStorage::GetItem, kJSPropertyAttributeNone},
    {"removeItem", JSLocalStorage::RemoveItem, kJSPropertyAttributeNone},
    {"clear", JSLocalStorage::Clear, kJSPropertyAttributeNone},
    {"key", JSLocalStorage::Key, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

void JSLocalStorage::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "LocalStorage";
  definition.staticValues = staticValues;
  definition.staticFunctions = staticFunctions;
  definition.getProperty = GetProperty;
  definition.setProperty = SetProperty;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
