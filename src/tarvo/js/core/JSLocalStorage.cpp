#include "tarvo/js/core/JSLocalStorage.h"

#include <functional>
#include <vector>

#include "tarvo/js/page/LocalStorageManager.h"
#include "tarvo/js/utils/JSBinding.h"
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

namespace {

// The store behind a LocalStorage object; null for any other value, so a
// member called on another object reads and changes nothing.
LocalStorageManager* storeOf(JSContextRef ctx, JSValueRef value) {
  JSLocalStorage* clazz = JSLocalStorage::existingInstance();
  if (clazz == nullptr || clazz->getClass() == nullptr || value == nullptr) return nullptr;
  if (!JSValueIsObjectOfClass(ctx, value, clazz->getClass())) return nullptr;
  return LocalStorageManager::getInstance();
}

JSValueRef GetLength(JSContextRef ctx, LocalStorageManager& items) {
  return JSValueMakeNumber(ctx, static_cast<double>(items.getLength()));
}

JSValueRef SetItem(JSContextRef ctx, LocalStorageManager& items, size_t, const JSValueRef arguments[],
                   JSValueRef* exception) {
  const std::string name = JSUtilities::ValueToString(ctx, arguments[0]);
  const std::string value = JSUtilities::ValueToString(ctx, arguments[1]);
  change(ctx, exception, [&] { items.setItem(name, value); });
  return nullptr;
}

JSValueRef GetItem(JSContextRef ctx, LocalStorageManager& items, size_t, const JSValueRef arguments[], JSValueRef*) {
  bool found = false;
  const std::string value = items.getItem(JSUtilities::ValueToString(ctx, arguments[0]), found);
  return found ? makeString(ctx, value) : JSValueMakeNull(ctx);
}

JSValueRef RemoveItem(JSContextRef ctx, LocalStorageManager& items, size_t, const JSValueRef arguments[],
                      JSValueRef* exception) {
  const std::string name = JSUtilities::ValueToString(ctx, arguments[0]);
  change(ctx, exception, [&] { items.removeItem(name); });
  return nullptr;
}

JSValueRef Clear(JSContextRef ctx, LocalStorageManager& items, size_t, const JSValueRef[], JSValueRef* exception) {
  change(ctx, exception, [&] { items.clear(); });
  return nullptr;
}

JSValueRef Key(JSContextRef ctx, LocalStorageManager& items, size_t, const JSValueRef arguments[], JSValueRef*) {
  const uint64_t index = utils::clampToUint64(JSUtilities::ValueToNumber(ctx, arguments[0], 0));
  return makeString(ctx, items.keyForIndex(index));
}

VREK_JS_GETTER(GetLengthEntry, LocalStorage, storeOf, length, GetLength)

// Fewer arguments than a function's minimum do nothing; getItem then
// answers null, the others undefined.
VREK_JS_FUNCTION(SetItemEntry, LocalStorage, storeOf, setItem, SetItem, 2, SILENT)
VREK_JS_FUNCTION_ANSWERING(GetItemEntry, LocalStorage, storeOf, getItem, GetItem, 1, SILENT, JSValueMakeNull)
VREK_JS_FUNCTION(RemoveItemEntry, LocalStorage, storeOf, removeItem, RemoveItem, 1, SILENT)
VREK_JS_FUNCTION(ClearEntry, LocalStorage, storeOf, clear, Clear, 0, SILENT)
VREK_JS_FUNCTION(KeyEntry, LocalStorage, storeOf, key, Key, 1, SILENT)

// Every other name is an item: read through the store, or left to the
// ordinary lookup when no item has it.
JSValueRef GetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception) {
  return utils::invokeGetter<LocalStorageManager>("LocalStorage.getItem", storeOf, ctx, object, exception,
                                                  [&](LocalStorageManager& items) -> JSValueRef {
                                                    const std::string key = JSUtilities::JSStringToString(name);
                                                    if (isMember(key)) return nullptr;
                                                    bool found = false;
                                                    const std::string value = items.getItem(key, found);
                                                    return found ? makeString(ctx, value) : nullptr;
                                                  });
}

// Written names are items, except the members, which the engine keeps as
// it would for any object.
bool SetProperty(JSContextRef ctx, JSObjectRef, JSStringRef name, JSValueRef value, JSValueRef* exception) {
  const std::string key = JSUtilities::JSStringToString(name);
  if (isMember(key)) return false;
  // A value whose conversion throws stores nothing: the assignment throws.
  return utils::catchScriptException(ctx, exception, [](JSContextRef) { return true; }, [&] {
    const std::string text = JSUtilities::ValueToString(ctx, value);
    change(ctx, exception, [&] { store().setItem(key, text); });
    return true;
  });
}

const JSStaticValue staticValues[] = {
    {"length", GetLengthEntry, nullptr, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction staticFunctions[] = {
    {"setItem", SetItemEntry, kJSPropertyAttributeNone},
    {"getItem", GetItemEntry, kJSPropertyAttributeNone},
    {"removeItem", RemoveItemEntry, kJSPropertyAttributeNone},
    {"clear", ClearEntry, kJSPropertyAttributeNone},
    {"key", KeyEntry, kJSPropertyAttributeNone},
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
