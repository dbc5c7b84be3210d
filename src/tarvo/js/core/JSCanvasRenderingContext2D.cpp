#include "tarvo/js/core/JSCanvasRenderingContext2D.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <algorithm>
#include <atomic>
#include <exception>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/Font.h"
#include "tarvo/Log.h"
#include "tarvo/PixelConversion.h"
#include "tarvo/graphics/AbstractGraphicsContext.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/js/core/CanvasPathCalls.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSGradient.h"
#include "tarvo/js/core/JSImageData.h"
#include "tarvo/js/core/JSPath.h"
#include "tarvo/js/core/JSPattern.h"
#include "tarvo/js/core/PathCommandQueue.h"
#include "tarvo/js/engine/JSMathCanvasFunctions.h"
#include "tarvo/js/page/CallingPageScope.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/PageWarnings.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSClosure.h"
#include "tarvo/js/utils/JSNumberReader.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/net/LoadLimits.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace core {

using graphics::GraphicsContext;
using graphics::ImageData;
using graphics::SPGraphicsContext;
using graphics::SPImageData;
using utils::JSUtilities;

// ---------------------------------------------------------------------------
// Private data

CanvasRenderingContext::CanvasRenderingContext(const SPGraphicsContext& graphicsContext)
    : graphicsContext(graphicsContext) {}

// The handles of one page's context objects (below).
struct Context2DHandles;

namespace {
void releaseSlot(Context2DHandles* table, uint32_t index, const CanvasRenderingContext* record);
}  // namespace

CanvasRenderingContext::~CanvasRenderingContext() {
  if (!detached) detach();
  releaseSlot(handles, slot, this);
}

void CanvasRenderingContext::forgetPathCommands() {
  if (PageRuntime* page = tie.page()) PathCommandQueue::forget(page->getRealm(), this);
}

void CanvasRenderingContext::contextDestroyed() {
  detached = true;
  graphicsContext.reset();
  forgetPathCommands();
  releaseSlot(handles, slot, this);
}

SPFont CanvasRenderingContext::recentFont(const std::string& text) const {
  for (const RecentFont& recent : recentFonts) {
    if (recent.font && recent.text == text) return recent.font;
  }
  return SPFont();
}

void CanvasRenderingContext::rememberFont(const std::string& text, const SPFont& font) {
  RecentFont& slot = recentFonts[nextRecentFont];
  slot.text = text;
  slot.font = font;
  nextRecentFont = (nextRecentFont + 1) % recentFonts.size();
}

void CanvasRenderingContext::detach() {
  detached = true;
  graphicsContext.reset();
  forgetPathCommands();
  releaseSlot(handles, slot, this);
  tie.stopListening(this);
}

// ---------------------------------------------------------------------------
// Objects of classes that other bindings bring: image sources, image data,
// paths and shapes, gradients and patterns. Each is recognised here and
// nowhere else.

