#include "tarvo/js/core/PathCommandQueue.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "tarvo/Log.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/PageRealm.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/utils/JSClosure.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace core {

namespace {

// The body of the function that makes the methods, after the strict-mode
// directive, END (the buffer's length), STYLES (the entries of the style
// table) and TEXT (the longest text of an entry): parameters select, flush,
// buf, handleOf (the page class's reader of a context object's handle, -1
// for any other value) and styleOf (the native reader of a style string:
// its id, or -1 when it is no entry; a true second argument starts the
// table again); it answers the methods as an array in the order of
// METHOD_NAMES, then writeStyle. Each method declares the parameters of the
// native method it replaces, so its length is the same. `target` is the context object whose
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
    "function vrekbeginpath(x, y) {"
    "  if (this !== target && !own(this)) return;"
    "  var p;"
    "  if (arguments.length < 2) {"
    "    p = room(this, 1); if (p !== 0) buf[p] = 1;"
    "    return;"
    "  }"
    "  x = +x; y = +y;"
    "  p = room(this, 3); if (p === 0) return;"
    "  buf[p] = 2; buf[p + 1] = x; buf[p + 2] = y;"
    "}"
    "function vrekmoveto(x, y) {"
    "  if (this !== target && !own(this)) return;"
    "  x = +x; y = +y;"
    "  var p = room(this, 3); if (p === 0) return;"
    "  buf[p] = 3; buf[p + 1] = x; buf[p + 2] = y;"
    "}"
    "function vreklineto(x, y) {"
    "  if (this !== target && !own(this)) return;"
    "  x = +x; y = +y;"
    "  var p = room(this, 3); if (p === 0) return;"
    "  buf[p] = 4; buf[p + 1] = x; buf[p + 2] = y;"
    "}"
    "function vrekbeziercurveto(a, b, c, d, e, f) {"
    "  if (this !== target && !own(this)) return;"
    "  a = +a; b = +b; c = +c; d = +d; e = +e; f = +f;"
    "  var p = room(this, 7); if (p === 0) return;"
    "  buf[p] = 5; buf[p + 1] = a; buf[p + 2] = b; buf[p + 3] = c; buf[p + 4] = d; buf[p + 5] = e;"
    "  buf[p + 6] = f;"
    "}"
    "function vrekquadraticcurveto(a, b, c, d) {"
    "  if (this !== target && !own(this)) return;"
    "  a = +a; b = +b; c = +c; d = +d;"
    "  var p = room(this, 5); if (p === 0) return;"
    "  buf[p] = 6; buf[p + 1] = a; buf[p + 2] = b; buf[p + 3] = c; buf[p + 4] = d;"
    "}"
    "function vrekarc(a, b, c, d, e, f) {"
    "  if (this !== target && !own(this)) return;"
    "  a = +a; b = +b; c = +c; d = +d; e = +e; f = +f;"
    "  var p = room(this, 7); if (p === 0) return;"
    "  buf[p] = 7; buf[p + 1] = a; buf[p + 2] = b; buf[p + 3] = c; buf[p + 4] = d; buf[p + 5] = e;"
    "  buf[p + 6] = f;"
    "}"
    "function vrekarcto(a, b, c, d, e) {"
    "  if (this !== target && !own(this)) return;"
    "  a = +a; b = +b; c = +c; d = +d; e = +e;"
    "  var p = room(this, 6); if (p === 0) return;"
    "  buf[p] = 8; buf[p + 1] = a; buf[p + 2] = b; buf[p + 3] = c; buf[p + 4] = d; buf[p + 5] = e;"
    "}"
    "function vrekrect(a, b, c, d) {"
    "  if (this !== target && !own(this)) return;"
    "  a = +a; b = +b; c = +c; d = +d;"
    "  var p = room(this, 5); if (p === 0) return;"
    "  buf[p] = 9; buf[p + 1] = a; buf[p + 2] = b; buf[p + 3] = c; buf[p + 4] = d;"
    "}"
    "function vrekclosepath() {"
    "  if (this !== target && !own(this)) return;"
    "  var p = room(this, 1); if (p !== 0) buf[p] = 10;"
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
    "}"
    "return [vrekbeginpath, vrekmoveto, vreklineto, vrekbeziercurveto, vrekquadraticcurveto, vrekarc,"
    "        vrekarcto, vrekrect, vrekclosepath, writeStyle];";

// The numbers that follow each code (index: the code).
const size_t OPERANDS[] = {0, 0, 2, 2, 2, 6, 4, 6, 5, 4, 0, 1, 1};
constexpr size_t LAST_COMMAND = sizeof OPERANDS / sizeof OPERANDS[0] - 1;

float narrow(double value) { return static_cast<float>(value); }

// Serials stay below this, so that every style id is an exact double.
constexpr uint64_t LAST_STYLE_SERIAL = (uint64_t(1) << 53) / PathCommandQueue::STYLE_CAPACITY - 1;
static_assert(PathCommandQueue::STYLE_TEXT == CanvasRenderingContext::AssignedText::MAX_TEXT,
              "a style of the table is kept as assigned text");

}  // namespace

