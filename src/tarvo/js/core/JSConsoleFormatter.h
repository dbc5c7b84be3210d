// The text the page's console prints for a value: strings as they are at
// the top level, quoted inside objects; objects and arrays as readable
// JSON-like text ({ a: 1, list: [ "x", true ] }), nested three levels deep
// at most ([Object] and [Array] below that), a hundred entries each (then
// "... N more") and a few thousand entries in all; a cycle as [Circular];
// functions as [Function name]; errors, at the top level, as their text and
// the engine's stack (nested, as [Error: message]); symbols as
// Symbol(description); dates in ISO form; the page's elements as their tag,
// id and classes (<canvas id="screen" class="game">), the document as
// #document and texts as #text "...", never their whole tree. A property that throws when read
// shows the exception's text instead of the value.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <vector>

namespace tarvo {
namespace js {
namespace core {

class JSConsoleFormatter {
 public:
  explicit JSConsoleFormatter(JSContextRef ctx) : ctx(ctx) {}
  // The text of a console argument.
  std::string format(JSValueRef value);

  static constexpr int MAX_DEPTH = 3;
  static constexpr size_t MAX_ENTRIES_EACH = 100;
  static constexpr size_t MAX_ENTRIES = 5000;

 private:
  std::string formatValue(JSValueRef value, int depth, bool topLevel);
  std::string formatObject(JSObjectRef object, int depth, bool topLevel);
  std::string formatArray(JSObjectRef object, int depth);
  std::string formatProperties(JSObjectRef object, int depth, const std::string& prefix);
  // The short form of a node of the document's tree; empty for any other
  // object.
  std::string nodeSummary(JSObjectRef object);
  // The value of the property, or the text of what reading it threw.
  JSValueRef property(JSObjectRef object, JSStringRef name, std::string& thrown);
  std::string stringProperty(JSObjectRef object, const char* name);
  bool isInstanceOf(JSObjectRef object, const char* constructor);
  static std::string quote(const std::string& text);

  JSContextRef ctx;
  // The objects being printed, from the argument down: an object met again
  // among them is a cycle.
  std::vector<JSObjectRef> path;
  size_t entries = 0;
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
