#include "tarvo/js/core/PathCommandQueue.h"

#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "tarvo/Log.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSClosure.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace core {

namespace {

// The start of the body of the function that makes the methods, after the
// strict-mode directive, END (the buffer's length), STYLES (the entries of
// the style table) and TEXT (the longest text of an entry): parameters
// select, flush, buf, handleOf (the page class's reader of a context
// object's handle, -1 for any other value) and styleOf (the native reader
// of a style string: its id, or -1 when it is no entry; a true second
// argument starts the table again). The methods of the path calls follow
// (methodScript), and the body answers them as an array in the order of
// METHOD_NAMES, then writeStyle. `target` is the context object whose
// commands the buffer holds (or that was last selected); a `this` that is
// not it is selected natively by its handle first (a `this` without one is
// no context: nothing happens), and again after the conversions, whose
// valueOf may have made calls on other contexts. room() answers where a
// command of size numbers goes, 0 when `this` is no 2D context (any more).
const char* const MAKER_BODY =
    "var target = null;"
    "function own(self) {"
    "  if (self === target) return true;"
    "  var h = handleOf(self);"
    "  if (h >= 0 && select(h)) { target = self; return true; }"
    "  return false;"
    "}"
    "function room(self, size) {"
    "  if (self !== target && !own(self)) return 0;"
    "  var used = buf[0];"
    "  if (used + size >= END) { flush(); used = 0; }"
    "  buf[0] = used + size;"
    "  return used + 1;"
    "}"
    // The style cache: the Map's methods are its own properties, taken
    // from the intrinsic prototype now, before any script of the page.
    // It holds at most STYLES strings of at most TEXT characters; a full
    // cache starts again, empty, with the native table.
    "var styles = new Map(), styleCount = 0, MapPrototype = Map.prototype;"
    "Object.defineProperty(styles, 'get', { __proto__: null, value: MapPrototype.get });"
    "Object.defineProperty(styles, 'set', { __proto__: null, value: MapPrototype.set });"
    "Object.defineProperty(styles, 'clear', { __proto__: null, value: MapPrototype.clear });"
    "function writeStyle(self, code, v) {"
    "  if (typeof v !== 'string' || v.length > TEXT) return false;"
    "  var id = styles.get(v);"
    "  if (id === undefined) {"
    "    var restart = styleCount >= STYLES;"
    "    if (restart) { styles.clear(); styleCount = 0; }"
    "    id = styleOf(v, restart);"
    "    styles.set(v, id); ++styleCount;"
    "  }"
    "  if (!(id >= 0)) return false;"
    "  var p = room(self, 2); if (p === 0) return true;"
    "  buf[p] = code; buf[p + 1] = id;"
    "  return true;"
    "}";

// The path calls whose methods the closure answers, in the order of
// METHOD_NAMES (beginPath stands for both its forms).
constexpr PathCall METHOD_CALLS[] = {PathCall::BEGIN_PATH,         PathCall::MOVE_TO, PathCall::LINE_TO,
                                     PathCall::BEZIER_CURVE_TO,    PathCall::QUADRATIC_CURVE_TO,
                                     PathCall::ARC,                PathCall::ARC_TO,  PathCall::RECT,
                                     PathCall::CLOSE_PATH};
static_assert(sizeof METHOD_CALLS / sizeof METHOD_CALLS[0] == PathCommandQueue::METHOD_COUNT, "a call a method");

constexpr size_t LAST_COMMAND = PathCommandQueue::STROKE_STYLE;

// The numbers that follow each code (index: the code): the path calls'
// and one style id.
constexpr std::array<size_t, LAST_COMMAND + 1> OPERANDS = [] {
  std::array<size_t, LAST_COMMAND + 1> operands = {};
  for (size_t code = 1; code <= LAST_COMMAND; ++code) {
    operands[code] =
        code <= static_cast<size_t>(LAST_PATH_CALL) ? pathCallInfo(static_cast<PathCall>(code)).numbers : 1;
  }
  return operands;
}();

const char* const PARAMETERS[MAX_PATH_CALL_NUMBERS] = {"a", "b", "c", "d", "e", "f"};

// The script that converts the call's numbers (held in the first
// parameters), in order, with ToNumber and writes the call's code and
// them; it returns when `this` is no 2D context (any more).
std::string writeScript(PathCall call) {
  const size_t numbers = pathCallInfo(call).numbers;
  std::string script;
  for (size_t i = 0; i < numbers; ++i) script += std::string(PARAMETERS[i]) + " = +" + PARAMETERS[i] + "; ";
  script += "var p = room(this, " + std::to_string(numbers + 1) + "); if (p === 0) return; ";
  script += "buf[p] = " + std::to_string(static_cast<int>(call)) + ";";
  for (size_t i = 0; i < numbers; ++i) {
    script += " buf[p + " + std::to_string(i + 1) + "] = " + PARAMETERS[i] + ";";
  }
  return script;
}

// The name of a path call's method: vrek and the page's name in lower case.
std::string methodName(PathCall call) {
  std::string name = "vrek";
  for (const char* c = pathCallInfo(call).name; *c != '\0'; ++c) {
    name += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  }
  return name;
}

// The method of a path call. It declares the parameters of the native
// method it replaces, so its length is the same; beginPath with fewer than
// two arguments begins an empty path, with two or more a path at its first
// two.
std::string methodScript(PathCall call) {
  const size_t parameters = pathCallInfo(call == PathCall::BEGIN_PATH ? PathCall::BEGIN_PATH_AT : call).numbers;
  std::string script = "function " + methodName(call) + "(";
  for (size_t i = 0; i < parameters; ++i) script += std::string(i > 0 ? ", " : "") + PARAMETERS[i];
  script += ") { if (this !== target && !own(this)) return; ";
  if (call == PathCall::BEGIN_PATH) {
    script += "if (arguments.length < 2) { " + writeScript(PathCall::BEGIN_PATH) + " return; } ";
    call = PathCall::BEGIN_PATH_AT;
  }
  return script + writeScript(call) + " }";
}

// Serials stay below this, so that every style id is an exact double.
constexpr uint64_t LAST_STYLE_SERIAL = (uint64_t(1) << 53) / PathCommandQueue::STYLE_CAPACITY - 1;
static_assert(PathCommandQueue::STYLE_TEXT == CanvasRenderingContext::AssignedText::MAX_TEXT,
              "a style of the table is kept as assigned text");

}  // namespace