namespace {

JSCanvasRenderingContext2D::ImageSourceResolver imageSourceResolver = nullptr;

// The frame that drawImage and createPattern use for value: what the
// registered resolver (the image and canvas classes) answers for an object;
// null for every other value, which is then not drawn.
const SPTextureFrame* imageSourceOf(JSContextRef ctx, JSValueRef value) {
  if (imageSourceResolver == nullptr) return nullptr;
  const SPTextureFrame* frame = imageSourceResolver(ctx, value);
  return frame != nullptr && *frame ? frame : nullptr;
}

// The path of a Path object and the shape of a Shape object; empty for any
// other value, for which the callers take their path-less form or do
// nothing.
path::SPPath pathOf(JSContextRef ctx, JSValueRef value) { return JSPath::getPath(ctx, value); }
path::SPShape shapeOf(JSContextRef ctx, JSValueRef value) { return JSShape::getShape(ctx, value); }

// Applies a CanvasGradient or CanvasPattern object as the fill or stroke
// style; false for any other value. The graphics context keeps its own
// copy, so later changes of the gradient object do not reach this style.
bool applyGradientOrPattern(JSContextRef ctx, JSValueRef value, GraphicsContext* graphics, bool fill) {
  if (const graphics::Gradient* gradient = JSGradient::getGradient(ctx, value)) {
    if (fill) {
      graphics->setFillGradient(*gradient);
      graphics->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
    } else {
      graphics->setStrokeGradient(*gradient);
      graphics->setStrokeStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
    }
    return true;
  }
  if (const graphics::Pattern* pattern = JSPattern::getPattern(ctx, value)) {
    if (!pattern->getFrame()) return false;
    if (fill) {
      graphics->setFillPattern(*pattern);
      graphics->setFillStyleType(GraphicsContext::FILL_STYLE_PATTERN);
    } else {
      graphics->setStrokePattern(*pattern);
      graphics->setStrokeStyleType(GraphicsContext::FILL_STYLE_PATTERN);
    }
    return true;
  }
  return false;
}

// The supersampling factor a scaled image data was read at: the graphics
// context's, 1 for an unscaled image data or a context without one.
double scaleOf(GraphicsContext* graphics, const ImageData& imageData) {
  if (!imageData.isScaled()) return 1.0;
  const graphics::AbstractGraphicsContext* abstract = dynamic_cast<graphics::AbstractGraphicsContext*>(graphics);
  const double factor = abstract != nullptr ? abstract->getSuperSampling() : 1.0;
  return factor > 0 && std::isfinite(factor) ? factor : 1.0;
}

// ---------------------------------------------------------------------------
// Argument conversion

const double NaN = std::numeric_limits<double>::quiet_NaN();

float number(JSContextRef ctx, const JSValueRef arguments[], size_t index, double defaultValue = 0) {
  return static_cast<float>(JSUtilities::ValueToNumber(ctx, arguments[index], defaultValue));
}

int32_t integer(JSContextRef ctx, const JSValueRef arguments[], size_t index) {
  return utils::toInt32(JSUtilities::ValueToNumber(ctx, arguments[index], 0));
}

bool allFinite(std::initializer_list<float> values) {
  for (float value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// undefined, without the engine's lock where the encoding allows it.
inline JSValueRef undefined(JSContextRef ctx) { return utils::JSNumberReader::undefinedValue(ctx); }

JSValueRef throwString(JSContextRef ctx, JSValueRef* exception, const char* text) {
  if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, text);
  return JSValueMakeUndefined(ctx);
}

// ---------------------------------------------------------------------------
// Name tables. Names are compared exactly, case included, without making a
// native string.

// Longer than any name of the tables below.
constexpr size_t LONGEST_NAME = 31;

struct NamedValue {
  const char* name;
  int32_t value;
};

// In the order in which a lookup tries them.
const NamedValue COMPOSITE_OPERATIONS[] = {
    {"source-in", GraphicsContext::BLEND_SOURCE_IN},
    {"source-out", GraphicsContext::BLEND_SOURCE_OUT},
    {"source-over", GraphicsContext::BLEND_SOURCE_OVER},
    {"source-atop", GraphicsContext::BLEND_SOURCE_ATOP},
    {"destination-in", GraphicsContext::BLEND_DESTINATION_IN},
    {"destination-over", GraphicsContext::BLEND_DESTINATION_OVER},
    {"destination-out", GraphicsContext::BLEND_DESTINATION_OUT},
    {"destination-atop", GraphicsContext::BLEND_DESTINATION_ATOP},
    {"lighter", GraphicsContext::BLEND_LIGHTER},
    {"darker", GraphicsContext::BLEND_DARKER},
    {"xor", GraphicsContext::BLEND_XOR},
    {"copy", GraphicsContext::BLEND_COPY},
};
const NamedValue TEXT_BASELINES[] = {
    {"alphabetic", GraphicsContext::TEXT_BASELINE_ALPHABETIC}, {"top", GraphicsContext::TEXT_BASELINE_TOP},
    {"hanging", GraphicsContext::TEXT_BASELINE_HANGING},       {"middle", GraphicsContext::TEXT_BASELINE_MIDDLE},
    {"ideographic", GraphicsContext::TEXT_BASELINE_IDEOGRAPHIC}, {"bottom", GraphicsContext::TEXT_BASELINE_BOTTOM},
};
const NamedValue TEXT_ALIGNS[] = {
    {"start", GraphicsContext::TEXT_ALIGN_START}, {"end", GraphicsContext::TEXT_ALIGN_END},
    {"left", GraphicsContext::TEXT_ALIGN_LEFT},   {"right", GraphicsContext::TEXT_ALIGN_RIGHT},
    {"center", GraphicsContext::TEXT_ALIGN_CENTER},
};
const NamedValue LINE_CAPS[] = {
    {"butt", GraphicsContext::LINE_CAP_BUTT},
    {"round", GraphicsContext::LINE_CAP_ROUND},
    {"square", GraphicsContext::LINE_CAP_SQUARE},
};
const NamedValue LINE_JOINS[] = {
    {"miter", GraphicsContext::LINE_JOIN_MITER},
    {"round", GraphicsContext::LINE_JOIN_ROUND},
    {"bevel", GraphicsContext::LINE_JOIN_BEVEL},
};

// True with value set when the text of the script value is a name of table.
template <size_t N>
bool lookUp(JSContextRef ctx, JSValueRef scriptValue, const NamedValue (&table)[N], int32_t& value) {
  JSStringRef text = JSValueToStringCopy(ctx, scriptValue, nullptr);
  if (text == nullptr) return false;
  // The text is read once into a buffer on the stack and compared by bytes
  // and length: comparing the engine's string with each name would make an
  // engine string of every name tried, on every set. Names are ASCII and
  // short: a longer text, or one with any other character, names nothing.
  char buffer[LONGEST_NAME * 3 + 1];
  const size_t units = JSStringGetLength(text);
  size_t length = 0;
  if (units <= LONGEST_NAME) length = JSUtilities::StringToAsciiInto(text, buffer, sizeof buffer);
  JSStringRelease(text);
  if (units > LONGEST_NAME || length != units) return false;
  for (const NamedValue& entry : table) {
    if (std::strlen(entry.name) == length && std::memcmp(entry.name, buffer, length) == 0) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

// The name of value in table; fallback (a name of the table) for a value
// without one.
template <size_t N>
const char* nameOf(const NamedValue (&table)[N], int32_t value, const char* fallback) {
  for (const NamedValue& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return fallback;
}

JSValueRef staticString(JSContextRef ctx, const char* text) {
  JSStringRef string = JSStringCreateWithUTF8CString(text);
  JSValueRef value = JSValueMakeString(ctx, string);
  JSStringRelease(string);
  return value;
}

// ---------------------------------------------------------------------------
// Properties

// What the getters of a context without a graphics context answer: the
// values of a fresh one.
const float DEFAULT_LINE_WIDTH = 1.0f;
const float DEFAULT_GLOBAL_ALPHA = 1.0f;

const std::string& defaultFontText() {
  static const std::string text = Font("Sans-Serif", 0, 10.0f).toCSSString();
  return text;
}

std::string fontText(GraphicsContext* graphics) {
  if (graphics == nullptr) return defaultFontText();
  const SPFont font = graphics->getFont();
  return font ? font->toCSSString() : defaultFontText();
}

JSValueRef GetGlobalAlpha(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  GraphicsContext* graphics = context.graphicsContext.get();
  return JSValueMakeNumber(ctx, graphics != nullptr ? graphics->getGlobalAlpha() : DEFAULT_GLOBAL_ALPHA);
}

// Numbers as they are, true 1, anything else 2 (outside [0, 1], so the
// graphics context keeps its alpha).
void SetGlobalAlpha(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value, JSValueRef*) {
  GraphicsContext* graphics = context.graphicsContext.get();
  if (graphics != nullptr) graphics->setGlobalAlpha(static_cast<float>(JSUtilities::ValueToNumber(ctx, value, 2.0)));
}

JSValueRef GetLineWidth(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  GraphicsContext* graphics = context.graphicsContext.get();
  return JSValueMakeNumber(ctx, graphics != nullptr ? graphics->getLineWidth() : DEFAULT_LINE_WIDTH);
}

// A number as it is; any other value, and 0, through the language's full
// conversion (numeric strings count; a throwing valueOf reaches the page).
// The graphics context keeps its width for zero, negative and non-finite
// widths.
void SetLineWidth(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value,
                  JSValueRef* exception) {
  double width = JSUtilities::ValueToNumber(ctx, value, 0);
  if (width == 0) {
    JSValueRef thrown = nullptr;
    width = JSValueToNumber(ctx, value, &thrown);
    if (thrown != nullptr) {
      if (exception != nullptr) *exception = thrown;
      return;
    }
  }
  if (context.graphicsContext) context.graphicsContext->setLineWidth(static_cast<float>(width));
}

// The hidden properties that keep the styles as assigned. Their engine
// names are made once and kept for the life of the process, so a style set
// every frame makes no name.
JSStringRef fillStyleName() {
  static const JSStringRef name = JSStringCreateWithUTF8CString("__fillStyle__");
  return name;
}

JSStringRef strokeStyleName() {
  static const JSStringRef name = JSStringCreateWithUTF8CString("__strokeStyle__");
  return name;
}

// The stored value; undefined when never set, or after a failed read
// (printed).
JSValueRef storedStyle(JSContextRef ctx, JSObjectRef object, JSStringRef name) {
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, object, name, &exception);
  if (exception != nullptr) {
    JSUtilities::PrintException(ctx, exception, "Get style property", std::string(), false);
    return nullptr;
  }
  return value;
}

// The style as assigned: the kept text, else the hidden property.
JSValueRef assignedStyle(JSContextRef ctx, const CanvasRenderingContext::AssignedText& assigned, JSObjectRef object,
                         JSStringRef name) {
  if (!assigned.current) return storedStyle(ctx, object, name);
  JSStringRef text = JSStringCreateWithUTF8CString(assigned.text);
  JSValueRef value = JSValueMakeString(ctx, text);
  JSStringRelease(text);
  return value;
}

// Keeps value in the hidden property as assigned (the getter answers it).
void storeStyle(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value) {
  JSValueRef exception = nullptr;
  JSObjectSetProperty(ctx, object, name, value, kJSPropertyAttributeNone, &exception);
  if (exception != nullptr) JSUtilities::PrintException(ctx, exception, "Set style property", std::string(), false);
}

// A string assigned as a style makes the style a colour, and sets the colour
// when the string is one.
void applyColour(CanvasRenderingContext& context, bool fill, bool parses, const Color4<unsigned char>& color) {
  GraphicsContext* graphics = context.graphicsContext.get();
  if (graphics == nullptr) return;
  if (fill) {
    graphics->setFillStyleType(GraphicsContext::FILL_STYLE_COLOR);
    if (parses) graphics->setFillColor(color);
  } else {
    graphics->setStrokeStyleType(GraphicsContext::FILL_STYLE_COLOR);
    if (parses) graphics->setStrokeColor(color);
  }
}

// Keeps the value as it was assigned (the getter answers it), then applies
// a colour string, a gradient or a pattern; anything else, and a string
// that is no colour, leaves the style as it was (a string still makes the
// style a colour). A short ASCII string is kept as text in the record; any
// other value in the hidden property. A string is read once: its text
// serves both the record and the colour.
void setStyle(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef object, JSValueRef value, bool fill) {
  CanvasRenderingContext::AssignedText& assigned = fill ? context.assignedFill : context.assignedStroke;
  JSStringRef name = fill ? fillStyleName() : strokeStyleName();
  if (!JSValueIsString(ctx, value)) {
    assigned.current = false;
    storeStyle(ctx, object, name, value);
    if (GraphicsContext* graphics = context.graphicsContext.get()) applyGradientOrPattern(ctx, value, graphics, fill);
    return;
  }
  Color4<unsigned char> color;
  // A string converts without running any script: the copy cannot throw.
  JSStringRef string = JSValueToStringCopy(ctx, value, nullptr);
  if (string == nullptr) return;
  const size_t units = JSStringGetLength(string);
  // Three bytes a code unit: a text with any other character than ASCII
  // reads as not ASCII rather than cut short.
  char buffer[CanvasRenderingContext::AssignedText::MAX_TEXT * 3 + 1];
  const size_t length = units <= CanvasRenderingContext::AssignedText::MAX_TEXT
                            ? JSUtilities::StringToAsciiInto(string, buffer, sizeof buffer)
                            : SIZE_MAX;
  JSStringRelease(string);
  // A NUL character would end the text that the getter makes.
  if (length == units && std::memchr(buffer, '\0', length) == nullptr) {
    const std::string_view text(buffer, length);
    const bool parses = JSUtilities::TextToColor(ctx, text, color);
    JSCanvasRenderingContext2D::setStyleText(ctx, context, fill, text, parses, color);
    return;
  }
  assigned.current = false;
  storeStyle(ctx, object, name, value);
  const bool parses = JSUtilities::ValueToColor(ctx, value, color);
  applyColour(context, fill, parses, color);
}

JSValueRef GetFillStyle(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef object) {
  return assignedStyle(ctx, context.assignedFill, object, fillStyleName());
}

void SetFillStyle(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef object, JSValueRef value,
                  JSValueRef*) {
  setStyle(ctx, context, object, value, true);
}

JSValueRef GetStrokeStyle(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef object) {
  return assignedStyle(ctx, context.assignedStroke, object, strokeStyleName());
}

void SetStrokeStyle(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef object, JSValueRef value,
                    JSValueRef*) {
  setStyle(ctx, context, object, value, false);
}

// Modes of the engine that no name reaches read back as "source-in".
JSValueRef GetCompositeOperation(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  GraphicsContext* graphics = context.graphicsContext.get();
  const int32_t mode = graphics != nullptr ? graphics->getGlobalCompositeOperation() : 0;
  return staticString(ctx, nameOf(COMPOSITE_OPERATIONS, mode, "source-in"));
}

void SetCompositeOperation(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value,
                           JSValueRef*) {
  GraphicsContext* graphics = context.graphicsContext.get();
  int32_t mode;
  if (graphics != nullptr && lookUp(ctx, value, COMPOSITE_OPERATIONS, mode)) {
    graphics->setGlobalCompositeOperation(static_cast<GraphicsContext::BlendMode>(mode));
  }
}

JSValueRef GetTextBaseline(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  GraphicsContext* graphics = context.graphicsContext.get();
  return staticString(ctx, nameOf(TEXT_BASELINES, graphics != nullptr ? graphics->getTextBaseline() : 0,
                                  "alphabetic"));
}

void SetTextBaseline(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value, JSValueRef*) {
  GraphicsContext* graphics = context.graphicsContext.get();
  int32_t baseline;
  if (graphics != nullptr && lookUp(ctx, value, TEXT_BASELINES, baseline)) {
    graphics->setTextBaseline(static_cast<GraphicsContext::TextBaseline>(baseline));
  }
}

JSValueRef GetTextAlign(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  GraphicsContext* graphics = context.graphicsContext.get();
  return staticString(ctx, nameOf(TEXT_ALIGNS, graphics != nullptr ? graphics->getTextAlign() : 0, "start"));
}

void SetTextAlign(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value, JSValueRef*) {
  GraphicsContext* graphics = context.graphicsContext.get();
  int32_t align;
  if (graphics != nullptr && lookUp(ctx, value, TEXT_ALIGNS, align)) {
    graphics->setTextAlign(static_cast<GraphicsContext::TextAlign>(align));
  }
}

JSValueRef GetFont(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  return JSUtilities::StringToJSValue(ctx, fontText(context.graphicsContext.get()));
}

// Text that is no font leaves the font as it was.
void SetFont(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value, JSValueRef*) {
  GraphicsContext* graphics = context.graphicsContext.get();
  if (graphics == nullptr) return;
  // Kept between calls: a font text set every frame makes no string. A
  // process-wide scratch of one call on the main thread: what it holds is
  // rewritten by every call, so nothing passes from one page to another.
  static std::string text;
  JSUtilities::ValueToStringInto(ctx, value, text);
  SPFont font = context.recentFont(text);
  if (!font) {
    font = JSUtilities::GetCachedFont(ctx, text);
    if (font) context.rememberFont(text, font);
  }
  if (font) graphics->setFont(font);
}

// Kept and read back, but images are drawn filtered whatever it says: a page
// that turns it off is told so once.
JSValueRef GetImageSmoothingEnabled(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  return JSValueMakeBoolean(ctx, context.imageSmoothingEnabled);
}

void SetImageSmoothingEnabled(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value,
                              JSValueRef*) {
  context.imageSmoothingEnabled = JSValueToBoolean(ctx, value);
  if (!context.imageSmoothingEnabled) PageWarnings::warnOnce(PageRuntime::of(ctx), PageWarnings::IMAGE_SMOOTHING);
}

JSValueRef GetLineCap(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  GraphicsContext* graphics = context.graphicsContext.get();
  return staticString(ctx, nameOf(LINE_CAPS, graphics != nullptr ? graphics->getLineCap() : 0, "butt"));
}

void SetLineCap(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value, JSValueRef*) {
  GraphicsContext* graphics = context.graphicsContext.get();
  int32_t cap;
  if (graphics != nullptr && lookUp(ctx, value, LINE_CAPS, cap)) {
    graphics->setLineCap(static_cast<GraphicsContext::LineCap>(cap));
  }
}

JSValueRef GetLineJoin(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef) {
  GraphicsContext* graphics = context.graphicsContext.get();
  return staticString(ctx, nameOf(LINE_JOINS, graphics != nullptr ? graphics->getLineJoin() : 0, "miter"));
}

void SetLineJoin(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef, JSValueRef value, JSValueRef*) {
  GraphicsContext* graphics = context.graphicsContext.get();
  int32_t join;
  if (graphics != nullptr && lookUp(ctx, value, LINE_JOINS, join)) {
    graphics->setLineJoin(static_cast<GraphicsContext::LineJoin>(join));
  }
}

// ---------------------------------------------------------------------------
// The measureText cache: first in, first out, keyed by the font text and
// the text. Its objects stay protected while cached, so the same object is
// answered for the same key.

struct MeasureTextCache {
  uint32_t capacity = 30;
  std::map<std::string, SPJSProtectedObject> entries;
  std::deque<std::pair<std::string, SPJSProtectedObject>> order;

  void clear() {
    entries.clear();
    order.clear();
  }
  void trim() {
    while (order.size() > capacity) {
      auto found = entries.find(order.front().first);
      if (found != entries.end() && found->second == order.front().second) entries.erase(found);
      order.pop_front();
    }
  }
};

// The cache of the page of ctx: its objects belong to that page's global
// context.
MeasureTextCache& measureTextCache(JSContextRef ctx) { return PageRealm::of(ctx).state<MeasureTextCache>(); }

// ---------------------------------------------------------------------------
// Class functions, each reached through the native call of the page's
// method of its row in the table below (a foreign `this` does nothing, an
// escaping C++ exception becomes the page's). Each acts only for the
// argument counts it expects; numbers are read loosely (numbers as they
// are, true 1, anything else the default). The methods of the 22 names that
// the Math fast path serves run its bodies instead and have none here.

JSValueRef Dispose(JSContextRef ctx, CanvasRenderingContext*, JSObjectRef thisObject, size_t, const JSValueRef[],
                   JSValueRef*) {
  JSCanvasRenderingContext2D::dispose(ctx, thisObject);
  return undefined(ctx);
}

JSValueRef ClearRect(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                     const JSValueRef argv[], JSValueRef*) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc != 4) return undefined(ctx);
  const float x = number(ctx, argv, 0), y = number(ctx, argv, 1), w = number(ctx, argv, 2), h = number(ctx, argv, 3);
  if (allFinite({x, y, w, h})) graphics->clearRect(x, y, w, h);
  return undefined(ctx);
}

JSValueRef MeasureText(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                       const JSValueRef argv[], JSValueRef*) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc < 1) return undefined(ctx);
  const std::string font = fontText(graphics);
  const std::string text = JSUtilities::ValueToString(ctx, argv[0]);
  const std::string key = font + text;
  MeasureTextCache& cache = measureTextCache(ctx);
  auto found = cache.entries.find(key);
  if (found != cache.entries.end() && found->second->getObject() != nullptr) return found->second->getObject();

