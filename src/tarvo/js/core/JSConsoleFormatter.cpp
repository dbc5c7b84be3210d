/*
 * Turns one JavaScript value into printable text by recursive descent. format clears the shared
 * state, formatValue settles primitives itself and hands objects to formatObject, which tries the
 * special kinds in a fixed order and then lets formatArray or formatProperties call formatValue
 * again one level deeper. The whole descent shares the list of open objects and the entry counter,
 * so a format call must finish before the next one starts on the same formatter. Reading a
 * property can run page code; what it throws is caught here and becomes text or a fallback.
 */
#include "tarvo/js/core/JSConsoleFormatter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// Decides whether a property name prints bare. Bytes with the high bit set count as letters, so a
// UTF-8 name like é stays bare, while a-b and the empty name get quotes.
bool isIdentifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80) != 0;
  });
}

// The whole property names of an array up to its length: indices.
bool isIndex(const std::string& name) {
  // The cast matters: isdigit is undefined for a negative char, which UTF-8 bytes can be where
  // char is signed.
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // A leading zero is allowed only for "0" itself: 17 prints bare, 007 is quoted because it is a
  // plain string key and not an index.
  return !name.empty() && std::all_of(name.begin(), name.end(), digit) && (name == "0" || name[0] != '0');
}

}  // namespace

// The entry budget starts afresh here, so it holds for one value and not for a whole row of
// console arguments.
std::string JSConsoleFormatter::format(JSValueRef value) {
  path.clear();
  entries = 0;
  return formatValue(value, 0, true);
}

// Works byte by byte. Bytes of 0x80 and above pass unchanged, which keeps multi-byte UTF-8
// characters whole.
std::string JSConsoleFormatter::quote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

// topLevel is true only for the call from format. It changes two things: strings stay unquoted and
// errors show their stack.
std::string JSConsoleFormatter::formatValue(JSValueRef value, int depth, bool topLevel) {
  if (value == nullptr) return "undefined";
  switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
      return "undefined";
    case kJSTypeNull:
      return "null";
    case kJSTypeBoolean:
    case kJSTypeNumber:
      return JSUtilities::ValueToString(ctx, value);
    case kJSTypeString: {
      const std::string text = JSUtilities::ValueToString(ctx, value);
      return topLevel ? text : quote(text);
    }
    case kJSTypeSymbol:
      return JSUtilities::SymbolToString(ctx, value);
    case kJSTypeObject:
    default:
      break;
  }
  // No exception is asked for: a value that cannot become an object shows as undefined.
  JSObjectRef object = JSValueToObject(ctx, value, nullptr);
  if (object == nullptr) return "undefined";
  return formatObject(object, depth, topLevel);
}

// Null means the read threw and thrown holds the text to print; otherwise thrown is empty. A
// getter that throws an Error with the message "no" gives [Thrown: Error: no]. Symbols take their
// own path because JavaScript refuses to convert them to a string implicitly.
JSValueRef JSConsoleFormatter::property(JSObjectRef object, JSStringRef name, std::string& thrown) {
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, object, name, &exception);
  if (exception != nullptr) {
    thrown = "[Thrown: " + (JSValueIsSymbol(ctx, exception) ? JSUtilities::SymbolToString(ctx, exception)
                                                             : JSUtilities::ValueToStringQuietly(ctx, exception, "?")) +
             "]";
    return nullptr;
  }
  thrown.clear();
  return value;
}

// A missing property, one that throws and one that is not a string all give the empty string, so
// callers need a single test.
std::string JSConsoleFormatter::stringProperty(JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  std::string thrown;
  JSValueRef value = property(object, key, thrown);
  JSStringRelease(key);
  if (value == nullptr || !JSValueIsString(ctx, value)) return std::string();
  return JSUtilities::ValueToString(ctx, value);
}