const char* const PathCommandQueue::METHOD_NAMES[METHOD_COUNT] = {
    pathCallInfo(METHOD_CALLS[0]).name, pathCallInfo(METHOD_CALLS[1]).name, pathCallInfo(METHOD_CALLS[2]).name,
    pathCallInfo(METHOD_CALLS[3]).name, pathCallInfo(METHOD_CALLS[4]).name, pathCallInfo(METHOD_CALLS[5]).name,
    pathCallInfo(METHOD_CALLS[6]).name, pathCallInfo(METHOD_CALLS[7]).name, pathCallInfo(METHOD_CALLS[8]).name};

uint64_t PathCommandQueue::lastStyleSerial = 0;

PathCommandQueue::PathCommandQueue() {}

PathCommandQueue::~PathCommandQueue() {
  if (listening) tie.stopListening(this);
}

namespace {

// The queue of the page of ctx when it is installed; null otherwise.
PathCommandQueue* installedQueueOf(JSContextRef ctx) {
  PageRuntime* page = PageRuntime::of(ctx);
  return page != nullptr ? page->getRealm().find<PathCommandQueue>() : nullptr;
}

}  // namespace

PathCommandQueue* PathCommandQueue::forContext(JSContextRef ctx, JSObjectRef handleOf) {
  PageRuntime* context = PageRuntime::of(ctx);
  if (context == nullptr || context->getGlobalContext() == nullptr ||
      context->getGlobalContext() != JSContextGetGlobalContext(ctx)) {
    return nullptr;
  }
  PathCommandQueue& queue = context->getRealm().state<PathCommandQueue>();
  if (queue.data == nullptr && !queue.installFailed && queue.globalContext == nullptr) {
    if (handleOf == nullptr || !queue.install(ctx, handleOf)) queue.installFailed = true;
  }
  return queue.data != nullptr ? &queue : nullptr;
}

JSObjectRef PathCommandQueue::functionAt(size_t index) const {
  if (index >= METHOD_COUNT || !functions[index]) return nullptr;
  return functions[index]->getObject();
}

JSObjectRef PathCommandQueue::styleWriter() const { return writeStyle ? writeStyle->getObject() : nullptr; }

