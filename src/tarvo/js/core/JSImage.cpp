#include "tarvo/js/core/JSImage.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/gles2/WebGLQueries.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Base64.h"
#include "tarvo/util/Profiler.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using io::FileSystem;
using utils::JSUtilities;

namespace {

// ASCII white space of the forgiving Base64 rules.
bool isAsciiWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The largest texture side of the screen's GL device (which reads it once
// from its GL context); the engine's image limit without a screen.
// The node's page asks its screen.
uint32_t maxTextureSide(const WebKitNode& node) {
  PageRuntime* context = node.getPage().get();
  const SPWebKitSceneRenderer renderer = context != nullptr ? context->getSceneRenderer() : SPWebKitSceneRenderer();
  const uint32_t side =
      renderer && renderer->getGraphicsContext() ? renderer->getGraphicsContext()->getMaxTextureSize() : 0;
  return side != 0 ? side : static_cast<uint32_t>(Image::MAX_DIMENSION);
}

bool webGLInUse(const WebKitNode& node) {
  PageRuntime* context = node.getPage().get();
  const SPWebKitSceneRenderer renderer = context != nullptr ? context->getSceneRenderer() : SPWebKitSceneRenderer();
  return renderer && renderer->isWebGLInUse();
}

// The current drawing of a WebGL canvas as a new texture frame: its drawing
// buffer (the screen's framebuffer or its own render target) holds GL rows,
// bottom first, of premultiplied colour, which the 2D engine takes as an
// image of rows top first. Empty for a canvas without a readable size or
// framebuffer. The page's framebuffer binding stays.
SPTextureFrame snapshotWebGLCanvas(const WebKitTexture& node) {
  const int32_t width = static_cast<int32_t>(std::max(0.0f, node.getElementSize().width));
  const int32_t height = static_cast<int32_t>(std::max(0.0f, node.getElementSize().height));
  SPImage image = graphics::gles2::WebGLQueries::readDrawingBuffer(node.getFramebuffer(), width, height);
  if (!image) return SPTextureFrame();
  image->flipVertically();
  SPTexture2D texture = std::make_shared<Texture2D>();
  const bool uploaded = texture->initWithImage(image, node.getRenderDefaults());
  // The upload bound the new texture behind the batch renderer's back.
  graphics::GraphicsContext::notifyTextureDirty();
  if (!uploaded) return SPTextureFrame();
  return std::make_shared<TextureFrame>(texture);
}

// The copy of a WebGL canvas's drawing that the page resolved last: it
// lives until the page resolves the next WebGL canvas or its realm goes (a
// drawing that took it holds the texture on).
struct WebGLSnapshot {
  SPTextureFrame frame;
};

// The frame drawImage and createPattern take from an image or a canvas,
// after the use rule; a WebGL canvas gives a copy of its current drawing.
// Called for every drawImage: the class check alone takes the engine's lock
// (it answers false for a value that is no object), and the node is reached
// without a reference of its own; the object's holder keeps it.
const SPTextureFrame* resolveImageSource(JSContextRef ctx, JSValueRef value) {
  JSImage* clazz = JSImage::existingInstance();
  if (clazz == nullptr || ctx == nullptr || value == nullptr) return nullptr;
  SPWebKitNode* holder = JSAbstractObject::privateOf<SPWebKitNode>(ctx, value, clazz);
  WebKitTexture* node = holder != nullptr ? dynamic_cast<WebKitTexture*>(holder->get()) : nullptr;
  if (node == nullptr) return nullptr;
  if (node->isWebGLCanvas()) {
    SPTextureFrame& snapshot = PageRealm::of(ctx).state<WebGLSnapshot>().frame;
    snapshot = snapshotWebGLCanvas(*node);
    return &snapshot;
  }
  node->prepareForUse();
  return &node->getTextureFrame();
}

// An image that gets another source leaves the old one: its cache entry,
// and a frame that other images of that source share (they keep their
// picture); the node's old texture is released with its frame.
void leaveSource(const SPWebKitTexture& node) {
  JSImage::removeFromTextureCache(node);
  const SPTextureFrame& frame = node->getTextureFrame();
  if (frame.use_count() > 1 || node->hasPixels()) {
    node->setTextureFrame(std::make_shared<TextureFrame>(std::make_shared<Texture2D>()));
  }
}

// The node of `this` when it is an Image object (a canvas included). The
// object holds the node for as long as a call on it runs.
WebKitTexture* imageOf(JSContextRef ctx, JSValueRef value) {
  if (JSImage::existingInstance() == nullptr) return nullptr;
  SPWebKitNode* holder = JSImage::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? dynamic_cast<WebKitTexture*>(holder->get()) : nullptr;
}

// --- Static values.

JSValueRef GetSrc(JSContextRef ctx, WebKitTexture& node) { return JSUtilities::StringToJSValue(ctx, node.getSrc()); }

// A value whose string conversion throws makes the assignment throw that
// exception, and the image keeps its source.
void SetSrc(JSContextRef ctx, WebKitTexture& image, JSValueRef value) {
  const SPWebKitTexture node = image.getSPThis<WebKitTexture>();
  const std::string src = JSUtilities::ValueToString(ctx, value);
  if (src != node->getSrc()) leaveSource(node);
  node->setSrc(src);
  node->loadStarted();
  if (node->isLazyLoad()) {
    // Loaded by the use rule on first use.
    JSImage::onImageLoaded(node);
    return;
  }
  PageRuntime* context = node->getPage().get();
  const SPWebKitVirtualTimeline timeline = context != nullptr ? context->getVirtualTimeline() : nullptr;
  if (!timeline) {
    JSImage::onImageError(node);
    return;
  }
  timeline->addDeferredCall([node]() { JSImage::ImageSrcCallback(node); });
}

// The use rule of the width and height getters.
void useForSize(WebKitTexture& node) {
  if (node.getElementSize().width != 0) return;
  if (!node.hasPixels() && (node.isLazyLoad() || node.isReloadable()) && !node.getSrc().empty()) {
    node.reloadTextureFromSrc();
  }
  if (WebKitTexture::getMaxMemory() != 0) node.markAsUsed();
}

JSValueRef GetWidth(JSContextRef ctx, WebKitTexture& node) {
  useForSize(node);
  return JSValueMakeNumber(ctx, node.getElementSize().width);
}

JSValueRef GetHeight(JSContextRef ctx, WebKitTexture& node) {
  useForSize(node);
  return JSValueMakeNumber(ctx, node.getElementSize().height);
}

// An image's own size is its element size (width and height are read-only
// here): 0 until it has loaded. A canvas has no such property.
JSValueRef GetNaturalWidth(JSContextRef ctx, WebKitTexture& node) {
  return node.getTagName() == "canvas" ? JSValueMakeUndefined(ctx) : GetWidth(ctx, node);
}

JSValueRef GetNaturalHeight(JSContextRef ctx, WebKitTexture& node) {
  return node.getTagName() == "canvas" ? JSValueMakeUndefined(ctx) : GetHeight(ctx, node);
}

JSValueRef GetOpaque(JSContextRef ctx, WebKitTexture& node) {
  return JSValueMakeBoolean(ctx, node.getTextureFrame()->isOpaque());
}

void SetOpaque(JSContextRef ctx, WebKitTexture& node, JSValueRef value) {
  node.getTextureFrame()->setOpaque(JSValueToBoolean(ctx, value));
}

JSValueRef GetLazyLoad(JSContextRef ctx, WebKitTexture& node) { return JSValueMakeBoolean(ctx, node.isLazyLoad()); }

void SetLazyLoad(JSContextRef ctx, WebKitTexture& node, JSValueRef value) {
  node.setLazyLoad(JSValueToBoolean(ctx, value));
}

// width and height are read-only.
VREK_JS_GETTER(GetSrcEntry, Image, imageOf, src, GetSrc)
VREK_JS_SETTER(SetSrcEntry, Image, imageOf, src, SetSrc)
VREK_JS_GETTER(GetOpaqueEntry, Image, imageOf, mirethOpaque, GetOpaque)
VREK_JS_SETTER(SetOpaqueEntry, Image, imageOf, mirethOpaque, SetOpaque)
VREK_JS_GETTER(GetLazyLoadEntry, Image, imageOf, mirethLazyLoad, GetLazyLoad)
VREK_JS_SETTER(SetLazyLoadEntry, Image, imageOf, mirethLazyLoad, SetLazyLoad)
VREK_JS_GETTER(GetWidthEntry, Image, imageOf, width, GetWidth)
VREK_JS_GETTER(GetHeightEntry, Image, imageOf, height, GetHeight)
VREK_JS_GETTER(GetNaturalWidthEntry, Image, imageOf, naturalWidth, GetNaturalWidth)
VREK_JS_GETTER(GetNaturalHeightEntry, Image, imageOf, naturalHeight, GetNaturalHeight)

// --- Functions.

JSValueRef Dispose(JSContextRef, WebKitTexture& node, size_t, const JSValueRef[], JSValueRef*) {
  JSImage::disposeTexture(node.getSPThis<WebKitTexture>());
  return nullptr;
}

VREK_JS_FUNCTION(DisposeEntry, Image, imageOf, dispose, Dispose, 0, SILENT)

JSObjectRef Construct(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return JSImage::JSClass()->makeObject(ctx);
}

void Initialize(JSContextRef ctx, JSObjectRef object) { JSUtilities::SetPropertyAsBool(ctx, object, "complete", false, false); }

const JSStaticValue kStaticValues[] = {
    {"src", GetSrcEntry, SetSrcEntry, kJSPropertyAttributeNone},
    JSNode::eventHandler("onload"),
    JSNode::eventHandler("onerror"),
    {"mirethOpaque", GetOpaqueEntry, SetOpaqueEntry, kJSPropertyAttributeNone},
    {"mirethLazyLoad", GetLazyLoadEntry, SetLazyLoadEntry, kJSPropertyAttributeNone},
    {"vrekLoadDisposed", GetLazyLoadEntry, SetLazyLoadEntry, kJSPropertyAttributeNone},
    {"width", GetWidthEntry, nullptr, kJSPropertyAttributeReadOnly},
    {"height", GetHeightEntry, nullptr, kJSPropertyAttributeReadOnly},
    {"naturalWidth", GetNaturalWidthEntry, nullptr, kJSPropertyAttributeReadOnly},
    {"naturalHeight", GetNaturalHeightEntry, nullptr, kJSPropertyAttributeReadOnly},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kStaticFunctions[] = {
    {"dispose", DisposeEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

// `Image[Symbol.hasInstance]`: the prototype chain as for any constructor,
// except that a canvas is no image element although its class is built on
// the image's. Engines tell the two sources apart with instanceof and wait
// for an image to be `complete` before they upload it.
JSValueRef HasInstance(JSContextRef ctx, JSObjectRef thisObject, const JSValueRef argv[]) {
  if (!JSValueIsObject(ctx, argv[0])) return JSValueMakeBoolean(ctx, false);
  JSCanvas* canvas = JSCanvas::existingInstance();
  if (canvas != nullptr && JSValueIsObjectOfClass(ctx, argv[0], canvas->getClass())) {
    return JSValueMakeBoolean(ctx, false);
  }
  JSValueRef prototype = JSUtilities::GetPropertyAsJSValue(ctx, thisObject, "prototype");
  if (prototype == nullptr || !JSValueIsObject(ctx, prototype)) return JSValueMakeBoolean(ctx, false);
  JSValueRef link = JSObjectGetPrototype(ctx, JSValueToObject(ctx, argv[0], nullptr));
  while (link != nullptr && JSValueIsObject(ctx, link)) {
    if (JSValueIsStrictEqual(ctx, link, prototype)) return JSValueMakeBoolean(ctx, true);
    link = JSObjectGetPrototype(ctx, JSValueToObject(ctx, link, nullptr));
  }
  return JSValueMakeBoolean(ctx, false);
}

// The function's `this` is the constructor asked, or a class built on it:
// any receiver reaches it.
JSImage* anyReceiver(JSContextRef, JSValueRef) { return JSImage::existingInstance(); }

JSValueRef answerFalse(JSContextRef ctx) { return JSValueMakeBoolean(ctx, false); }

JSValueRef HasInstanceEntry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                            JSValueRef* exception) {
  return utils::invoke<JSImage>("Image[Symbol.hasInstance]", 1, utils::Arity::SILENT, answerFalse, anyReceiver, ctx,
                                thisObject, argc, exception,
                                [&](JSImage&) { return HasInstance(ctx, thisObject, argv); });
}

// Defines constructor[Symbol.hasInstance] as Object.defineProperty does:
// Function.prototype's own is read-only, so a plain assignment would not
// take. Runs before any script of the page.
void defineHasInstance(JSContextRef ctx, JSObjectRef constructor) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSObjectRef object = JSUtilities::GetPropertyAsJSObject(ctx, global, "Object");
  JSObjectRef symbol = JSUtilities::GetPropertyAsJSObject(ctx, global, "Symbol");
  JSObjectRef define = object != nullptr ? JSUtilities::GetPropertyAsJSObject(ctx, object, "defineProperty") : nullptr;
  JSValueRef key = symbol != nullptr ? JSUtilities::GetPropertyAsJSValue(ctx, symbol, "hasInstance") : nullptr;
  if (define == nullptr || key == nullptr || !JSValueIsSymbol(ctx, key)) return;
  JSObjectRef descriptor = JSObjectMake(ctx, nullptr, nullptr);
  JSUtilities::SetPropertyAsJSObject(ctx, descriptor, "value",
                                     JSObjectMakeFunctionWithCallback(ctx, nullptr, HasInstanceEntry), false);
  const JSValueRef arguments[] = {constructor, key, descriptor};
  JSValueRef exception = nullptr;
  JSObjectCallAsFunction(ctx, define, object, 3, arguments, &exception);
  if (exception != nullptr) JSUtilities::PrintException(ctx, exception, "JS", "Image", false);
}

}  // namespace

// --- The class.

void JSImage::init() {
  className = "Image";
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Image";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  definition.initialize = Initialize;
  createClass(definition, JSNode::JSClass());
  JSCanvasRenderingContext2D::setImageSourceResolver(resolveImageSource);
}

JSObjectRef JSImage::makeObject(JSContextRef ctx) {
  const SPWebKitTexture node = WebKitTexture::New(ctx, std::make_shared<TextureFrame>(std::make_shared<Texture2D>()));
  node->setLayoutMode(NODE_LAYOUT_ABSOLUTE);
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(node));
}