// Looks the constructor up on the global object at each call, so the page may have replaced it.
// Anything that is no longer a constructor, or an instance test that throws, counts as no match.
bool JSConsoleFormatter::isInstanceOf(JSObjectRef object, const char* constructor) {
  JSStringRef key = JSStringCreateWithUTF8CString(constructor);
  JSValueRef found = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), key, nullptr);
  JSStringRelease(key);
  if (found == nullptr || !JSValueIsObject(ctx, found)) return false;
  JSObjectRef constructorObject = JSValueToObject(ctx, found, nullptr);
  if (constructorObject == nullptr || !JSObjectIsConstructor(ctx, constructorObject)) return false;
  JSValueRef exception = nullptr;
  const bool result = JSValueIsInstanceOfConstructor(ctx, object, constructorObject, &exception);
  return exception == nullptr && result;
}

// Functions, errors, dates and nodes are settled before the cycle and depth checks. They therefore
// keep their own form even at the depth limit and never enter path.
std::string JSConsoleFormatter::formatObject(JSObjectRef object, int depth, bool topLevel) {
  if (JSObjectIsFunction(ctx, object)) {
    const std::string name = stringProperty(object, "name");
    return "[Function " + (name.empty() ? std::string("(anonymous)") : name) + "]";
  }
  if (isInstanceOf(object, "Error")) {
    // The console never throws: an error whose text cannot be made shows
    // as Error.
    const std::string text = JSUtilities::ValueToStringQuietly(ctx, object, "Error");
    if (!topLevel) return "[" + text + "]";
    const std::string stack = stringProperty(object, "stack");
    if (stack.empty()) return text;
    std::string result = text;
    // Indents each stack line by four spaces under the error's text and drops empty lines. Moving
    // start past the line break, or past the end for the last line, is what ends the loop.
    size_t start = 0;
    while (start < stack.size()) {
      size_t end = stack.find('\n', start);
      if (end == std::string::npos) end = stack.size();
      if (end > start) result += "\n    " + stack.substr(start, end - start);
      start = end + 1;
    }
    return result;
  }
  if (JSValueIsDate(ctx, object)) {
    JSStringRef key = JSStringCreateWithUTF8CString("toISOString");
    JSValueRef method = JSObjectGetProperty(ctx, object, key, nullptr);
    JSStringRelease(key);
    JSObjectRef function = method != nullptr ? JSValueToObject(ctx, method, nullptr) : nullptr;
    JSValueRef exception = nullptr;
    JSValueRef text = function != nullptr && JSObjectIsFunction(ctx, function)
                          ? JSObjectCallAsFunction(ctx, function, object, 0, nullptr, &exception)
                          : nullptr;
    // toISOString throws a RangeError for a date without a valid time, which leads to the fallback
    // below, as does a page's replacement that returns no string.
    if (exception == nullptr && text != nullptr && JSValueIsString(ctx, text)) {
      return JSUtilities::ValueToString(ctx, text);
    }
    return "Invalid Date";
  }
  const std::string node = nodeSummary(object);
  if (!node.empty()) return node;
  const bool array = JSValueIsArray(ctx, object);
  // Only the enclosing objects are searched, so an object listed twice side by side prints twice.
  // With a.self = a the text is { self: [Circular] }. This comes before the depth check, so a
  // cycle is named as such even at the limit.
  if (std::find(path.begin(), path.end(), object) != path.end()) return "[Circular]";
  // The argument is depth 0, so {a: {b: {c: {}}}} prints { a: { b: { c: [Object] } } }: the value
  // of c is at depth 3.
  if (depth >= MAX_DEPTH) return array ? "[Array]" : "[Object]";
  path.push_back(object);
  std::string text;
  if (array) {
    text = formatArray(object, depth);
  } else {
    // Objects made by a class of their own say which.
    std::string prefix;
    // Read through property, so a constructor getter that throws merely leaves the prefix out. An
    // instance of class Foo prints as Foo { x: 1 }.
    JSStringRef key = JSStringCreateWithUTF8CString("constructor");
    std::string thrown;
    JSValueRef constructor = property(object, key, thrown);
    JSStringRelease(key);
    JSObjectRef constructorObject =
        constructor != nullptr && JSValueIsObject(ctx, constructor) ? JSValueToObject(ctx, constructor, nullptr) : nullptr;
    if (constructorObject != nullptr) {
      const std::string name = stringProperty(constructorObject, "name");
      if (!name.empty() && name != "Object") prefix = name + " ";
    }
    text = formatProperties(object, depth, prefix);
  }
  // Must pair with the push above: an object left in path would make a later mention of it beside
  // this one read [Circular].
  path.pop_back();
  return text;
}

