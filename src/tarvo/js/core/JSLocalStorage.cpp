#include "tarvo/js/core/JSLocalStorage.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "tarvo/js/LocalStorageManager.h"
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

// The page's text of stored UTF-8, NUL bytes included; a byte that is not
// UTF-8 becomes U+FFFD.
JSValueRef makeString(JSContextRef ctx, const std::string& text) {
  std::vector<JSChar> units;
  units.reserve(text.size());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const size_t length = util::StringUtils::utf8SequenceLength(bytes + i, text.size() - i);
    if (length == 0) {
      units.push_back(0xFFFD);
      ++i;
      continue;
    }
    uint32_t code = length == 1 ? bytes[i] : bytes[i] & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<JSChar>(0xD800 + (code >> 10)));
      units.push_back(static_cast<JSChar>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<JSChar>(code));
    }
    i += length;
  }
  JSStringRef string = JSStringCreateWithCharacters(units.data(), units.size());
  JSValueRef value = JSValueMakeString(ctx, string);
  JSStringRelease(string);
  return value;
}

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
  const double number = std::trunc(JSUtilities::ValueToNumber(ctx, arguments[0], 0));
  uint64_t index = 0;
  if (number >= 18446744073709551615.0) {
    index = std::numeric_limits<uint64_t>::max();
  } else if (number > 0) {
    index = static_cast<uint64_t>(number);
  }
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