void JSImage::exposeConstructor(JSContextRef ctx) {
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, Construct);
  nameConstructor(ctx, constructor);
  defineHasInstance(ctx, constructor);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "Image", constructor, false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "HTMLImageElement", constructor, false);
}

// Host entry: the class ends with the last page's global context, whose end
// makes that page current.
void JSImage::end() {
  clearTextureCache();
  PageRealm::current().state<WebGLSnapshot>().frame.reset();
  WebKitTexture::clearTextureReducerRules();
  JSCanvasRenderingContext2D::setImageSourceResolver(nullptr);
  JSAbstractObject::end();
}

SPWebKitTexture JSImage::textureOf(JSContextRef ctx, JSValueRef value) {
  JSImage* clazz = existingInstance();
  if (clazz == nullptr || ctx == nullptr || value == nullptr) return SPWebKitTexture();
  SPWebKitNode* holder = privateOf<SPWebKitNode>(ctx, value);
  if (holder == nullptr || !*holder) return SPWebKitTexture();
  return std::dynamic_pointer_cast<WebKitTexture>(*holder);
}

// --- Loading.

SPData JSImage::parseBase64Image(const std::string& address, FileSystem::FileFormat* format) {
  // A fragment belongs to the address, not to the data.
  const std::string src = address.substr(0, address.find('#'));
  const size_t slash = src.find('/');
  const size_t semicolon = src.find(';');
  const size_t comma = src.find(',');
  if (slash == std::string::npos || semicolon == std::string::npos || comma == std::string::npos ||
      !(slash < semicolon && semicolon < comma)) {
    throw IllegalArgumentException("The given image src format is not base64");
  }
  const std::string name = util::StringUtils::trim(src.substr(slash + 1, semicolon - slash - 1));
  const std::string encoding = util::StringUtils::trim(src.substr(semicolon + 1, comma - semicolon - 1));
  if (util::StringUtils::toLowerCase(encoding) != "base64") {
    throw IllegalArgumentException("The given image src format is not base64");
  }
  std::string payload;
  payload.reserve(src.size() - comma - 1);
  for (size_t i = comma + 1; i < src.size(); ++i) {
    if (!isAsciiWhitespace(src[i])) payload.push_back(src[i]);
  }
  SPData data = util::Base64::decode(payload);
  const std::string lower = util::StringUtils::toLowerCase(name);
  if (format != nullptr) {
    if (lower == "jpg" || lower == "jpeg") {
      *format = FileSystem::FILE_FORMAT_JPEG;
    } else if (lower == "png") {
      *format = FileSystem::FILE_FORMAT_PNG;
    } else if (lower == "gif") {
      *format = FileSystem::FILE_FORMAT_GIF;
    }
  }
  return data;
}