  SPFont measured = JSUtilities::GetCachedFont(ctx, font);
  if (!measured) measured = graphics->getFont();
  // Measured in the fonts of the page that calls.
  const CallingPageScope callingPage(ctx);
  Dimension2D size;
  try {
    if (measured) size = measured->measureText(text);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "measureText: %s", e.what());
    return undefined(ctx);
  }
  JSObjectRef result = JSObjectMake(ctx, nullptr, nullptr);
  JSStringRef name = JSStringCreateWithUTF8CString("width");
  JSObjectSetProperty(ctx, result, name, JSValueMakeNumber(ctx, size.width), kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
  name = JSStringCreateWithUTF8CString("height");
  JSObjectSetProperty(ctx, result, name, JSValueMakeNumber(ctx, size.height), kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);

  SPJSProtectedObject entry = std::make_shared<JSProtectedObject>(ctx, result);
  cache.order.emplace_back(key, entry);
  cache.entries[key] = entry;
  cache.trim();
  return result;
}

JSValueRef EndPath(JSContextRef ctx, CanvasRenderingContext*, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return undefined(ctx);
}

// The maximum width, a fourth argument, is not honoured. Text at a
// coordinate that is not finite is not drawn.
JSValueRef textCall(JSContextRef ctx, CanvasRenderingContext* context, size_t argc, const JSValueRef argv[],
                    bool fill) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc < 3) return undefined(ctx);
  // Kept between calls, so that drawing text makes no string of its own.
  // The graphics context does not call back into scripts while drawing, so
  // no nested call reuses it. Process-wide: every call rewrites it, so it
  // carries nothing between pages.
  static std::string text;
  JSUtilities::ValueToStringInto(ctx, argv[0], text);
  const float x = number(ctx, argv, 1), y = number(ctx, argv, 2);
  if (!allFinite({x, y})) return undefined(ctx);
  // Drawn in the fonts of the page that calls.
  const CallingPageScope callingPage(ctx);
  if (fill) {
    graphics->fillText(text, x, y);
  } else {
    graphics->strokeText(text, x, y);
  }
  return undefined(ctx);
}

JSValueRef FillText(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                    const JSValueRef argv[], JSValueRef*) {
  return textCall(ctx, context, argc, argv, true);
}

JSValueRef StrokeText(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                      const JSValueRef argv[], JSValueRef*) {
  return textCall(ctx, context, argc, argv, false);
}

// Hands the graphics context the bytes of a new Uint8ClampedArray, so the
// pixels are written straight into the script's array.
class TypedArrayAllocator : public GraphicsContext::ImageDataAllocator {
 public:
  explicit TypedArrayAllocator(JSContextRef ctx) : ctx(ctx) {}

  uint8_t* allocate(size_t byteCount) override {
    uint8_t* bytes = nullptr;
    array = JSImageData::makePixelArray(ctx, byteCount, &bytes, &storage, &exception);
    return array != nullptr ? bytes : nullptr;
  }

  JSContextRef ctx;
  JSObjectRef array = nullptr;
  std::shared_ptr<void> storage;
  JSValueRef exception = nullptr;
};

// Sizes are checked in 64 bits: a width or height of 0 or less, or more
// pixels than any surface holds, is an "IndexSizeError". A rectangle that
// starts left of or above the canvas reads its visible part into place;
// pixels off the canvas are transparent black. The result holds straight
// colour.
JSValueRef GetImageData(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                        const JSValueRef argv[], JSValueRef* exception) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc < 4) return JSValueMakeUndefined(ctx);
  const int64_t x = integer(ctx, argv, 0), y = integer(ctx, argv, 1);
  const int64_t w = integer(ctx, argv, 2), h = integer(ctx, argv, 3);
  if (w <= 0 || h <= 0 ||
      !ImageData::isAcceptableSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
    return throwString(ctx, exception, "IndexSizeError");
  }
  TypedArrayAllocator allocator(ctx);
  try {
    SPImageData result;
    if (x >= 0 && y >= 0) {
      result = graphics->getImageData(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
                                      static_cast<uint32_t>(h), true, &allocator);
      if (allocator.array == nullptr) {
        if (allocator.exception != nullptr && exception != nullptr) *exception = allocator.exception;
        return JSValueMakeUndefined(ctx);
      }
    } else {
      // The visible part, read on its own and copied to its place.
      const int64_t left = x < 0 ? -x : 0, top = y < 0 ? -y : 0;
      const int64_t visibleWidth = w - left, visibleHeight = h - top;
      uint32_t resultWidth = static_cast<uint32_t>(w), resultHeight = static_cast<uint32_t>(h);
      SPImageData part;
      if (visibleWidth > 0 && visibleHeight > 0) {
        part = graphics->getImageData(static_cast<uint32_t>(x + left), static_cast<uint32_t>(y + top),
                                      static_cast<uint32_t>(visibleWidth), static_cast<uint32_t>(visibleHeight),
                                      true, nullptr);
        // A supersampled read scales every side alike.
        const double factor = static_cast<double>(part->getWidth()) / static_cast<double>(visibleWidth);
        resultWidth = static_cast<uint32_t>(std::llround(w * factor));
        resultHeight = static_cast<uint32_t>(std::llround(h * factor));
      }
      uint8_t* bytes = allocator.allocate(ImageData::byteCount(resultWidth, resultHeight));
      if (bytes == nullptr) {
        if (allocator.exception != nullptr && exception != nullptr) *exception = allocator.exception;
        return JSValueMakeUndefined(ctx);
      }
      if (part && part->getData() != nullptr) {
        const uint32_t offsetX = resultWidth - part->getWidth(), offsetY = resultHeight - part->getHeight();
        const size_t rowBytes = static_cast<size_t>(part->getWidth()) * 4u;
        for (uint32_t row = 0; row < part->getHeight(); ++row) {
          std::memcpy(bytes + ((static_cast<size_t>(row) + offsetY) * resultWidth + offsetX) * 4u,
                      part->getData() + row * rowBytes, rowBytes);
        }
      }
      result = std::make_shared<ImageData>(resultWidth, resultHeight, bytes, false);
      result->setScaled(part && part->isScaled());
    }
    // Image data holds straight colour, the canvas premultiplied colour; a
    // transparent pixel reads as transparent black. Encoding the canvas
    // converts by the same rule.
    unpremultiplyRGBA(result->getData(), result->getData(),
                      static_cast<size_t>(result->getWidth()) * result->getHeight());
    return JSImageData::JSClass()->makeObject(ctx, result, allocator.array, allocator.storage);
  } catch (const std::exception& e) {
    // What the graphics context refuses after its own scaling.
    VREK_LOG_ERROR_TAG("JS", "getImageData: %s", e.what());
    return throwString(ctx, exception, "IndexSizeError");
  }
}