// An empty answer sends formatObject on to the ordinary property walk, so a node outside the tree
// kinds prints like a plain object.
std::string JSConsoleFormatter::nodeSummary(JSObjectRef object) {
  const SPWebKitNode node = JSNode::getWebKitNode(ctx, object);
  if (!node || !node->isTreeNode()) return std::string();
  switch (node->getNodeType()) {
    case 9:
      return "#document";
    case 3:
      return "#text " + quote(node->getNodeValue());
    case 8:
      return "<!--" + node->getNodeValue() + "-->";
    default:
      break;
  }
  std::string text = "<" + node->getTagName();
  const std::string id = node->getId();
  if (!id.empty()) text += " id=" + quote(id);
  const std::string classes = node->getAttribute("class");
  if (!classes.empty()) text += " class=" + quote(classes);
  return text + ">";
}

std::string JSConsoleFormatter::formatArray(JSObjectRef object, int depth) {
  const std::string lengthText = JSUtilities::GetPropertyAsStringWithDefault(ctx, object, "length", "0");
  // A length text that is no number gives 0 from atof, and the array prints as [].
  const double length = std::max(0.0, std::atof(lengthText.c_str()));
  if (length == 0) return "[]";
  std::string text = "[ ";
  size_t shown = 0;
  for (; shown < static_cast<size_t>(length) && shown < MAX_ENTRIES_EACH && entries < MAX_ENTRIES; ++shown) {
    if (shown > 0) text += ", ";
    // Counted before the item is formatted, so entries nested inside it draw on what is left of
    // the same budget.
    ++entries;
    JSValueRef exception = nullptr;
    JSValueRef item = JSObjectGetPropertyAtIndex(ctx, object, static_cast<unsigned>(shown), &exception);
    text += exception != nullptr ? "[Thrown: " + JSUtilities::ValueToStringQuietly(ctx, exception, "?") + "]"
                                 : formatValue(item, depth + 1, false);
  }
  // Covers both limits: of 250 items 100 are shown and the text ends with ... 150 more.
  const size_t rest = static_cast<size_t>(length) - shown;
  if (rest > 0) text += ", ... " + std::to_string(rest) + " more";
  return text + " ]";
}

std::string JSConsoleFormatter::formatProperties(JSObjectRef object, int depth, const std::string& prefix) {
  // The name array is a copy this method owns, so both ways out release it. The names taken from
  // it are borrowed and valid only until then.
  JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
  const size_t count = JSPropertyNameArrayGetCount(names);
  if (count == 0) {
    JSPropertyNameArrayRelease(names);
    return prefix + "{}";
  }
  std::string text = prefix + "{ ";
  size_t shown = 0;
  for (; shown < count && shown < MAX_ENTRIES_EACH && entries < MAX_ENTRIES; ++shown) {
    if (shown > 0) text += ", ";
    ++entries;
    JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, shown);
    const std::string key = JSUtilities::JSStringToString(name);
    text += isIdentifier(key) || isIndex(key) ? key : quote(key);
    text += ": ";
    std::string thrown;
    JSValueRef value = property(object, name, thrown);
    // A null value means that reading threw, and the exception's text takes its place; the
    // remaining properties are still printed.
    text += value != nullptr ? formatValue(value, depth + 1, false) : thrown;
  }
  JSPropertyNameArrayRelease(names);
  if (count > shown) text += ", ... " + std::to_string(count - shown) + " more";
  return text + " }";
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