namespace {

// The live nodes of the node's own page that loaded its source.
std::vector<SPWebKitTexture> cachedNodesOf(const SPWebKitTexture& node);

}  // namespace

void JSImage::ImageSrcCallback(const SPWebKitTexture& node) {
  if (node->isEnded()) return;
  VREK_LOG_DEBUG_TAG("JS", "\n Loading Image %s", node->getLogName().c_str());
  util::ScopeProfiler scope("JSImage::ImageSrcCallback");
  try {
    if (node->isDataImageSrc()) {
      FileSystem::FileFormat format = FileSystem::FILE_FORMAT_UNKNOWN;
      const SPData data = parseBase64Image(node->getSrc(), &format);
      loadImageFromSPData(data, node, format);
      return;
    }
    for (const SPWebKitTexture& cached : cachedNodesOf(node)) {
      if (cached->hasPixels()) {
        loadImageFromCachedTextureFrame(node, cached->getTextureFrame());
        return;
      }
    }
    // Through the image's own page: its location resolves the source, and
    // the answer comes with that page current.
    PageRuntime* context = node->getPage().get();
    if (context == nullptr) VREK_THROW(IllegalStateException, "There is no document context");
    const std::string requested = node->getSrc();
    context->loadResourceAsync(requested, [node, requested](const SPData& data, const SPError& error) {
      imageWebCallback(node, requested, data, error);
    });
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Cannot load the image '%s': %s", node->getLogName().c_str(),
                       Exception::reasonOf(e.what()).c_str());
    onImageError(node);
  } catch (...) {
    VREK_LOG_ERROR_TAG("JS", "\n Exception loading Image: %s Exception: Unknown", node->getLogName().c_str());
    onImageError(node);
  }
}