// The premultiplied pixels putImageData hands the graphics context; reused,
// so a put every frame does not allocate once it has grown. A process-wide
// scratch: every put overwrites what it reads, so no page sees another's
// pixels.
std::vector<uint8_t>& putScratch() {
  static std::vector<uint8_t> scratch;
  return scratch;
}

// The pixels of the image data within the dirty rectangle (the whole image
// data without one) replace the canvas pixels, the image data's corner at
// (dx, dy); the parts that fall outside the canvas are dropped. A dirty
// rectangle with a negative size is taken from its other corner and is cut
// to the image data. Image data read from a supersampled canvas lands at
// (dx, dy) in canvas units, its pixels at the supersampled resolution.
JSValueRef PutImageData(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                        const JSValueRef argv[], JSValueRef*) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc < 3) return JSValueMakeUndefined(ctx);
  const SPImageData imageData = JSImageData::getImageData(ctx, argv[0]);
  if (!imageData || imageData->getData() == nullptr) return JSValueMakeUndefined(ctx);
  const int64_t width = imageData->getWidth(), height = imageData->getHeight();
  const int64_t dx = integer(ctx, argv, 1), dy = integer(ctx, argv, 2);
  int64_t dirtyX = 0, dirtyY = 0, dirtyWidth = width, dirtyHeight = height;
  if (argc >= 7) {
    dirtyX = integer(ctx, argv, 3);
    dirtyY = integer(ctx, argv, 4);
    dirtyWidth = integer(ctx, argv, 5);
    dirtyHeight = integer(ctx, argv, 6);
    if (dirtyWidth < 0) {
      dirtyX += dirtyWidth;
      dirtyWidth = -dirtyWidth;
    }
    if (dirtyHeight < 0) {
      dirtyY += dirtyHeight;
      dirtyHeight = -dirtyHeight;
    }
    if (dirtyX < 0) {
      dirtyWidth += dirtyX;
      dirtyX = 0;
    }
    if (dirtyY < 0) {
      dirtyHeight += dirtyY;
      dirtyY = 0;
    }
    dirtyWidth = std::min(dirtyWidth, width - dirtyX);
    dirtyHeight = std::min(dirtyHeight, height - dirtyY);
  }
  // The target pixel of the image data's corner.
  const double scale = scaleOf(graphics, *imageData);
  int64_t left = static_cast<int64_t>(std::floor(static_cast<double>(dx) * scale)) + dirtyX;
  int64_t top = static_cast<int64_t>(std::floor(static_cast<double>(dy) * scale)) + dirtyY;
  if (left < 0) {
    dirtyX -= left;
    dirtyWidth += left;
    left = 0;
  }
  if (top < 0) {
    dirtyY -= top;
    dirtyHeight += top;
    top = 0;
  }
  if (dirtyWidth <= 0 || dirtyHeight <= 0 || left > std::numeric_limits<uint32_t>::max() ||
      top > std::numeric_limits<uint32_t>::max()) {
    return JSValueMakeUndefined(ctx);
  }
  try {
    std::vector<uint8_t>& scratch = putScratch();
    const size_t rowPixels = static_cast<size_t>(dirtyWidth);
    scratch.resize(rowPixels * static_cast<size_t>(dirtyHeight) * 4u);
    for (int64_t row = 0; row < dirtyHeight; ++row) {
      const uint8_t* source = imageData->getData() + ((dirtyY + row) * width + dirtyX) * 4;
      // Multiplied by alpha, so a page that edits the colour of translucent
      // pixels never writes colour greater than alpha.
      premultiplyRGBA(source, scratch.data() + static_cast<size_t>(row) * rowPixels * 4u, rowPixels);
    }
    // In target pixels already: not scaled again.
    graphics->putImageData(static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                           std::make_shared<ImageData>(static_cast<uint32_t>(dirtyWidth),
                                                       static_cast<uint32_t>(dirtyHeight), scratch.data(), false));
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "putImageData: %s", e.what());
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef CreateImageData(JSContextRef ctx, CanvasRenderingContext*, JSObjectRef, size_t argc,
                           const JSValueRef argv[], JSValueRef* exception) {
  if (argc < 2) return throwString(ctx, exception, "Not enought parameters");
  const int64_t w = integer(ctx, argv, 0), h = integer(ctx, argv, 1);
  if (w <= 0 || h <= 0 || !ImageData::isAcceptableSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
    return throwString(ctx, exception, "IndexSizeError");
  }
  uint8_t* bytes = nullptr;
  std::shared_ptr<void> storage;
  JSValueRef thrown = nullptr;
  JSObjectRef array = JSImageData::makePixelArray(
      ctx, ImageData::byteCount(static_cast<uint32_t>(w), static_cast<uint32_t>(h)), &bytes, &storage, &thrown);
  if (array == nullptr) {
    if (thrown != nullptr && exception != nullptr) *exception = thrown;
    return JSValueMakeUndefined(ctx);
  }
  return JSImageData::JSClass()->makeObject(
      ctx, std::make_shared<ImageData>(static_cast<uint32_t>(w), static_cast<uint32_t>(h), bytes, false), array,
      storage);
}

// A frame of one transparent texel; null when it cannot be made.
SPTextureFrame transparentTexel() {
  const uint8_t texel[4] = {0, 0, 0, 0};
  const SPTexture2D texture = std::make_shared<Texture2D>();
  const bool made = texture->initWithData(texel, Texture2D::RGBA8888, 1, 1, Dimension2D(1, 1));
  // The upload bound the new texture behind the batch renderer's back.
  GraphicsContext::notifyTextureDirty();
  return made ? std::make_shared<TextureFrame>(texture, Rect(0, 0, 1, 1)) : SPTextureFrame();
}

// Null for a source that is no usable image. The pattern draws a frame of
// its own over the image's texture, and keeps the image object reachable
// through "__img".
JSValueRef CreatePattern(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                         const JSValueRef argv[], JSValueRef*) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc < 2) return JSValueMakeNull(ctx);
  const SPTextureFrame* frame = imageSourceOf(ctx, argv[0]);
  if (frame == nullptr) return JSValueMakeNull(ctx);
  JSCanvas* canvasClass = JSCanvas::existingInstance();
  const bool canvas = canvasClass != nullptr && JSValueIsObjectOfClass(ctx, argv[0], canvasClass->getClass());
  // An image that has not loaded (or failed to) has no pixels to repeat:
  // there is no pattern, as for a source that is no image. A canvas that has
  // no context yet is transparent: its pattern repeats one transparent
  // texel, which draws the same whatever the tile's size.
  const SPTexture2D& texture = (*frame)->getTexture();
  const bool noTexels =
      !texture || texture->getName() == 0 || texture->getPixelsWide() == 0 || texture->getPixelsHigh() == 0;
  if (noTexels && !(canvas && (*frame)->getRect().width > 0 && (*frame)->getRect().height > 0)) {
    return JSValueMakeNull(ctx);
  }
  const GraphicsContext::PatternRepeat repeat = JSPattern::repeatOf(JSUtilities::ValueToString(ctx, argv[1]));
  // A canvas goes on being drawn into: the pattern repeats it as it is now.
  SPTextureFrame patternFrame = noTexels ? transparentTexel()
                                : canvas ? graphics->copyFrame(*frame)
                                         : std::make_shared<TextureFrame>(**frame);
  if (!patternFrame) return JSValueMakeNull(ctx);
  const graphics::Pattern pattern(patternFrame, repeat);
  JSObjectRef object = JSPattern::JSClass()->makeObject(ctx, pattern);
  JSStringRef name = JSStringCreateWithUTF8CString("__img");
  JSObjectSetProperty(ctx, object, name, argv[0], kJSPropertyAttributeDontEnum, nullptr);
  JSStringRelease(name);
  return object;
}

// Null with fewer than 4 arguments.
JSValueRef CreateLinearGradient(JSContextRef ctx, CanvasRenderingContext*, JSObjectRef, size_t argc,
                                const JSValueRef argv[], JSValueRef*) {
  if (argc < 4) return JSValueMakeNull(ctx);
  const graphics::Gradient gradient(Point2D(number(ctx, argv, 0), number(ctx, argv, 1)),
                                    Point2D(number(ctx, argv, 2), number(ctx, argv, 3)));
  return JSGradient::JSClass()->makeObject(ctx, gradient);
}

// Null with fewer than 6 arguments; the radii are kept as given.
JSValueRef CreateRadialGradient(JSContextRef ctx, CanvasRenderingContext*, JSObjectRef, size_t argc,
                                const JSValueRef argv[], JSValueRef*) {
  if (argc < 6) return JSValueMakeNull(ctx);
  const graphics::Gradient gradient(Point2D(number(ctx, argv, 0), number(ctx, argv, 1)),
                                    Point2D(number(ctx, argv, 3), number(ctx, argv, 4)), number(ctx, argv, 2),
                                    number(ctx, argv, 5));
  return JSGradient::JSClass()->makeObject(ctx, gradient);
}

JSValueRef FillPath(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                    const JSValueRef argv[], JSValueRef*) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc != 1) return undefined(ctx);
  if (const path::SPPath path = pathOf(ctx, argv[0])) graphics->fillPath(path);
  return undefined(ctx);
}

JSValueRef StrokePath(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                      const JSValueRef argv[], JSValueRef*) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc != 1) return undefined(ctx);
  if (const path::SPPath path = pathOf(ctx, argv[0])) graphics->strokePath(path);
  return undefined(ctx);
}

JSValueRef FillShape(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                     const JSValueRef argv[], JSValueRef*) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc != 1) return undefined(ctx);
  if (const path::SPShape shape = shapeOf(ctx, argv[0])) graphics->fillShape(shape);
  return undefined(ctx);
}