bool PathCommandQueue::install(JSContextRef ctx, JSObjectRef handleOf) {
  globalContext = JSContextGetGlobalContext(ctx);
  // The engine's own array: one made over memory from elsewhere would make
  // the engine give up its confinement of typed-array accesses for the
  // whole process. Its bytes stay in place from the first read of their
  // address on, and the array stays while it is protected here.
  JSValueRef exception = nullptr;
  JSObjectRef array = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeFloat64Array, CAPACITY, &exception);
  double* bytes = array != nullptr && exception == nullptr
                      ? static_cast<double*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr))
                      : nullptr;
  if (bytes == nullptr || JSObjectGetTypedArrayLength(ctx, array, nullptr) != CAPACITY) {
    VREK_LOG_ERROR_TAG("JS", "Path commands: no buffer");
    return false;
  }
  buffer = std::make_shared<JSProtectedObject>(ctx, array);
  buffer->registerContextDestroy();
  std::string body = std::string("'use strict'; var END = ") + std::to_string(CAPACITY) +
                     ", STYLES = " + std::to_string(STYLE_CAPACITY) + ", TEXT = " + std::to_string(STYLE_TEXT) + ";" +
                     MAKER_BODY;
  std::string answer = "return [";
  for (PathCall call : METHOD_CALLS) {
    body += methodScript(call);
    answer += methodName(call) + ", ";
  }
  body += answer + "writeStyle];";
  const char* const names[] = {"select", "flush", "buf", "handleOf", "styleOf"};
  const JSValueRef values[] = {JSObjectMakeFunctionWithCallback(ctx, nullptr, Select),
                               JSObjectMakeFunctionWithCallback(ctx, nullptr, Flush), array, handleOf,
                               JSObjectMakeFunctionWithCallback(ctx, nullptr, StyleOf)};
  JSValueRef made = utils::callNewFunction(ctx, names, values, 5, body, &exception);
  JSObjectRef list = made != nullptr ? JSValueToObject(ctx, made, nullptr) : nullptr;
  if (list == nullptr) {
    VREK_LOG_ERROR_TAG("JS", "Path commands: %s",
                       exception != nullptr ? utils::JSUtilities::ValueToStringQuietly(ctx, exception, "?").c_str() : "no methods");
    return false;
  }
  for (size_t i = 0; i < METHOD_COUNT; ++i) {
    JSValueRef function = JSObjectGetPropertyAtIndex(ctx, list, static_cast<unsigned>(i), nullptr);
    if (function == nullptr || !JSValueIsObject(ctx, function)) return false;
    functions[i] = std::make_shared<JSProtectedObject>(ctx, function);
    functions[i]->registerContextDestroy();
  }
  JSValueRef writer = JSObjectGetPropertyAtIndex(ctx, list, static_cast<unsigned>(METHOD_COUNT), nullptr);
  if (writer == nullptr || !JSValueIsObject(ctx, writer)) return false;
  writeStyle = std::make_shared<JSProtectedObject>(ctx, writer);
  writeStyle->registerContextDestroy();
  tie = PageTie(ctx);
  tie.listen(this);
  listening = true;
  data = bytes;
  return true;
}

void PathCommandQueue::forget(const PageRealm& page, const CanvasRenderingContext* context) {
  PathCommandQueue* queue = page.find<PathCommandQueue>();
  if (queue == nullptr || queue->target != context) return;
  queue->target = nullptr;
  if (queue->data != nullptr) queue->data[0] = 0;
}

void PathCommandQueue::contextDestroyed() {
  listening = false;
  target = nullptr;
  if (data != nullptr) data[0] = 0;
  data = nullptr;
  for (SPJSProtectedObject& function : functions) function.reset();
  writeStyle.reset();
  buffer.reset();
  styles.clear();
  styleSerial = 0;
}

const PathCommandQueue::StyleEntry* PathCommandQueue::styleAt(double id) const {
  if (styleSerial == 0 || !(id >= 0) || id >= 9007199254740992.0 || id != std::floor(id)) return nullptr;
  const uint64_t bits = static_cast<uint64_t>(id);
  const uint64_t index = bits % STYLE_CAPACITY;
  if (bits / STYLE_CAPACITY != styleSerial || index >= styles.size()) return nullptr;
  return &styles[index];
}