void JSImage::imageWebCallback(const SPWebKitTexture& node, const std::string& requestedSrc, const SPData& data,
                               const SPError& error) {
  if (node->isEnded()) return;
  // The image has another source now; that load reports the outcome, and
  // this one is answered without an event.
  if (node->getSrc() != requestedSrc) {
    node->loadAnswered();
    return;
  }
  if (error) {
    VREK_LOG_ERROR_TAG("JS", "Cannot load the image '%s': %s", node->getLogName().c_str(),
                       Exception::reasonOf(error->getMessage()).c_str());
    onImageError(node);
  } else if (data) {
    loadImageFromSPData(data, node, io::AbstractFileSystem::getFileFormat(data));
  } else {
    VREK_LOG_ERROR_TAG("JS", "\n Exception loading Image: %s Exception: Unkown", node->getLogName().c_str());
    onImageError(node);
  }
}

void JSImage::loadImageFromSPData(const SPData& data, const SPWebKitTexture& node, FileSystem::FileFormat format) {
  util::ScopeProfiler scope("JSImage::loadImageFromSPData");
  Image::ImageFormat imageFormat = Image::IMAGE_FORMAT_OTHER;
  if (format == FileSystem::FILE_FORMAT_JPEG) imageFormat = Image::IMAGE_FORMAT_JPEG;
  if (format == FileSystem::FILE_FORMAT_PNG) imageFormat = Image::IMAGE_FORMAT_PNG;
  if (format == FileSystem::FILE_FORMAT_GIF) imageFormat = Image::IMAGE_FORMAT_GIF;
  SPImage image = std::make_shared<Image>();
  const bool decoded = image->initWithData(data, imageFormat);
  if (data) data->release();
  const uint32_t maximum = maxTextureSide(*node);

  if (!decoded || node->isEnded()) {
    if (!node->getLogName().empty()) VREK_LOG_ERROR_TAG("JS", "\n Failed to load Image: %s", node->getLogName().c_str());
    disposeTexture(node);
    onImageError(node);
    return;
  }
  const uint32_t width = static_cast<uint16_t>(image->getWidth());
  const uint32_t height = static_cast<uint16_t>(image->getHeight());
  if (width > maximum || height > maximum) {
    VREK_LOG_ERROR_TAG("JS", "%s image (%ux%u) exceeds max texture size (%u)", node->getSrc().c_str(), width, height,
                       maximum);
    onImageError(node);
    return;
  }
  // Past the page's memory budget the image fails to load, as a browser's
  // does when it cannot hold the picture.
  if (!NativeMemory::request(node->getPage().get(), node->getMemoryCharge(), static_cast<uint64_t>(width) * height * 4u,
                             "an image of " + std::to_string(width) + " x " + std::to_string(height))) {
    image.reset();
    disposeTexture(node);
    onImageError(node);
    return;
  }
  if (webGLInUse(*node)) {
    // WebGL uploads images itself: keep the pixels, make no texture.
    node->setKeptImage(image);
    node->setSize(Dimension2D(static_cast<float>(width), static_cast<float>(height)));
    onImageLoaded(node);
    NativeMemory::reportExternalMemory(node->getPage().get(), static_cast<int32_t>(std::min<uint64_t>(
        static_cast<uint64_t>(width) * height * 4u, INT32_MAX)));
    if (node->isLazyLoad()) disposeTexture(node);
    return;
  }
  if (node->createTextureFromImage(image, true)) {
    VREK_LOG_DEBUG_TAG("JS", "\n Image Loaded successfully: %s", node->getLogName().c_str());
    node->setSize(Dimension2D(static_cast<float>(width), static_cast<float>(height)));
    addToTextureCache(node);
    onImageLoaded(node);
    NativeMemory::reportExternalMemory(node->getPage().get(), node->getMemoryUsage());
  } else {
    VREK_LOG_ERROR_TAG("JS", "\n Image Loaded but cant create texture: %s", node->getLogName().c_str());
    onImageError(node);
  }
}