// Clears to the last fill colour, even while the fill style is a gradient
// or a pattern.
Color4<float> fillColorOf(GraphicsContext* graphics) {
  const Color4<uint8_t> color = graphics->getFillColor();
  return Color4<float>(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

JSValueRef Clear(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t, const JSValueRef[],
                 JSValueRef*) {
  if (GraphicsContext* graphics = context->graphicsContext.get()) graphics->clear(fillColorOf(graphics));
  return undefined(ctx);
}

JSValueRef ClearWithinScissor(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t,
                              const JSValueRef[], JSValueRef*) {
  if (GraphicsContext* graphics = context->graphicsContext.get()) graphics->clearWithinScissor(fillColorOf(graphics));
  return undefined(ctx);
}

// The z that starts a new segment of addLines.
const float SEGMENT_START = 2415155216384.0f;

// Reads an array-like of numbers as (x, y) pairs; an unpaired last number
// is dropped. null and undefined raise the language's TypeError.
JSValueRef linesCall(JSContextRef ctx, CanvasRenderingContext* context, size_t argc, const JSValueRef argv[],
                     JSValueRef* exception, bool segments) {
  GraphicsContext* graphics = context->graphicsContext.get();
  if (graphics == nullptr || argc < 1) return undefined(ctx);
  JSObjectRef list = JSValueToObject(ctx, argv[0], exception);
  if (list == nullptr) return undefined(ctx);
  const int32_t length = JSUtilities::GetPropertyAsInt32(ctx, list, "length", 0);
  if (length < 2) return undefined(ctx);
  // A sparse array may claim billions of numbers it does not hold.
  if (static_cast<uint64_t>(length / 2) * sizeof(Point3D) > net::LoadLimits::maxArrayCopyBytes()) {
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, "RangeError: the list is too long");
    return undefined(ctx);
  }
  std::vector<Point3D> points;
  points.reserve(std::min<size_t>(static_cast<size_t>(length / 2), 65536));
  for (int32_t i = 0; i + 1 < length; i += 2) {
    const float x = static_cast<float>(
        JSUtilities::ValueToNumber(ctx, JSObjectGetPropertyAtIndex(ctx, list, static_cast<unsigned>(i), nullptr), 0));
    const float y = static_cast<float>(JSUtilities::ValueToNumber(
        ctx, JSObjectGetPropertyAtIndex(ctx, list, static_cast<unsigned>(i + 1), nullptr), 0));
    const bool first = segments && (points.size() % 2 == 0);
    points.emplace_back(x, y, first ? SEGMENT_START : 0.0f);
  }
  if (segments) {
    graphics->addLines(points);
  } else {
    graphics->addLineStrip(points);
  }
  return undefined(ctx);
}

JSValueRef AddLines(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                    const JSValueRef argv[], JSValueRef* exception) {
  return linesCall(ctx, context, argc, argv, exception, true);
}

JSValueRef AddLineStrip(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef, size_t argc,
                        const JSValueRef argv[], JSValueRef* exception) {
  return linesCall(ctx, context, argc, argv, exception, false);
}

// The properties in the prototype's order: the page's name and the native
// getter and setter (Get<Name>, Set<Name>).
#define VREK_CONTEXT2D_VALUES(X)                                                                                       \
  X(globalAlpha, GlobalAlpha)                                                                                          \
  X(lineWidth, LineWidth)                                                                                              \
  X(strokeStyle, StrokeStyle)                                                                                          \
  X(fillStyle, FillStyle)                                                                                              \
  X(globalCompositeOperation, CompositeOperation)                                                                      \
  X(textBaseline, TextBaseline)                                                                                        \
  X(textAlign, TextAlign)                                                                                              \
  X(font, Font)                                                                                                        \
  X(lineCap, LineCap)                                                                                                  \
  X(lineJoin, LineJoin)                                                                                                \
  X(imageSmoothingEnabled, ImageSmoothingEnabled)

// The methods in the prototype's order: the page's name, the class
// function, the fewest arguments it acts for (fewer do nothing), and what
// it answers when it does nothing (a foreign `this` included). The 22
// methods of the Math fast path have no class function: they run its
// bodies (their argument rules, no minimum).
#define VREK_CONTEXT2D_FUNCTIONS(X)                                                                                    \
  X(drawImage, nullptr, 0, undefined)                                                                                  \
  X(save, nullptr, 0, undefined)                                                                                       \
  X(restore, nullptr, 0, undefined)                                                                                    \
  X(dispose, Dispose, 0, undefined)                                                                                    \
  X(translate, nullptr, 0, undefined)                                                                                  \
  X(rotate, nullptr, 0, undefined)                                                                                     \
  X(scale, nullptr, 0, undefined)                                                                                      \
  X(setTransform, nullptr, 0, undefined)                                                                               \
  X(transform, nullptr, 0, undefined)                                                                                  \
  X(clearRect, ClearRect, 4, undefined)                                                                                \
  X(fillRect, nullptr, 0, undefined)                                                                                   \
  X(strokeRect, nullptr, 0, undefined)                                                                                 \
  X(measureText, MeasureText, 1, undefined)                                                                            \
  X(beginPath, nullptr, 0, undefined)                                                                                  \
  X(endPath, EndPath, 0, undefined)                                                                                    \
  X(stroke, nullptr, 0, undefined)                                                                                     \
  X(lineTo, nullptr, 0, undefined)                                                                                     \
  X(moveTo, nullptr, 0, undefined)                                                                                     \
  X(arc, nullptr, 0, undefined)                                                                                        \
  X(arcTo, nullptr, 0, undefined)                                                                                      \
  X(fill, nullptr, 0, undefined)                                                                                       \
  X(bezierCurveTo, nullptr, 0, undefined)                                                                              \
  X(quadraticCurveTo, nullptr, 0, undefined)                                                                           \
  X(closePath, nullptr, 0, undefined)                                                                                  \
  X(fillText, FillText, 3, undefined)                                                                                  \
  X(strokeText, StrokeText, 3, undefined)                                                                              \
  X(getImageData, GetImageData, 4, undefined)                                                                          \
  X(putImageData, PutImageData, 3, undefined)                                                                          \
  X(createImageData, CreateImageData, 0, undefined)                                                                    \
  X(clip, nullptr, 0, undefined)                                                                                       \
  X(rect, nullptr, 0, undefined)                                                                                       \
  X(createPattern, CreatePattern, 2, JSValueMakeNull)                                                                  \
  X(createRadialGradient, CreateRadialGradient, 6, JSValueMakeNull)                                                    \
  X(createLinearGradient, CreateLinearGradient, 4, JSValueMakeNull)                                                    \
  X(fillPath, FillPath, 1, undefined)                                                                                  \
  X(strokePath, StrokePath, 1, undefined)                                                                              \
  X(fillShape, FillShape, 1, undefined)                                                                                \
  X(clear, Clear, 0, undefined)                                                                                        \
  X(clearWithinScissor, ClearWithinScissor, 0, undefined)                                                              \
  X(addLines, AddLines, 1, undefined)                                                                                  \
  X(addLineStrip, AddLineStrip, 1, undefined)

typedef JSValueRef (*ClassBody)(JSContextRef ctx, CanvasRenderingContext* context, JSObjectRef object, size_t argc,
                                const JSValueRef argv[], JSValueRef* exception);
typedef JSValueRef (*FastBody)(JSContextRef ctx, CanvasRenderingContext* context, size_t argc,
                               const JSValueRef argv[], JSValueRef* exception);
typedef JSValueRef (*Nothing)(JSContextRef ctx);

// One method of the prototype as the native side runs it.
struct MethodRow {
  const char* name;
  // The profiler's scope and the prefix of an exception's text.
  const char* profile;
  size_t minimum;
  Nothing nothing;
  ClassBody classBody;
  // Set for the methods of the Math fast path, which then run it.
  FastBody fastBody;
  // The method's length; with numbers >= 0 the script passes exactly that
  // many arguments (see VREKCanvasFastMethod).
  int length;
  int numbers;
};

#define VREK_CONTEXT2D_ROW(name, Function, minimum, nothing) \
  {#name, "CanvasRenderingContext2D." #name, minimum, nothing, Function, nullptr, 0, -1},
const MethodRow CLASS_ROWS[] = {VREK_CONTEXT2D_FUNCTIONS(VREK_CONTEXT2D_ROW)};
#undef VREK_CONTEXT2D_ROW
constexpr size_t METHOD_COUNT = sizeof CLASS_ROWS / sizeof CLASS_ROWS[0];

// The rows with the fast path's bodies in place, made on first use.
const std::vector<MethodRow>& methodRows() {
  static const std::vector<MethodRow> rows = [] {
    std::vector<MethodRow> made(CLASS_ROWS, CLASS_ROWS + METHOD_COUNT);
    size_t count = 0;
    const VREKCanvasFastMethod* fast = VREKCanvasFastMethods(&count);
    for (MethodRow& row : made) {
      for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(fast[i].name, row.name) != 0) continue;
        row.fastBody = fast[i].body;
        row.minimum = 0;
        row.length = fast[i].length;
        row.numbers = fast[i].numbers;
      }
    }
    return made;
  }();
  return rows;
}

struct AccessorRow {
  const char* name;
  const char* profile;
  JSValueRef (*get)(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef object);
  void (*set)(JSContextRef ctx, CanvasRenderingContext& context, JSObjectRef object, JSValueRef value,
              JSValueRef* exception);
};

#define VREK_CONTEXT2D_VALUE_ROW(name, Name) {#name, "CanvasRenderingContext2D." #name, Get##Name, Set##Name},
const AccessorRow ACCESSOR_ROWS[] = {VREK_CONTEXT2D_VALUES(VREK_CONTEXT2D_VALUE_ROW)};
#undef VREK_CONTEXT2D_VALUE_ROW
constexpr size_t ACCESSOR_COUNT = sizeof ACCESSOR_ROWS / sizeof ACCESSOR_ROWS[0];

}  // namespace

// ---------------------------------------------------------------------------
// The handles of the page objects.
//
// A page's context object is known to the page's class by a number that
// names its record in the page's table (one a global context, in its
// realm): the slot's index and the slot's generation. The number is read
// from the engine's value form without its lock and checked before use: an
// integer in range, a slot of the calling page's table holding a record of
// that generation. A slot is emptied, and its generation moves on, when its
// context ends or its record is deleted, so an old number finds nothing.

