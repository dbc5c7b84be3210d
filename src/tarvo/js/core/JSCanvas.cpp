#include "tarvo/js/core/JSCanvas.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

#include "tarvo/Color4.h"
#include "tarvo/Exception.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/core/JSWebGLRenderingContext.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PageFiles.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Base64.h"
#include "tarvo/util/GLContext.h"
#include "tarvo/util/Profiler.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {
namespace core {

using graphics::GraphicsContext;
using graphics::SPGraphicsContext;
using io::FileSystem;
using utils::JSUtilities;

namespace {

const char* const CONTEXT_PROPERTY = "__context2d";
const char* const SRC_PROPERTY = "__mirethjs_tmp_src";
const char* const EMPTY_DATA_URL = "data:image/png;base64,";
const float DEFAULT_WIDTH = 300;
const float DEFAULT_HEIGHT = 150;

JSValueRef undefined(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// The node of `this` when it is a canvas. The object holds the node for as
// long as a call on it runs.
WebKitTexture* canvasOf(JSContextRef ctx, JSValueRef value) {
  if (JSCanvas::existingInstance() == nullptr) return nullptr;
  SPWebKitNode* holder = JSCanvas::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? dynamic_cast<WebKitTexture*>(holder->get()) : nullptr;
}

// The scene renderer of the page ctx belongs to; null without one.
SPWebKitSceneRenderer sceneRenderer(JSContextRef ctx) {
  PageRuntime* context = PageRuntime::of(ctx);
  return context != nullptr ? context->getSceneRenderer() : SPWebKitSceneRenderer();
}

// What the host set for the page of ctx; the defaults for a context of no
// page.
const PageSettings& settingsOf(JSContextRef ctx) {
  static const PageSettings defaults;
  PageRuntime* context = PageRuntime::of(ctx);
  return context != nullptr ? context->getSettings() : defaults;
}

// The largest texture side of the screen's GL device (which reads it once
// from its GL context); the engine's image limit when there is no screen to
// ask.
uint32_t maxTextureSide(JSContextRef ctx) {
  const SPWebKitSceneRenderer renderer = sceneRenderer(ctx);
  const uint32_t side = renderer && renderer->getGraphicsContext() ? renderer->getGraphicsContext()->getMaxTextureSize() : 0;
  return side != 0 ? side : static_cast<uint32_t>(Image::MAX_DIMENSION);
}

// A render-target side: at least one pixel.
uint32_t targetSide(float value) { return value >= 1 ? static_cast<uint32_t>(value) : 1u; }

JSObjectRef storedContext(JSContextRef ctx, JSObjectRef canvas) {
  return JSUtilities::GetPropertyAsJSObject(ctx, canvas, CONTEXT_PROPERTY);
}

// A dimension as a browser sets one: the value is converted to a number
// (strings as numbers are read: "+1.5e2" is 150, "32px" is not a number),
// then to an unsigned 32-bit integer (NaN and infinities are 0, the
// fraction is dropped, the rest taken modulo 2^32); values above 2^31 - 1
// give false, for the default. A conversion that throws (an object's
// valueOf) leaves the size as it is: false with keep set.
bool parseDimension(JSContextRef ctx, JSValueRef value, double& out, bool& keep) {
  keep = false;
  double number;
  if (!utils::JSNumberReader::tryDecode(value, number)) {
    JSValueRef exception = nullptr;
    number = JSValueToNumber(ctx, value, &exception);
    if (exception != nullptr) {
      keep = true;
      return false;
    }
  }
  if (!std::isfinite(number)) {
    out = 0;
    return true;
  }
  const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
  const double unsignedValue = wrapped < 0 ? wrapped + 4294967296.0 : wrapped;
  if (unsignedValue > 2147483647.0) return false;
  out = unsignedValue;
  return true;
}

// A 2D context of an offscreen canvas starts anew on its render target: the
// default state, an empty path, transparent pixels. A screen canvas draws
// into the scene's target, which it does not own, and a WebGL context is
// left alone, as a size change leaves them.
void resetSameSizeContext(JSContextRef ctx, JSObjectRef canvas, const WebKitTexture& node) {
  JSObjectRef stored = storedContext(ctx, canvas);
  if (stored == nullptr || node.isScreenCanvas()) return;
  if (JSCanvasRenderingContext2D::contextOf(ctx, stored) == nullptr) return;
  const SPGraphicsContext graphicsContext = JSCanvasRenderingContext2D::getGraphicsContext(ctx, stored);
  if (!graphicsContext) return;
  graphicsContext->resetState();
  graphicsContext->clear(Color4<float>(0, 0, 0, 0));
  JSCanvasRenderingContext2D::forgetStyles(ctx, stored);
}

void setDimension(JSContextRef ctx, WebKitTexture& node, JSObjectRef object, JSValueRef value, bool width) {
  double parsed = 0;
  bool keep = false;
  float dimension = width ? DEFAULT_WIDTH : DEFAULT_HEIGHT;
  if (parseDimension(ctx, value, parsed, keep)) dimension = static_cast<float>(parsed);
  if (keep) return;
  const uint32_t maximum = maxTextureSide(ctx);
  if (dimension > static_cast<float>(maximum)) {
    VREK_LOG_WARNING_TAG("JS", "Canvas %s %.0f exceeds the maximum texture size; %u is used",
                         width ? "width" : "height", static_cast<double>(dimension), maximum);
    dimension = static_cast<float>(maximum);
  }
  Dimension2D size = node.getElementSize();
  if ((width ? size.width : size.height) == dimension) {
    // Every assignment clears the canvas, the same size too (pages clear
    // each frame so): the render target is kept.
    resetSameSizeContext(ctx, object, node);
    return;
  }
  (width ? size.width : size.height) = dimension;
  node.setSize(size);
  // A canvas without a context has no pixels; its frame keeps its size, as
  // the transparent image drawImage and createPattern take from it.
  const SPTextureFrame& frame = node.getTextureFrame();
  if (storedContext(ctx, object) == nullptr && frame && frame->getTexture() && frame->getTexture()->getName() == 0) {
    frame->setRect(Rect(0, 0, size.width, size.height));
  }
  JSCanvas::RecreateExistingContext(ctx, object);
  node.updateLayoutTree();
}

// --- Static values.

JSValueRef GetWidth(JSContextRef ctx, WebKitTexture& node, JSObjectRef) {
  return JSValueMakeNumber(ctx, node.getElementSize().width);
}

void SetWidth(JSContextRef ctx, WebKitTexture& node, JSObjectRef object, JSValueRef value) {
  setDimension(ctx, node, object, value, true);
}

JSValueRef GetHeight(JSContextRef ctx, WebKitTexture& node, JSObjectRef) {
  return JSValueMakeNumber(ctx, node.getElementSize().height);
}

void SetHeight(JSContextRef ctx, WebKitTexture& node, JSObjectRef object, JSValueRef value) {
  setDimension(ctx, node, object, value, false);
}

JSValueRef GetSrc(JSContextRef ctx, WebKitTexture&, JSObjectRef object) {
  JSValueRef value = JSUtilities::GetPropertyAsJSValue(ctx, object, SRC_PROPERTY);
  return value != nullptr ? value : undefined(ctx);
}

void SetSrc(JSContextRef ctx, WebKitTexture&, JSObjectRef object, JSValueRef value) {
  JSUtilities::SetPropertyAsJSValue(ctx, object, SRC_PROPERTY, value, false);
}

JSValueRef GetScreenCanvas(JSContextRef ctx, WebKitTexture& node, JSObjectRef) {
  const std::string value = node.getAttribute("screencanvas");
  if (value.empty()) return undefined(ctx);
  return JSValueMakeBoolean(ctx, value == "1" || value == "true");
}

void SetScreenCanvas(JSContextRef ctx, WebKitTexture& node, JSObjectRef, JSValueRef value) {
  node.setAttribute("screencanvas", JSUtilities::ValueToString(ctx, value));
}

VREK_JS_GETTER(GetWidthEntry, HTMLCanvasElement, canvasOf, width, GetWidth)
VREK_JS_SETTER(SetWidthEntry, HTMLCanvasElement, canvasOf, width, SetWidth)
VREK_JS_GETTER(GetHeightEntry, HTMLCanvasElement, canvasOf, height, GetHeight)
VREK_JS_SETTER(SetHeightEntry, HTMLCanvasElement, canvasOf, height, SetHeight)
VREK_JS_GETTER(GetSrcEntry, HTMLCanvasElement, canvasOf, src, GetSrc)
VREK_JS_SETTER(SetSrcEntry, HTMLCanvasElement, canvasOf, src, SetSrc)
VREK_JS_GETTER(GetScreenCanvasEntry, HTMLCanvasElement, canvasOf, screencanvas, GetScreenCanvas)
VREK_JS_SETTER(SetScreenCanvasEntry, HTMLCanvasElement, canvasOf, screencanvas, SetScreenCanvas)

// --- getContext.

bool wantsScreen(const SPWebKitTexture& node) {
  const std::string attribute = node->getAttribute("screencanvas");
  return node->isScreenCanvas() || attribute == "true" || attribute == "1";
}

// Makes node draw to the screen; the scene's graphics context, or null
// without a screen. A 2D screen canvas switches the scene to the
// screen-canvas path at once; a WebGL one claims the screen, which it gets
// only once it is in the document.
SPGraphicsContext attachToScreen(JSContextRef ctx, const SPWebKitTexture& node, bool webGL = false) {
  const SPWebKitSceneRenderer renderer = sceneRenderer(ctx);
  if (!renderer || !renderer->getGraphicsContext()) return SPGraphicsContext();
  if (!webGL) renderer->setScreenCanvasEnabled(true);
  node->setScreenCanvas(true);
  if (WebKitNode* parent = node->getParent()) parent->updateLayoutTree();
  const SPGraphicsContext& graphicsContext = renderer->getGraphicsContext();
  node->setFramebuffer(graphicsContext->getFramebuffer());
  return graphicsContext;
}

// A new graphics context drawing into a render texture of the node's size,
// which becomes the node's frame; it keeps the 2D defaults of the page of
// ctx, whichever page is current.
SPGraphicsContext attachToTexture(JSContextRef ctx, const SPWebKitTexture& node,
                                  const GraphicsContext::InitializationOptions& options, float renderQuality) {
  SPGraphicsContext graphicsContext = GraphicsContext::createGraphicsContext();
  graphicsContext->setRenderDefaults(settingsOf(ctx).render);
  const SPTextureFrame frame = graphicsContext->initRenderToTexture(
      targetSide(node->getElementSize().width), targetSide(node->getElementSize().height), options);
  graphicsContext->setRenderQuality(renderQuality);
  node->setFramebuffer(graphicsContext->getFramebuffer());
  if (frame) node->setTextureFrame(frame);
  return graphicsContext;
}

// Charges the drawing buffer of a canvas of the node's size (four bytes a
// pixel) to the page's memory budget; false when the budget refuses it.
bool chargeDrawingBuffer(JSContextRef ctx, WebKitTexture& node) {
  const uint32_t width = targetSide(node.getElementSize().width);
  const uint32_t height = targetSide(node.getElementSize().height);
  return NativeMemory::request(PageRuntime::of(ctx), node.getMemoryCharge(), static_cast<uint64_t>(width) * height * 4u,
                               "a canvas of " + std::to_string(width) + " x " + std::to_string(height));
}

void keepContext(JSContextRef ctx, JSObjectRef canvas, JSObjectRef context) {
  JSUtilities::SetPropertyAsJSObject(ctx, canvas, CONTEXT_PROPERTY, context, false);
  JSUtilities::SetPropertyAsJSObject(ctx, context, "canvas", canvas, true);
}

bool isDefaultSize(const SPWebKitTexture& node) {
  return static_cast<int64_t>(node->getElementSize().width) == 300 &&
         static_cast<int64_t>(node->getElementSize().height) == 150;
}

JSValueRef makeWebGLContext(JSContextRef ctx, JSObjectRef canvas, const SPWebKitTexture& node, size_t argc,
                            const JSValueRef argv[]) {
  if (!settingsOf(ctx).webGLEnabled) return JSValueMakeNull(ctx);
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getGLContext() || !application->getGLContext()->isGLES2()) {
    return JSValueMakeNull(ctx);
  }
  const SPWebKitSceneRenderer renderer = sceneRenderer(ctx);
  // Only a canvas that draws to the screen claims it, and the scene renderer
  // leaves the screen to WebGL only for a sized one, once it is in the
  // document: a canvas made to probe for WebGL and dropped changes nothing.
  auto useWebGL = [&]() {
    if (renderer && node->isScreenCanvas()) renderer->claimScreenForWebGL(node, !isDefaultSize(node));
  };
  if (JSObjectRef stored = storedContext(ctx, canvas)) {
    if (JSWebGLRenderingContext::recordOf(ctx, stored) != nullptr) useWebGL();
    return stored;
  }
  JSObjectRef options = argc > 1 && JSValueIsObject(ctx, argv[1]) ? JSValueToObject(ctx, argv[1], nullptr) : nullptr;
  GraphicsContext::InitializationOptions init;
  float renderQuality = settingsOf(ctx).render.renderQuality;
  // WebGL draws into its canvas behind the graphics context's back, so a
  // multisampled canvas texture would never be resolved: a WebGL canvas
  // has one sample whatever the process default for canvases (on the
  // screen it has the screen's).
  init.multisampling = 0;
  init.depth = true;
  if (options != nullptr) {
    renderQuality = static_cast<float>(JSUtilities::GetPropertyAsDouble(ctx, options, "renderquality", renderQuality));
    init.depth = JSUtilities::GetPropertyAsBool(ctx, options, "depth", true);
    init.stencil = JSUtilities::GetPropertyAsBool(ctx, options, "stencil", false);
    init.preserveDrawingBuffer = JSUtilities::GetPropertyAsBool(ctx, options, "preserveDrawingBuffer", false);
  }
  node->setWebGLCanvas(true);
  const std::string attribute = node->getAttribute("screencanvas");
  const bool marked = attribute == "true" || attribute == "1";
  bool screen = false;
  switch (settingsOf(ctx).webGLScreenCanvasMode) {
    case 0:
      screen = attribute.empty() || marked;
      break;
    case 2:
      screen = true;
      break;
    case 3:
      screen = false;
      break;
    default:
      screen = marked || node->isScreenCanvas();
      break;
  }
  SPGraphicsContext graphicsContext;
  if (screen) {
    graphicsContext = attachToScreen(ctx, node, true);
    if (!graphicsContext) return JSValueMakeNull(ctx);
    graphicsContext->applyInitializationOptions(init);
  } else {
    // Past the page's memory budget the canvas gets no context.
    if (!chargeDrawingBuffer(ctx, *node)) return JSValueMakeNull(ctx);
    graphicsContext = attachToTexture(ctx, node, init, renderQuality);
  }
  JSObjectRef context = JSWebGLRenderingContext::JSClass()->makeObject(ctx, graphicsContext);
  keepContext(ctx, canvas, context);
  useWebGL();
  if (!screen) NativeMemory::reportExternalMemory(ctx, node->getMemoryUsage());
  return context;
}

JSValueRef make2DContext(JSContextRef ctx, JSObjectRef canvas, const SPWebKitTexture& node, size_t argc,
                         const JSValueRef argv[]) {
  if (JSObjectRef stored = storedContext(ctx, canvas)) return stored;
  const bool screen = wantsScreen(node);
  SPGraphicsContext graphicsContext;
  if (screen) {
    graphicsContext = attachToScreen(ctx, node);
    if (!graphicsContext) {
      VREK_LOG_ERROR_TAG("JS", "A screen canvas needs a screen");
      return JSValueMakeNull(ctx);
    }
  } else {
    JSObjectRef options =
        argc > 1 && JSValueIsObject(ctx, argv[1]) ? JSValueToObject(ctx, argv[1], nullptr) : nullptr;
    GraphicsContext::InitializationOptions init;
    float renderQuality = settingsOf(ctx).render.renderQuality;
    bool autoClear = false;
    const bool pageAntialias = settingsOf(ctx).render.antialias;
    const bool antialias =
        options != nullptr ? JSUtilities::GetPropertyAsBool(ctx, options, "antialias", pageAntialias) : pageAntialias;
    init.antialias = antialias ? 1 : -1;
    if (options != nullptr) {
      init.multisampling = JSUtilities::GetPropertyAsInt32(ctx, options, "multisampling", -1);
      init.supersampling = static_cast<float>(JSUtilities::GetPropertyAsDouble(ctx, options, "supersampling", -1.0));
      renderQuality =
          static_cast<float>(JSUtilities::GetPropertyAsDouble(ctx, options, "renderquality", renderQuality));
      autoClear = JSUtilities::GetPropertyAsBool(ctx, options, "autoclear", false);
    }
    // Past the page's memory budget the canvas gets no context.
    if (!chargeDrawingBuffer(ctx, *node)) return JSValueMakeNull(ctx);
    graphicsContext = attachToTexture(ctx, node, init, renderQuality);
    graphicsContext->setAutoClear(autoClear);
  }
  JSObjectRef context = JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, graphicsContext);
  keepContext(ctx, canvas, context);
  if (!screen) NativeMemory::reportExternalMemory(ctx, node->getMemoryUsage());
  return context;
}

JSValueRef GetContext(JSContextRef ctx, WebKitTexture& canvas, JSObjectRef thisObject, size_t argc,
                      const JSValueRef argv[], JSValueRef*) {
  const SPWebKitTexture node = canvas.getSPThis<WebKitTexture>();
  const std::string type = argc > 0 ? JSUtilities::ValueToString(ctx, argv[0]) : std::string();
  try {
    if (type == "2d") return make2DContext(ctx, thisObject, node, argc, argv);
    if (type == "webgl" || type == "experimental-webgl") return makeWebGLContext(ctx, thisObject, node, argc, argv);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Cannot make the canvas context %s: %s", type.c_str(), e.what());
    return JSValueMakeNull(ctx);
  }
  VREK_LOG_ERROR_TAG("JS", "Not implemented canvas context type: %s", type.c_str());
  return JSValueMakeNull(ctx);
}

// --- Pixels out.

JSValueRef ToDataURL(JSContextRef ctx, WebKitTexture& canvas, JSObjectRef thisObject, size_t argc,
                     const JSValueRef argv[], JSValueRef*) {
  const SPWebKitTexture node = canvas.getSPThis<WebKitTexture>();
  try {
    JSObjectRef stored = storedContext(ctx, thisObject);
    const SPGraphicsContext graphicsContext = stored != nullptr ? JSCanvas::graphicsContextOf(ctx, stored) : nullptr;
    if (!graphicsContext) return JSUtilities::StringToJSValue(ctx, EMPTY_DATA_URL);
    const bool jpeg = argc > 0 && JSUtilities::ValueToString(ctx, argv[0]) == "image/jpeg";
    int32_t quality = Image::JPEG_SAVE_QUALITY;
    if (jpeg && argc > 1 && JSValueIsNumber(ctx, argv[1])) {
      const double asked = JSValueToNumber(ctx, argv[1], nullptr);
      if (asked >= 0 && asked <= 1) quality = static_cast<int32_t>(std::lround(asked * 100));
    }
    const SPData encoded = JSCanvas::encodeCanvas(node, graphicsContext, jpeg, quality, !jpeg);
    return JSUtilities::StringToJSValue(
        ctx, std::string("data:image/") + (jpeg ? "jpeg" : "png") + ";base64," + util::Base64::encode(encoded));
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Error while converting canvas to base64 string (toDataURL): %s", e.what());
    return JSUtilities::StringToJSValue(ctx, EMPTY_DATA_URL);
  }
}

JSValueRef MirethSave(JSContextRef ctx, WebKitTexture& canvas, JSObjectRef thisObject, size_t argc,
                      const JSValueRef argv[], JSValueRef* exception) {
  const SPWebKitTexture node = canvas.getSPThis<WebKitTexture>();
  try {
    JSObjectRef stored = storedContext(ctx, thisObject);
    const SPGraphicsContext graphicsContext = stored != nullptr ? JSCanvas::graphicsContextOf(ctx, stored) : nullptr;
    if (!graphicsContext) return JSUtilities::StringToJSValue(ctx, EMPTY_DATA_URL);
    std::string name = "canvasImage.png";
    FileSystem::StorageType storage = FileSystem::TEMPORARY_STORAGE;
    bool gallery = false;
    if (argc > 0) name = JSUtilities::ValueToString(ctx, argv[0]);
    if (argc > 1) storage = FileSystem::stringToStorageType(JSUtilities::ValueToString(ctx, argv[1]));
    if (argc > 2) gallery = JSUtilities::ArgToBoolCheckType(ctx, argc, argv, 2);
    const std::string origin = PageFiles::originOfCaller(ctx);
    const PageFiles::File file = PageFiles::writable(storage, name, origin, std::string());
    const framework::SPApplication application = framework::Application::getInstance();
    if (!application || !application->getFileSystem()) {
      VREK_THROW(IllegalStateException, "There is no file system");
    }
    const io::SPFileSystem& files = application->getFileSystem();
    const bool png = name.find(".png") != std::string::npos;
    const SPData encoded = JSCanvas::encodeCanvas(node, graphicsContext, !png, Image::JPEG_SAVE_QUALITY, false);
    files->saveFile(storage, file.path, encoded);
    if (gallery) {
      std::string error;
      const SPImageCodec codec = Image::getCodec();
      const size_t slash = name.rfind('/');
      const std::string fileName = slash == std::string::npos ? name : name.substr(slash + 1);
      const bool saved = codec && codec->saveToPhotoAlbum(encoded, fileName, error);
      if (!codec) error = "No image codec is installed";
      // The events come after mirethSave has returned; a canvas that is
      // gone by then gets none.
      std::weak_ptr<WebKitTexture> weak = node;
      auto report = [weak, saved, error]() {
        const SPWebKitTexture target = weak.lock();
        if (!target || target->isEnded()) return;
        const CurrentPageScope scope(target->getPage());
        if (!scope) return;
        if (saved) {
          target->dispatchEvent("mirethSaveToGallerySuccess");
          return;
        }
        PageRuntime* context = target->getPage().get();
        JSContextRef global = context != nullptr ? context->getGlobalContext() : nullptr;
        if (global == nullptr) return;
        JSValueRef argument = JSUtilities::StringToJSValue(global, error);
        target->dispatchEventWithArguments("mirethSaveToGalleryError", 1, &argument);
      };
      if (application->getScheduler()) {
        application->getScheduler()->scheduleFunctionCallAfterDelay(report, 0);
      } else {
        report();
      }
    }
    return JSUtilities::StringToJSValue(ctx, PageFiles::answer(file, origin));
  } catch (const std::exception& e) {
    // A save that did not happen is reported as such, never with a
    // picture's address: the page gets the reason as its exception.
    VREK_LOG_ERROR_TAG("JS", "Error while saving canvas: %s", e.what());
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, std::string("Error while saving canvas: ") + e.what());
    return JSValueMakeUndefined(ctx);
  }
}