void PathCommandQueue::apply() {
  const double count = data[0];
  // Cleared first: nothing below runs script, and a malformed buffer is
  // dropped whole.
  data[0] = 0;
  CanvasRenderingContext* context = target;
  if (context == nullptr || !(count > 0) || count > static_cast<double>(CAPACITY - 1) ||
      count != std::floor(count)) {
    return;
  }
  const size_t end = static_cast<size_t>(count) + 1;
  const double* d = data;
  util::ScopeProfiler scope("PathCommandQueue.apply");
  // The path commands are the calls the binding's entry point
  // (VREKCanvasPath) makes on the context's graphics context, made here
  // directly: nothing below runs script, so the graphics
  // context found now stays the context's for the whole run. Without one (a
  // dropped context) they do nothing, as the entry points do; a style is
  // still kept as assigned.
  graphics::GraphicsContext* const graphics = context->graphicsContext.get();
  try {
    size_t i = 1;
    while (i < end) {
      const double code = d[i];
      // A whole number of the table, read without a rounding call.
      if (!(code >= 1 && code <= static_cast<double>(LAST_COMMAND))) break;
      const size_t command = static_cast<size_t>(code);
      if (static_cast<double>(command) != code) break;
      const size_t next = i + 1 + OPERANDS[command];
      if (next > end) break;
      const double* a = d + i + 1;
      i = next;
      if (command == FILL_STYLE || command == STROKE_STYLE) {
        if (const StyleEntry* style = styleAt(a[0])) {
          JSCanvasRenderingContext2D::setStyleText(globalContext, *context, command == FILL_STYLE,
                                                   std::string_view(style->text, style->length), style->parses,
                                                   style->color);
        }
        continue;
      }
      if (graphics == nullptr) continue;
      makePathCall(*graphics, static_cast<PathCall>(command), a);
    }
  } catch (const std::exception& error) {
    // Nothing of the graphics engine's path throws but a failed allocation:
    // the rest of the commands is dropped.
    VREK_LOG_ERROR_TAG("JS", "Path commands: %s", error.what());
  }
}

JSValueRef PathCommandQueue::Select(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                                    JSValueRef*) {
  util::ScopeProfiler scope("CanvasRenderingContext2D.selectPathTarget");
  // The lookup applies everything pending in the page, for whichever
  // context; the argument is the context object's handle.
  CanvasRenderingContext* context = argc > 0 ? JSCanvasRenderingContext2D::contextOfHandle(ctx, argv[0]) : nullptr;
  if (context == nullptr || context->detached) return JSValueMakeBoolean(ctx, false);
  PathCommandQueue* queue = installedQueueOf(ctx);
  if (queue == nullptr || queue->data == nullptr) return JSValueMakeBoolean(ctx, false);
  queue->target = context;
  return JSValueMakeBoolean(ctx, true);
}

JSValueRef PathCommandQueue::StyleOf(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                                     JSValueRef*) {
  util::ScopeProfiler scope("CanvasRenderingContext2D.styleOf");
  // The ids pending in the page's buffer name entries of its present
  // table: applied before the table starts again.
  const JSValueRef none = JSValueMakeNumber(ctx, -1);
  PathCommandQueue* queue = installedQueueOf(ctx);
  if (queue == nullptr || queue->data == nullptr) return none;
  if (queue->data[0] != 0) queue->apply();
  if (argc < 2 || !JSValueIsString(ctx, argv[0])) return none;
  if (JSValueToBoolean(ctx, argv[1]) || queue->styleSerial == 0) {
    queue->styles.clear();
    queue->styleSerial = 0;
    if (lastStyleSerial >= LAST_STYLE_SERIAL) return none;
    queue->styleSerial = ++lastStyleSerial;
  }
  if (queue->styles.size() >= STYLE_CAPACITY) return none;
  // A string converts without running any script. Three bytes a code unit:
  // a text with any other character than ASCII reads as not ASCII rather
  // than cut short; a NUL would end the text the getter makes.
  JSStringRef string = JSValueToStringCopy(ctx, argv[0], nullptr);
  if (string == nullptr) return none;
  const size_t units = JSStringGetLength(string);
  char text[STYLE_TEXT * 3 + 1];
  const size_t length =
      units <= STYLE_TEXT ? utils::JSUtilities::StringToAsciiInto(string, text, sizeof text) : SIZE_MAX;
  JSStringRelease(string);
  if (length != units || std::memchr(text, '\0', length) != nullptr) return none;
  try {
    StyleEntry entry = {};
    std::memcpy(entry.text, text, length);
    entry.length = length;
    entry.parses = utils::JSUtilities::TextToColor(ctx, std::string_view(text, length), entry.color);
    queue->styles.push_back(entry);
  } catch (const std::exception& error) {
    // A failed allocation: the string takes the native road.
    VREK_LOG_ERROR_TAG("JS", "Style cache: %s", error.what());
    return none;
  }
  const uint64_t id = queue->styleSerial * STYLE_CAPACITY + (queue->styles.size() - 1);
  return JSValueMakeNumber(ctx, static_cast<double>(id));
}

JSValueRef PathCommandQueue::Flush(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                                   JSValueRef*) {
  util::ScopeProfiler scope("CanvasRenderingContext2D.flushPathCommands");
  if (PageRuntime* page = PageRuntime::of(ctx)) applyPending(page->getRealm());
  // Without the engine's lock where the encoding allows it.
  return utils::JSNumberReader::undefinedValue(ctx);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