constexpr uint64_t INDEX_BITS = 20;
constexpr uint64_t INDEX_SPAN = uint64_t(1) << INDEX_BITS;
// Generations stay below this, so that every handle is an exact double.
constexpr uint64_t LAST_GENERATION = (uint64_t(1) << (53 - INDEX_BITS)) - 1;

struct HandleSlot {
  CanvasRenderingContext* record = nullptr;
  uint64_t generation = 0;
};

// Main thread only. Records that outlive it (held by the collector) let go
// of it when it goes.
struct Context2DHandles {
  std::vector<HandleSlot> slots;
  std::vector<uint32_t> free;
  ~Context2DHandles() {
    for (HandleSlot& slot : slots) {
      if (slot.record != nullptr && slot.record->handles == this) slot.record->handles = nullptr;
    }
  }
};

namespace {

// A slot for record in table; its handle in handle. Throws when the slots
// are spent.
uint32_t takeSlot(Context2DHandles& table, CanvasRenderingContext* record, double& handle) {
  uint32_t index;
  if (!table.free.empty()) {
    index = table.free.back();
    table.free.pop_back();
  } else {
    if (table.slots.size() >= INDEX_SPAN) throw utils::BindingError("too many 2D contexts");
    table.slots.emplace_back();
    index = static_cast<uint32_t>(table.slots.size() - 1);
  }
  HandleSlot& slot = table.slots[index];
  ++slot.generation;
  slot.record = record;
  handle = static_cast<double>(slot.generation * INDEX_SPAN + index);
  return index;
}

void releaseSlot(Context2DHandles* handles, uint32_t index, const CanvasRenderingContext* record) {
  if (handles == nullptr) return;
  Context2DHandles& table = *handles;
  if (index >= table.slots.size() || table.slots[index].record != record) return;
  HandleSlot& slot = table.slots[index];
  slot.record = nullptr;
  // A slot whose generations are spent is never given again.
  if (slot.generation < LAST_GENERATION) table.free.push_back(index);
}

// A number the page's script handed over (an index or a handle): read in
// place when the value form allows it, otherwise only when it is a number.
bool numberOf(JSContextRef ctx, JSValueRef value, double& number) {
  if (value == nullptr) return false;
  if (utils::JSNumberReader::tryDecode(value, number)) return true;
  if (utils::JSNumberReader::isEnabled() || !JSValueIsNumber(ctx, value)) return false;
  number = JSValueToNumber(ctx, value, nullptr);
  return true;
}

// An index below count, or false.
bool indexOf(JSContextRef ctx, JSValueRef value, size_t count, size_t& index) {
  double number;
  if (!numberOf(ctx, value, number) || !(number >= 0) || number >= static_cast<double>(count) ||
      number != std::floor(number)) {
    return false;
  }
  index = static_cast<size_t>(number);
  return true;
}

// The record a handle names in the page's table; null for any other value.
CanvasRenderingContext* recordOfHandle(const PageRealm& page, JSContextRef ctx, JSValueRef value) {
  double number;
  if (!numberOf(ctx, value, number) || !(number >= 0) || number >= 9007199254740992.0 ||
      number != std::floor(number)) {
    return nullptr;
  }
  const uint64_t bits = static_cast<uint64_t>(number);
  const uint64_t index = bits & (INDEX_SPAN - 1);
  const Context2DHandles* table = page.find<Context2DHandles>();
  if (table == nullptr || index >= table->slots.size()) return nullptr;
  const HandleSlot& slot = table->slots[index];
  if (slot.record == nullptr || slot.generation != bits >> INDEX_BITS) return nullptr;
  return slot.record;
}

// ---------------------------------------------------------------------------
// The page's side: a class of the page's own, made by a strict-mode script
// in a closure the page cannot reach, before any script of the page runs.
// Its objects are plain script objects (the engine caches lookups on them
// and on their prototype), with no own members. The closure keeps, in two
// weak maps of its own, each object's handle and the native object whose
// private data is its record (which keeps the record while the page object
// lives). (Private fields would serve as well, but this engine version
// leaks a little native memory for each private field a page defines.)
// Every method and accessor looks `this` up in the map (a foreign `this`
// does nothing, its arguments left alone) and hands the handle and the
// arguments to one of three native functions, kept in the closure:
// call(method, handle, arguments...), get(property, handle) and
// set(property, handle, value). Nothing they do reads a global, a
// prototype or a property of the page: the intrinsics they use are taken
// when the closure is made (the maps' get and set as their own
// properties), and arguments are passed as plain parameters (no spreading,
// no apply).

// The lookup of `this` and what a method answers without it.
std::string lookUpThis(const std::string& nothing) {
  return "var h = handles.get(this); if (h === undefined) return" + (nothing.empty() ? "" : " " + nothing) + "; ";
}

std::string methodSource(size_t id, const MethodRow& row) {
  std::string params;
  for (int i = 0; i < row.length; ++i) params += (i ? ",p" : "p") + std::to_string(i);
  const std::string nothing = row.nothing == JSValueMakeNull ? "null" : "undefined";
  const std::string head = std::string(row.name) + "(" + params + ") { " + lookUpThis(nothing);
  const std::string callHead = "return call(" + std::to_string(id) + ", h";
  if (row.numbers >= 0) {
    // Exactly that many numbers, a missing one undefined (read as NaN).
    std::string source = head + callHead;
    for (int i = 0; i < row.numbers; ++i) source += ", p" + std::to_string(i);
    return source + "); }";
  }
  // The argument count matters: passed as it is, up to 9 arguments (no
  // method reads more); more arrive as 10.
  constexpr int MOST = 9;
  std::string source = head + "switch (arguments.length) { ";
  for (int n = 0; n <= MOST; ++n) {
    source += "case " + std::to_string(n) + ": " + callHead;
    for (int i = 0; i < n; ++i) source += ", arguments[" + std::to_string(i) + "]";
    source += "); ";
  }
  source += "default: " + callHead;
  for (int i = 0; i < MOST; ++i) source += ", arguments[" + std::to_string(i) + "]";
  return source + ", undefined); } }";
}

std::string classSource() {
  std::string source =
      "'use strict';"
      "var defineProperty = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;"
      "var toStringTag = Symbol.toStringTag, WeakMapOf = WeakMap;"
      "var weakGet = WeakMap.prototype.get, weakSet = WeakMap.prototype.set;"
      "function privateMap() {"
      "  var map = new WeakMapOf();"
      "  defineProperty(map, 'get', { __proto__: null, value: weakGet });"
      "  defineProperty(map, 'set', { __proto__: null, value: weakSet });"
      "  return map;"
      "}"
      "var handles = privateMap(), peers = privateMap();"
      "function handleOf(o) { var h = handles.get(o); return h === undefined ? -1 : h; }"
      // The path command queue's writer of style strings, once the queue
      // is made.
      "var writeStyle = null;"
      "function useStyles(writer) { writeStyle = writer; }"
      "class CanvasRenderingContext2D {"
      "  constructor() { throw 'Illegal constructor'; }";
  const std::vector<MethodRow>& rows = methodRows();
  for (size_t i = 0; i < rows.size(); ++i) source += methodSource(i, rows[i]);
  for (size_t i = 0; i < ACCESSOR_COUNT; ++i) {
    const std::string id = std::to_string(i), name = ACCESSOR_ROWS[i].name;
    source += "get " + name + "() { " + lookUpThis("undefined") + "return get(" + id + ", h); }";
    // A style string goes to the style cache, which takes the strings it
    // keeps; everything else is set natively.
    std::string styleCode;
    if (name == "fillStyle") styleCode = std::to_string(PathCommandQueue::FILL_STYLE);
    if (name == "strokeStyle") styleCode = std::to_string(PathCommandQueue::STROKE_STYLE);
    const std::string cached =
        styleCode.empty() ? ""
                          : "if (typeof v === 'string' && writeStyle !== null && writeStyle(this, " + styleCode +
                                ", v)) return; ";
    source += "set " + name + "(v) { " + lookUpThis("") + cached + "set(" + id + ", h, v); }";
  }
  source +=
      "}"
      "var proto = CanvasRenderingContext2D.prototype;"
      // Enumerable, as the members of the engine's classes are.
      "function publish(name, fn) {"
      "  defineProperty(proto, name, { __proto__: null, value: fn, writable: true, enumerable: true,"
      "                                configurable: true });"
      "}"
      "var names = [";
  for (size_t i = 0; i < rows.size(); ++i) source += std::string(i ? ",'" : "'") + rows[i].name + "'";
  source +=
      "];"
      "for (var i = 0; i < names.length; ++i) publish(names[i], describe(proto, names[i]).value);"
      "var accessors = [";
  for (size_t i = 0; i < ACCESSOR_COUNT; ++i) source += std::string(i ? ",'" : "'") + ACCESSOR_ROWS[i].name + "'";
  source +=
      "];"
      "for (var i = 0; i < accessors.length; ++i) {"
      "  var d = describe(proto, accessors[i]);"
      "  defineProperty(proto, accessors[i], { __proto__: null, get: d.get, set: d.set, enumerable: true,"
      "                                         configurable: true });"
      "}"
      "defineProperty(proto, toStringTag, { __proto__: null, value: 'CanvasRenderingContext2D',"
      "                                     configurable: true });"
      "function make(h, peer) {"
      "  var object = { __proto__: proto };"
      "  handles.set(object, h); peers.set(object, peer);"
      "  return object;"
      "}"
      "return [CanvasRenderingContext2D, make, handleOf, publish, useStyles];";
  return source;
}

// The per-page state of the page's side: the class and the closure's
// functions, protected until the global context ends.
struct PageClass {
  JSGlobalContextRef globalContext = nullptr;
  bool installFailed = false;
  SPJSProtectedObject constructor;
  SPJSProtectedObject make;
  SPJSProtectedObject handleOf;
  SPJSProtectedObject publish;