void JSImage::loadImageFromCachedTextureFrame(const SPWebKitTexture& node, const SPTextureFrame& frame) {
  node->setTextureFrame(frame);
  // The image's own size, also when the shared frame was reduced.
  node->setSize(node->getDrawSize());
  addToTextureCache(node);
  VREK_LOG_DEBUG_TAG("JS", "\n Image Loaded from cache: %s", node->getLogName().c_str());
  onImageLoaded(node);
}

void JSImage::onImageLoaded(const SPWebKitTexture& node) {
  PageRuntime* context = node->getPage().get();
  JSContextRef ctx = context != nullptr ? context->getGlobalContext() : nullptr;
  if (ctx != nullptr && node->getJSObject() != nullptr && !node->isEnded()) {
    JSUtilities::SetPropertyAsBool(ctx, node->getJSObject(), "complete", true, false);
  }
  node->dispatchEvent("load");
  // Done loading; an attached image lives with its tree.
  node->loadAnswered();
}

void JSImage::onImageError(const SPWebKitTexture& node) {
  node->dispatchEvent("error");
  node->loadAnswered();
}

// --- The cache: the page's (PageTextures). A node's own page keeps its
// entries, also when its load completes while another page is current.

namespace {

PageTextures::SourceCache* cacheOf(const SPWebKitTexture& node) {
  PageTextures* page = node->getPageTextures();
  return page != nullptr ? &page->getSourceCache() : nullptr;
}

PageTextures::SourceCache* cacheOfCurrentPage() {
  PageTextures* page = PageTextures::ofCurrentPage();
  return page != nullptr ? &page->getSourceCache() : nullptr;
}

// The live nodes the cache holds for src; the gone ones leave it.
std::vector<SPWebKitTexture> liveCachedNodes(PageTextures::SourceCache* textureCache, const std::string& src) {
  std::vector<SPWebKitTexture> nodes;
  if (textureCache == nullptr) return nodes;
  auto entry = textureCache->find(src);
  if (entry == textureCache->end()) return nodes;
  std::vector<std::weak_ptr<WebKitTexture>>& list = entry->second;
  for (auto it = list.begin(); it != list.end();) {
    SPWebKitTexture held = it->lock();
    if (!held || held->isEnded()) {
      it = list.erase(it);
      continue;
    }
    nodes.push_back(held);
    ++it;
  }
  if (list.empty()) textureCache->erase(entry);
  return nodes;
}

std::vector<SPWebKitTexture> cachedNodesOf(const SPWebKitTexture& node) {
  return liveCachedNodes(cacheOf(node), node->getSrc());
}

}  // namespace