const char* const PathCommandQueue::METHOD_NAMES[METHOD_COUNT] = {
    "beginPath", "moveTo", "lineTo", "bezierCurveTo", "quadraticCurveTo", "arc", "arcTo", "rect", "closePath"};

uint64_t PathCommandQueue::lastStyleSerial = 0;

PathCommandQueue::PathCommandQueue() {}

PathCommandQueue::~PathCommandQueue() {
  if (listening) tie.stopListening(this);
}

namespace {

// The queue of the page of ctx when it is installed; null otherwise.
PathCommandQueue* installedQueueOf(JSContextRef ctx) {
  WebKitContext* page = WebKitContext::of(ctx);
  return page != nullptr ? page->getRealm().find<PathCommandQueue>() : nullptr;
}

}  // namespace

PathCommandQueue* PathCommandQueue::forContext(JSContextRef ctx, JSObjectRef handleOf) {
  WebKitContext* context = WebKitContext::of(ctx);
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
  const std::string body = std::string("'use strict'; var END = ") + std::to_string(CAPACITY) +
                           ", STYLES = " + std::to_string(STYLE_CAPACITY) + ", TEXT = " + std::to_string(STYLE_TEXT) +
                           ";" + MAKER_BODY;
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
  // The path commands are the calls the binding's entry points
  // (VREKCanvasMoveTo and the others) make on the context's graphics
  // context, made here directly: nothing below runs script, so the graphics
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
      switch (command) {
        case BEGIN_PATH:
          graphics->beginPath();
          break;
        case BEGIN_PATH_AT:
          graphics->beginPath(narrow(a[0]), narrow(a[1]));
          break;
        case MOVE_TO:
          graphics->moveTo(narrow(a[0]), narrow(a[1]));
          break;
        case LINE_TO:
          graphics->lineTo(narrow(a[0]), narrow(a[1]));
          break;
        case BEZIER_CURVE_TO:
          graphics->bezierCurveTo(narrow(a[0]), narrow(a[1]), narrow(a[2]), narrow(a[3]), narrow(a[4]),
                                  narrow(a[5]));
          break;
        case QUADRATIC_CURVE_TO:
          graphics->quadraticCurveTo(narrow(a[0]), narrow(a[1]), narrow(a[2]), narrow(a[3]));
          break;
        case ARC: {
          // Anticlockwise when the sixth number, as a float, is neither 0
          // nor NaN: a missing sixth argument draws clockwise.
          const float anticlockwise = narrow(a[5]);
          graphics->arc(!(anticlockwise != 0 && !std::isnan(anticlockwise)), narrow(a[0]), narrow(a[1]),
                        narrow(a[2]), narrow(a[3]), narrow(a[4]));
          break;
        }
        case ARC_TO:
          graphics->arcTo(narrow(a[0]), narrow(a[1]), narrow(a[2]), narrow(a[3]), narrow(a[4]));
          break;
        case RECT:
          graphics->rect(narrow(a[0]), narrow(a[1]), narrow(a[2]), narrow(a[3]));
          break;
        case CLOSE_PATH:
          graphics->closePath();
          break;
        default:
          return;
      }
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
  if (WebKitContext* page = WebKitContext::of(ctx)) applyPending(page->getRealm());
  // Without the engine's lock where the encoding allows it.
  return utils::JSNumberReader::undefinedValue(ctx);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