  bool installed() const { return make && make->getObject() != nullptr; }
};

JSValueRef CallNative(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                      JSValueRef* exception) {
  size_t id;
  if (argc < 2 || !indexOf(ctx, argv[0], METHOD_COUNT, id)) return undefined(ctx);
  const MethodRow& row = methodRows()[id];
  CanvasRenderingContext* context = JSCanvasRenderingContext2D::contextOfHandle(ctx, argv[1]);
  if (context == nullptr) return row.nothing(ctx);
  util::ScopeProfiler scope(row.profile);
  const size_t count = argc - 2;
  const JSValueRef* arguments = argv + 2;
  if (count < row.minimum || (row.fastBody == nullptr && row.classBody == nullptr)) return row.nothing(ctx);
  return utils::guardEntry(row.profile, ctx, exception, row.nothing, [&]() -> JSValueRef {
    JSValueRef result = row.fastBody != nullptr ? row.fastBody(ctx, context, count, arguments, exception)
                                                : row.classBody(ctx, context, context->peer, count, arguments,
                                                                exception);
    return result != nullptr ? result : row.nothing(ctx);
  });
}

// A get or set of the accessor whose row argv[0] names, on the context the
// handle argv[1] names, with at least `least` arguments: body(row, context)
// runs in the row's profiler scope, and a C++ exception that leaves it
// becomes the page's. Undefined for anything else.
template <class Body>
JSValueRef accessorCall(JSContextRef ctx, size_t argc, const JSValueRef argv[], size_t least, JSValueRef* exception,
                        Body&& body) {
  size_t id;
  if (argc < least || !indexOf(ctx, argv[0], ACCESSOR_COUNT, id)) return undefined(ctx);
  CanvasRenderingContext* context = JSCanvasRenderingContext2D::contextOfHandle(ctx, argv[1]);
  if (context == nullptr) return undefined(ctx);
  const AccessorRow& row = ACCESSOR_ROWS[id];
  util::ScopeProfiler scope(row.profile);
  return utils::guardEntry(row.profile, ctx, exception, undefined,
                           [&]() -> JSValueRef { return body(row, *context); });
}

JSValueRef GetNative(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                     JSValueRef* exception) {
  return accessorCall(ctx, argc, argv, 2, exception, [ctx](const AccessorRow& row, CanvasRenderingContext& context) {
    return row.get(ctx, context, context.peer);
  });
}

JSValueRef SetNative(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                     JSValueRef* exception) {
  return accessorCall(ctx, argc, argv, 3, exception, [&](const AccessorRow& row, CanvasRenderingContext& context) {
    row.set(ctx, context, context.peer, argv[2], exception);
    return undefined(ctx);
  });
}

// Makes the page's class in ctx (the current document context's global
// context); false, logged, when the engine refused it.
bool installPageClass(JSContextRef ctx, PageClass& page) {
  page.globalContext = JSContextGetGlobalContext(ctx);
  const char* const names[] = {"call", "get", "set"};
  const JSValueRef values[] = {JSObjectMakeFunctionWithCallback(ctx, nullptr, CallNative),
                               JSObjectMakeFunctionWithCallback(ctx, nullptr, GetNative),
                               JSObjectMakeFunctionWithCallback(ctx, nullptr, SetNative)};
  JSValueRef exception = nullptr;
  JSValueRef made = utils::callNewFunction(ctx, names, values, 3, classSource(), &exception);
  JSObjectRef list = made != nullptr ? JSValueToObject(ctx, made, nullptr) : nullptr;
  if (list == nullptr) {
    VREK_LOG_ERROR_TAG("JS", "2D context class: %s",
                       exception != nullptr ? JSUtilities::ValueToStringQuietly(ctx, exception, "?").c_str() : "not made");
    return false;
  }
  SPJSProtectedObject* slots[] = {&page.constructor, &page.make, &page.handleOf, &page.publish};
  for (unsigned i = 0; i < 4; ++i) {
    JSValueRef value = JSObjectGetPropertyAtIndex(ctx, list, i, nullptr);
    if (value == nullptr || !JSValueIsObject(ctx, value)) return false;
    *slots[i] = std::make_shared<JSProtectedObject>(ctx, value);
    (*slots[i])->registerContextDestroy();
  }
  // The path-building methods and the style strings write into the page's
  // command buffer.
  if (PathCommandQueue* queue = PathCommandQueue::forContext(ctx, page.handleOf->getObject())) {
    for (size_t i = 0; i < PathCommandQueue::METHOD_COUNT; ++i) {
      JSObjectRef function = queue->functionAt(i);
      if (function == nullptr) continue;
      const JSValueRef arguments[] = {JSUtilities::StringToJSValue(ctx, PathCommandQueue::METHOD_NAMES[i]),
                                      function};
      JSObjectCallAsFunction(ctx, page.publish->getObject(), nullptr, 2, arguments, nullptr);
    }
    JSValueRef useStyles = JSObjectGetPropertyAtIndex(ctx, list, 4, nullptr);
    JSValueRef writer = queue->styleWriter();
    if (useStyles != nullptr && JSValueIsObject(ctx, useStyles) && writer != nullptr) {
      JSObjectCallAsFunction(ctx, JSValueToObject(ctx, useStyles, nullptr), nullptr, 1, &writer, nullptr);
    }
  }
  return true;
}

// The page's class of ctx, made on first use; null when ctx is not the
// global context of a document context or the class could not be made.
PageClass* pageClassOf(JSContextRef ctx) {
  PageRuntime* context = PageRuntime::of(ctx);
  if (context == nullptr || context->getGlobalContext() == nullptr ||
      context->getGlobalContext() != JSContextGetGlobalContext(ctx)) {
    return nullptr;
  }
  PageClass& page = context->getRealm().state<PageClass>();
  if (!page.installed() && !page.installFailed) {
    if (!installPageClass(ctx, page)) page.installFailed = true;
  }
  return page.installed() ? &page : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The class

JSCanvasRenderingContext2D::JSCanvasRenderingContext2D() : JSClassSingleton(true) {
  className = "CanvasRenderingContext2D";
}

// The engine's class holds the records: no members of its own.
void JSCanvasRenderingContext2D::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "CanvasRenderingContext2D";
  definition.finalize = Finalize;
  createClass(definition);
}

void JSCanvasRenderingContext2D::end() {
  clearTextCaches();
  JSAbstractObject::end();
}

void JSCanvasRenderingContext2D::exposeConstructor(JSContextRef ctx) {
  PageClass* page = pageClassOf(ctx);
  if (page == nullptr) {
    // No page class (logged): the engine class's illegal constructor, so
    // the name still exists.
    JSAbstractObject::exposeConstructor(ctx);
    return;
  }
  utils::JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), className,
                                            page->constructor->getObject(), false);
}

JSObjectRef JSCanvasRenderingContext2D::makeObject(JSContextRef ctx, const SPGraphicsContext& graphicsContext) {
  PageClass* page = pageClassOf(ctx);
  if (page == nullptr) throw utils::BindingError("no 2D context class in this context");
  std::unique_ptr<CanvasRenderingContext> data(new CanvasRenderingContext(graphicsContext));
  double handle = 0;
  PageRealm& realm = PageRealm::of(ctx);
  data->slot = takeSlot(realm.state<Context2DHandles>(), data.get(), handle);
  data->handles = &realm.state<Context2DHandles>();
  data->tie = PageTie(ctx);
  data->tie.listen(data.get());
  // From here on the native object owns the record.
  JSObjectRef peer = JSAbstractObject::makeObject(ctx, data.get());
  CanvasRenderingContext* record = data.release();
  record->peer = peer;
  const JSValueRef arguments[] = {JSValueMakeNumber(ctx, handle), peer};
  JSValueRef exception = nullptr;
  JSValueRef made = JSObjectCallAsFunction(ctx, page->make->getObject(), nullptr, 2, arguments, &exception);
  JSObjectRef object = made != nullptr && exception == nullptr ? JSValueToObject(ctx, made, nullptr) : nullptr;
  if (object == nullptr) {
    record->detach();
    throw utils::BindingError("the 2D context object could not be made");
  }
  return object;
}

CanvasRenderingContext* JSCanvasRenderingContext2D::contextOfHandle(JSContextRef ctx, JSValueRef handle) {
  // Every native entry of a context looks its context up here: the path
  // commands the page's script left pending are applied first, in order.
  // A context of no page has no handles.
  const PageRuntime* page = PageRuntime::of(ctx);
  if (page == nullptr) return nullptr;
  const PageRealm& realm = const_cast<PageRuntime*>(page)->getRealm();
  PathCommandQueue::applyPending(realm);
  return recordOfHandle(realm, ctx, handle);
}

CanvasRenderingContext* JSCanvasRenderingContext2D::contextOf(JSContextRef ctx, JSValueRef value) {
  PageRuntime* page = PageRuntime::of(ctx);
  if (page != nullptr) PathCommandQueue::applyPending(page->getRealm());
  if (value == nullptr) return nullptr;
  // The engine's object (the native side's own, or one made without a
  // page class).
  if (CanvasRenderingContext* data = privateOf<CanvasRenderingContext>(ctx, value)) return data;
  double handle;
  if (page == nullptr || !handleOf(ctx, value, handle)) return nullptr;
  return recordOfHandle(page->getRealm(), ctx, JSValueMakeNumber(ctx, handle));
}

bool JSCanvasRenderingContext2D::handleOf(JSContextRef ctx, JSValueRef value, double& handle) {
  if (value == nullptr || !JSValueIsObject(ctx, value)) return false;
  PageClass* page = pageClassOf(ctx);
  if (page == nullptr) return false;
  // Read by the closure, which runs nothing of the page.
  JSValueRef read = JSObjectCallAsFunction(ctx, page->handleOf->getObject(), nullptr, 1, &value, nullptr);
  return read != nullptr && numberOf(ctx, read, handle) && handle >= 0;
}

SPGraphicsContext JSCanvasRenderingContext2D::getGraphicsContext(JSContextRef ctx, JSValueRef object) {
  CanvasRenderingContext* context = contextOf(ctx, object);
  return context != nullptr ? context->graphicsContext : SPGraphicsContext();
}