void JSImage::addToTextureCache(const SPWebKitTexture& node) {
  PageTextures::SourceCache* textureCache = cacheOf(node);
  if (textureCache == nullptr) return;
  std::vector<std::weak_ptr<WebKitTexture>>& list = (*textureCache)[node->getSrc()];
  for (const std::weak_ptr<WebKitTexture>& entry : list) {
    if (entry.lock() == node) return;
  }
  list.push_back(node);
}

void JSImage::removeFromTextureCache(const SPWebKitTexture& node) {
  PageTextures::SourceCache* textureCache = cacheOf(node);
  if (textureCache == nullptr) return;
  auto entry = textureCache->find(node->getSrc());
  if (entry == textureCache->end()) return;
  std::vector<std::weak_ptr<WebKitTexture>>& list = entry->second;
  for (auto it = list.begin(); it != list.end();) {
    const SPWebKitTexture held = it->lock();
    it = (!held || held == node) ? list.erase(it) : it + 1;
  }
  if (list.empty()) textureCache->erase(entry);
}

void JSImage::disposeTexture(const SPWebKitTexture& node) {
  node->unloadTexture();
  if (PageTextures::SourceCache* textureCache = cacheOf(node)) textureCache->erase(node->getSrc());
}

// Host entry points (hosts and tests): the current page's cache.
std::vector<SPWebKitTexture> JSImage::cachedNodes(const std::string& src) {
  return liveCachedNodes(cacheOfCurrentPage(), src);
}

void JSImage::clearTextureCache() {
  if (PageTextures* page = PageTextures::ofCurrentPage()) page->clearSourceCache();
}

size_t JSImage::getTextureCacheSize() {
  const PageTextures::SourceCache* textureCache = cacheOfCurrentPage();
  return textureCache != nullptr ? textureCache->size() : 0;
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