JSValueRef Dispose(JSContextRef ctx, WebKitTexture& node, JSObjectRef thisObject, size_t, const JSValueRef[],
                   JSValueRef*) {
  node.unloadTexture();
  if (JSObjectRef stored = storedContext(ctx, thisObject)) {
    if (JSCanvasRenderingContext2D::contextOf(ctx, stored) != nullptr) JSCanvasRenderingContext2D::dispose(ctx, stored);
  }
  return nullptr;
}

// None of the functions needs an argument.
VREK_JS_FUNCTION(GetContextEntry, HTMLCanvasElement, canvasOf, getContext, GetContext, 0, SILENT)
VREK_JS_FUNCTION(ToDataURLEntry, HTMLCanvasElement, canvasOf, toDataURL, ToDataURL, 0, SILENT)
VREK_JS_FUNCTION(MirethSaveEntry, HTMLCanvasElement, canvasOf, mirethSave, MirethSave, 0, SILENT)
VREK_JS_FUNCTION(DisposeEntry, HTMLCanvasElement, canvasOf, dispose, Dispose, 0, SILENT)

const JSStaticValue kStaticValues[] = {
    {"width", GetWidthEntry, SetWidthEntry, kJSPropertyAttributeNone},
    {"height", GetHeightEntry, SetHeightEntry, kJSPropertyAttributeNone},
    {"src", GetSrcEntry, SetSrcEntry, kJSPropertyAttributeNone},
    {"screencanvas", GetScreenCanvasEntry, SetScreenCanvasEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kStaticFunctions[] = {
    {"getContext", GetContextEntry, kJSPropertyAttributeNone},
    {"toDataURL", ToDataURLEntry, kJSPropertyAttributeNone},
    {"mirethSave", MirethSaveEntry, kJSPropertyAttributeNone},
    {"dispose", DisposeEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

JSCanvas::JSCanvas() : JSClassSingleton<JSCanvas>(true) {}

// Host entry points: the current page's settings.
void JSCanvas::setWebGLEnabled(bool enabled) { PageRuntime::getInstance()->getSettings().webGLEnabled = enabled; }

bool JSCanvas::isWebGLEnabled() { return PageRuntime::getInstance()->getSettings().webGLEnabled; }

void JSCanvas::setWebGLScreenCanvasMode(int32_t mode) {
  PageRuntime::getInstance()->getSettings().webGLScreenCanvasMode = mode;
}

int32_t JSCanvas::getWebGLScreenCanvasMode() { return PageRuntime::getInstance()->getSettings().webGLScreenCanvasMode; }

void JSCanvas::init() {
  className = "HTMLCanvasElement";
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "HTMLCanvasElement";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  createClass(definition, JSImage::JSClass());
}

JSObjectRef JSCanvas::makeObject(JSContextRef ctx) {
  const SPWebKitTexture node = WebKitTexture::New(
      ctx, std::make_shared<TextureFrame>(std::make_shared<Texture2D>(), Rect(0, 0, DEFAULT_WIDTH, DEFAULT_HEIGHT)));
  node->setTagName("canvas");
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(node));
}

JSObjectRef JSCanvas::createScreenCanvas(JSContextRef ctx) {
  const SPWebKitSceneRenderer renderer = sceneRenderer(ctx);
  float width = DEFAULT_WIDTH;
  float height = DEFAULT_HEIGHT;
  if (renderer && renderer->getGraphicsContext()) {
    width = static_cast<float>(renderer->getGraphicsContext()->getWidth());
    height = static_cast<float>(renderer->getGraphicsContext()->getHeight());
  }
  const SPWebKitTexture node =
      WebKitTexture::New(ctx, std::make_shared<TextureFrame>(std::make_shared<Texture2D>(), Rect(0, 0, width, height)));
  node->setTagName("canvas");
  node->setScreenCanvas(true);
  node->setAttribute("screencanvas", "1");
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(node));
}

void JSCanvas::end() {
  GraphicsContext::setDefaultAntialias(true);
  JSAbstractObject::end();
}

SPGraphicsContext JSCanvas::graphicsContextOf(JSContextRef ctx, JSValueRef contextObject) {
  if (CanvasRenderingContext* context = JSCanvasRenderingContext2D::contextOf(ctx, contextObject)) {
    return context->graphicsContext;
  }
  if (WebGLRenderingContext* record = JSWebGLRenderingContext::recordOf(ctx, contextObject)) {
    return record->graphicsContext;
  }
  return SPGraphicsContext();
}

void JSCanvas::RecreateExistingContext(JSContextRef ctx, JSObjectRef canvas) {
  util::ScopeProfiler scope("JSCanvas::RecreateExistingContext");
  WebKitTexture* node = canvasOf(ctx, canvas);
  JSObjectRef stored = node != nullptr ? storedContext(ctx, canvas) : nullptr;
  if (stored == nullptr || node->isScreenCanvas()) return;
  const SPGraphicsContext old = graphicsContextOf(ctx, stored);
  if (!old) return;
  old->flush();
  const GraphicsContext::InitializationOptions options = old->getInitializationOptions();
  const bool autoClear = old->isAutoClear();
  // Past the page's memory budget the canvas keeps the drawing buffer it has.
  if (!chargeDrawingBuffer(ctx, *node)) return;
  SPGraphicsContext made = GraphicsContext::createGraphicsContext();
  made->setRenderDefaults(settingsOf(ctx).render);
  const SPTextureFrame frame = made->initRenderToTexture(targetSide(node->getElementSize().width),
                                                         targetSide(node->getElementSize().height), options);
  made->setAutoClear(autoClear);
  if (frame) node->setTextureFrame(frame);
  NativeMemory::reportExternalMemory(ctx, node->getMemoryUsage());
  if (JSCanvasRenderingContext2D::contextOf(ctx, stored) != nullptr) {
    JSCanvasRenderingContext2D::setGraphicsContext(ctx, stored, made);
    JSCanvasRenderingContext2D::forgetStyles(ctx, stored);
  } else if (WebGLRenderingContext* record = JSWebGLRenderingContext::recordOf(ctx, stored)) {
    record->graphicsContext = made;
  }
  node->setFramebuffer(made->getFramebuffer());
}

SPData JSCanvas::encodeCanvas(const SPWebKitTexture& node, const SPGraphicsContext& graphicsContext, bool jpeg,
                              int32_t quality, bool keepAlpha) {
  graphicsContext->flush();
  const uint32_t width = graphicsContext->getRequestedWidth();
  const uint32_t height = graphicsContext->getRequestedHeight();
  if (width == 0 || height == 0) VREK_THROW(IllegalStateException, "The canvas has no pixels");
  graphics::SPImageData pixels;
  const SPTextureFrame& frame = node->getTextureFrame();
  if (!node->isScreenCanvas() && frame && frame->getScale() != 1.0f && frame->getTexture()->getName() != 0) {
    // A supersampled canvas is drawn down to its CSS size first.
    GraphicsContext::InitializationOptions exact;
    exact.antialias = 0;
    exact.multisampling = 0;
    exact.supersampling = 1.0f;
    SPGraphicsContext reader = GraphicsContext::createGraphicsContext();
    reader->initRenderToTexture(width, height, exact);
    reader->setGlobalCompositeOperation(GraphicsContext::BLEND_COPY);
    reader->drawImage(frame, 0, 0, static_cast<float>(width), static_cast<float>(height));
    reader->flush();
    pixels = reader->getImageData(0, 0, width, height, false, nullptr);
  } else {
    pixels = graphicsContext->getImageData(0, 0, width, height, false, nullptr);
  }
  if (!pixels || pixels->getData() == nullptr) VREK_THROW(IllegalStateException, "The canvas pixels cannot be read");
  const size_t byteCount = static_cast<size_t>(graphics::ImageData::byteCount(width, height));
  std::unique_ptr<uint8_t[]> copy(new uint8_t[byteCount]);
  std::memcpy(copy.get(), pixels->getData(), byteCount);
  Image image;
  image.setRawData(std::move(copy), static_cast<int32_t>(width), static_cast<int32_t>(height), true, true);
  const SPImageCodec codec = Image::getCodec();
  if (!codec) VREK_THROW(IllegalStateException, "No image codec is installed");
  SPData encoded;
  if (keepAlpha && !jpeg) {
    image.unpremultiplyAlpha();
    encoded = codec->encodePNG(image.getPixels(), image.getWidth(), image.getHeight(), 4);
  } else {
    // Premultiplied colour without its alpha is the picture over black.
    image.removeAlphaChannel();
    encoded = jpeg ? codec->encodeJPEG(image.getPixels(), image.getWidth(), image.getHeight(), quality)
                   : codec->encodePNG(image.getPixels(), image.getWidth(), image.getHeight(), 3);
  }
  if (!encoded) VREK_THROW(IllegalStateException, "The canvas cannot be encoded");
  return encoded;
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