void JSCanvasRenderingContext2D::setGraphicsContext(JSContextRef ctx, JSValueRef object,
                                                    const SPGraphicsContext& graphicsContext) {
  if (CanvasRenderingContext* context = contextOf(ctx, object)) context->graphicsContext = graphicsContext;
}

void JSCanvasRenderingContext2D::dispose(JSContextRef ctx, JSValueRef object) {
  if (CanvasRenderingContext* context = contextOf(ctx, object)) context->graphicsContext.reset();
}

void JSCanvasRenderingContext2D::setStyleText(JSContextRef ctx, CanvasRenderingContext& context, bool fill,
                                              std::string_view text, bool parses,
                                              const Color4<unsigned char>& color) {
  CanvasRenderingContext::AssignedText& assigned = fill ? context.assignedFill : context.assignedStroke;
  const size_t length = std::min(text.size(), CanvasRenderingContext::AssignedText::MAX_TEXT);
  // Once, when the style was last another value: the hidden property lets
  // go of an object it may hold (the getter reads the text from here on).
  if (!assigned.current && context.peer != nullptr) {
    JSObjectDeleteProperty(ctx, context.peer, fill ? fillStyleName() : strokeStyleName(), nullptr);
  }
  std::memcpy(assigned.text, text.data(), length);
  assigned.text[length] = '\0';
  assigned.current = true;
  applyColour(context, fill, parses, color);
}

void JSCanvasRenderingContext2D::forgetStyles(JSContextRef ctx, JSValueRef value) {
  CanvasRenderingContext* context = contextOf(ctx, value);
  if (context == nullptr) return;
  context->assignedFill.current = false;
  context->assignedStroke.current = false;
  // The styles assigned as other values are kept on the native object.
  JSObjectRef object = context->peer;
  if (object == nullptr) return;
  JSObjectDeleteProperty(ctx, object, fillStyleName(), nullptr);
  JSObjectDeleteProperty(ctx, object, strokeStyleName(), nullptr);
}

void JSCanvasRenderingContext2D::setImageSourceResolver(ImageSourceResolver resolver) {
  imageSourceResolver = resolver;
}

void JSCanvasRenderingContext2D::setTextCacheSize(PageRealm& page, int32_t size) {
  MeasureTextCache& cache = page.state<MeasureTextCache>();
  // Each entry may hold a texture: a page gets at most MAX_TEXT_CACHE_SIZE
  // (a negative size, once read as unbounded, is the most).
  const uint32_t capacity = size < 0 ? MAX_TEXT_CACHE_SIZE : std::min(static_cast<uint32_t>(size), MAX_TEXT_CACHE_SIZE);
  if (capacity < cache.capacity) cache.clear();
  cache.capacity = capacity;
  graphics::TextTextureCache::setTextCacheSize(capacity);
}

int32_t JSCanvasRenderingContext2D::getTextCacheSize(PageRealm& page) {
  return static_cast<int32_t>(page.state<MeasureTextCache>().capacity);
}

void JSCanvasRenderingContext2D::clearTextCaches(PageRealm& page) {
  page.state<MeasureTextCache>().clear();
  graphics::TextTextureCache::clearTextCache();
}

// Host entry points: the current page.
void JSCanvasRenderingContext2D::setTextCacheSize(int32_t size) { setTextCacheSize(PageRealm::current(), size); }
int32_t JSCanvasRenderingContext2D::getTextCacheSize() { return getTextCacheSize(PageRealm::current()); }
void JSCanvasRenderingContext2D::clearTextCaches() { clearTextCaches(PageRealm::current()); }

// The graphics context holds GL objects and the listener set belongs to the
// main thread, so everything but the pointer moves to the queue.
void JSCanvasRenderingContext2D::Finalize(JSObjectRef object) {
  CanvasRenderingContext* context = static_cast<CanvasRenderingContext*>(JSObjectGetPrivate(object));
  if (context == nullptr) return;
  context->tie.postFinalization([context]() {
    context->detach();
    delete context;
  });
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

// ---------------------------------------------------------------------------
// Entry points of the Math functions, shared with the class functions. Each
// does nothing once the graphics context was dropped. The rectangles and
// images ignore coordinates that are not finite, as the path and transform
// operations of the graphics context do.

using tarvo::graphics::GraphicsContext;
using tarvo::js::core::JSCanvasRenderingContext2D;

namespace {

inline GraphicsContext* live(VREKCanvasContext* context) { return context->graphicsContext.get(); }

}  // namespace

VREKCanvasContext* VREKCanvasContextOf(JSContextRef ctx, JSValueRef value) {
  return JSCanvasRenderingContext2D::contextOf(ctx, value);
}

const tarvo::SPTextureFrame* VREKCanvasImageOf(JSContextRef ctx, JSValueRef value) {
  return tarvo::js::core::imageSourceOf(ctx, value);
}

void VREKCanvasSave(VREKCanvasContext* context) {
  tarvo::util::ScopeProfiler scope("VREKCanvasSave");
  if (GraphicsContext* graphics = live(context)) graphics->save();
}

void VREKCanvasRestore(VREKCanvasContext* context) {
  tarvo::util::ScopeProfiler scope("VREKCanvasRestore");
  if (GraphicsContext* graphics = live(context)) graphics->restore();
}

void VREKCanvasDrawImage1(VREKCanvasContext* context, const tarvo::SPTextureFrame& frame, float x, float y) {
  tarvo::util::ScopeProfiler scope("VREKCanvasDrawImage1");
  GraphicsContext* graphics = live(context);
  if (graphics != nullptr && tarvo::js::core::allFinite({x, y})) graphics->drawImage(frame, true, x, y);
}

void VREKCanvasDrawImage2(VREKCanvasContext* context, const tarvo::SPTextureFrame& frame, float x, float y, float w,
                          float h) {
  tarvo::util::ScopeProfiler scope("VREKCanvasDrawImage2");
  GraphicsContext* graphics = live(context);
  // The whole frame into the rectangle: the frame's scale does not matter.
  if (graphics != nullptr && tarvo::js::core::allFinite({x, y, w, h})) graphics->drawImage(frame, x, y, w, h);
}

void VREKCanvasDrawImage3(VREKCanvasContext* context, const tarvo::SPTextureFrame& frame, float sx, float sy,
                          float sw, float sh, float dx, float dy, float dw, float dh) {
  tarvo::util::ScopeProfiler scope("VREKCanvasDrawImage3");
  GraphicsContext* graphics = live(context);
  if (graphics != nullptr && tarvo::js::core::allFinite({sx, sy, sw, sh, dx, dy, dw, dh})) {
    graphics->drawImage(frame, true, sx, sy, sw, sh, dx, dy, dw, dh);
  }
}

void VREKCanvasTranslate(VREKCanvasContext* context, float x, float y) {
  if (GraphicsContext* graphics = live(context)) graphics->translate(x, y);
}

void VREKCanvasScale(VREKCanvasContext* context, float sx, float sy) {
  if (GraphicsContext* graphics = live(context)) graphics->scale(sx, sy);
}

void VREKCanvasRotate(VREKCanvasContext* context, float angle) {
  if (GraphicsContext* graphics = live(context)) graphics->rotate(angle);
}

void VREKCanvasSetTransform(VREKCanvasContext* context, float a, float b, float c, float d, float e, float f) {
  if (GraphicsContext* graphics = live(context)) graphics->setTransform(tarvo::TransformationMatrix(a, b, c, d, e, f));
}

void VREKCanvasTransform(VREKCanvasContext* context, float a, float b, float c, float d, float e, float f) {
  if (GraphicsContext* graphics = live(context)) graphics->transform(tarvo::TransformationMatrix(a, b, c, d, e, f));
}

void VREKCanvasPath(VREKCanvasContext* context, tarvo::js::core::PathCall call, const float* numbers) {
  tarvo::util::ScopeProfiler scope(tarvo::js::core::pathCallInfo(call).profile);
  if (GraphicsContext* graphics = live(context)) tarvo::js::core::makePathCall(*graphics, call, numbers);
}

void VREKCanvasFill1(VREKCanvasContext* context) {
  tarvo::util::ScopeProfiler scope("VREKCanvasFill1");
  if (GraphicsContext* graphics = live(context)) graphics->fill();
}

void VREKCanvasStroke1(VREKCanvasContext* context) {
  tarvo::util::ScopeProfiler scope("VREKCanvasStroke1");
  if (GraphicsContext* graphics = live(context)) graphics->stroke();
}

void VREKCanvasFill2(VREKCanvasContext* context, JSContextRef ctx, JSValueRef pathValue) {
  tarvo::util::ScopeProfiler scope("VREKCanvasFill2");
  GraphicsContext* graphics = live(context);
  if (graphics == nullptr) return;
  const tarvo::path::SPPath path = tarvo::js::core::JSPath::getPath(ctx, pathValue);
  if (path) {
    graphics->fillPath(path);
  } else {
    graphics->fill();
  }
}

void VREKCanvasStroke2(VREKCanvasContext* context, JSContextRef ctx, JSValueRef pathValue) {
  tarvo::util::ScopeProfiler scope("VREKCanvasStroke2");
  GraphicsContext* graphics = live(context);
  if (graphics == nullptr) return;
  const tarvo::path::SPPath path = tarvo::js::core::JSPath::getPath(ctx, pathValue);
  if (path) {
    graphics->strokePath(path);
  } else {
    graphics->stroke();
  }
}

void VREKCanvasFillRect(VREKCanvasContext* context, float x, float y, float w, float h) {
  tarvo::util::ScopeProfiler scope("VREKCanvasFillRect");
  GraphicsContext* graphics = live(context);
  if (graphics != nullptr && tarvo::js::core::allFinite({x, y, w, h})) graphics->fillRect(x, y, w, h);
}

void VREKCanvasStrokeRect(VREKCanvasContext* context, float x, float y, float w, float h) {
  tarvo::util::ScopeProfiler scope("VREKCanvasStrokeRect");
  GraphicsContext* graphics = live(context);
  if (graphics != nullptr && tarvo::js::core::allFinite({x, y, w, h})) graphics->strokeRect(x, y, w, h);
}

void VREKCanvasClip(VREKCanvasContext* context) {
  tarvo::util::ScopeProfiler scope("VREKCanvasClip");
  if (GraphicsContext* graphics = live(context)) graphics->clip();
}
