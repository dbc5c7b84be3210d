/*
 * Shows an image or canvas as a node of the page and manages the life of its pixels. Nodes
 * register with their page's PageTextures, reached through the page field, and after a texture
 * change capped nodes have their memory recounted there and the page's limit enforced. Pixels can
 * therefore be dropped while the node lives; prepareForUse brings them back from the kept image or
 * from src just before drawing. A screen canvas takes another path: layout sets the transform of
 * the shared screen context, and rendering hands over to the scene renderer instead of drawing a
 * texture.
 */
#include "tarvo/js/dom/WebKitTexture.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/js/page/PageTextures.h"

namespace tarvo {
namespace js {

using graphics::GraphicsContext;
using graphics::SPGraphicsContext;

// Host entry point: a node of the current page.
SPWebKitTexture WebKitTexture::New(const SPTextureFrame& frame) {
  PageRuntime* owner = PageRuntime::getInstance();
  SPWebKitTexture node = std::make_shared<WebKitTexture>(owner, frame);
  PageTextures::of(*owner).add(node.get());
  return node;
}

// Registration happens here and not in the constructor, so a node built directly is unknown to
// PageTextures until joinPage. When ctx has no page the node is still made, but unregistered.
SPWebKitTexture WebKitTexture::New(JSContextRef ctx, const SPTextureFrame& frame) {
  PageRuntime* owner = PageRuntime::of(ctx);
  SPWebKitTexture node = std::make_shared<WebKitTexture>(owner, frame);
  if (owner != nullptr) PageTextures::of(*owner).add(node.get());
  return node;
}

WebKitTexture::WebKitTexture(PageRuntime* owner, const SPTextureFrame& frame)
    : WebKitNode(owner, "img"), textureFrame(frame) {
  // Rejecting null here, together with setTextureFrame ignoring null, lets the other methods
  // dereference textureFrame without a test.
  if (!frame) VREK_THROW(NullPointerException, "A texture node needs a texture frame");
  size = Dimension2D(frame->getRect().width, frame->getRect().height);
  enableLayout();
  setTouchEnabled(true);
  setVisible(true);
  setLayoutMode(owner != nullptr ? owner->getSettings().defaultLayoutMode : PageSettings().defaultLayoutMode);
}

// PageTextures holds plain pointers, so a node still registered has to leave before its memory
// goes.
WebKitTexture::~WebKitTexture() { release(); }

void WebKitTexture::joinPage(JSContextRef ctx) {
  // Read before the base class call, which may change the node's page; comparing it with owner
  // afterwards shows whether the pixels need a new budget.
  PageRuntime* const before = getPage().get();
  WebKitNode::joinPage(ctx);
  PageRuntime* const owner = PageRuntime::of(ctx);
  if (owner == nullptr) return;
  PageTextures& textures = PageTextures::of(ctx);
  if (page != &textures) textures.add(this);
  // Nothing moves when the page is the same, when the base class did not take the node over, or
  // when no bytes are charged.
  if (owner == before || getPage().get() != owner || memoryCharge.getBytes() == 0) return;
  // The pixels move to the new page's budget. Refused there, the node lets
  // them go, as an image past the budget loads none: they leave the first
  // page's budget all the same.
  if (!NativeMemory::request(owner, memoryCharge, memoryCharge.getBytes(),
                             "the pixels of an <" + getTagName() + "> that joined the page")) {
    unloadTexture();
    memoryCharge.release();
  }
}

void WebKitTexture::release() {
  keptImage.reset();
  if (page != nullptr) page->remove(this);
}

// --- Fields.

void WebKitTexture::setTextureFrame(const SPTextureFrame& frame) {
  if (!frame) return;
  textureFrame = frame;
  // The node is stamped as used before the limit is enforced, so enforcement sees a fresh use
  // number for it. Enforcing comes last because it may drop textures, and the layout has by then
  // taken up the new frame.
  if (isCapped()) {
    markAsUsed();
    page->recountMemory();
  }
  updateLayoutTree();
  if (isCapped()) page->enforceMaxMemory();
}

void WebKitTexture::setSrc(const std::string& value) {
  src = value;
  logName = isDataImageSrc() ? std::string("data:image") : src;
}

// Eleven is the length of "data:image/". The text may stand anywhere in src, not just at its
// start.
bool WebKitTexture::isDataImageSrc() const { return src.size() >= 11 && src.find("data:image/") != std::string::npos; }

void WebKitTexture::setKeptImage(const SPImage& image) {
  keptImage = image;
  // Stays true after the kept image is gone, so prepareForUse may later load from src even when
  // lazyLoad is off.
  reloadable = true;
  if (isCapped()) {
    markAsUsed();
    page->recountMemory();
    page->enforceMaxMemory();
  }
}

void WebKitTexture::loadStarted() {
  // Loads may overlap, so the hold on the JS object ends with the last answer: two starts and two
  // answers take the count through 1, 2, 1, 0, and only the 0 lets go. An answer without a start
  // leaves the count at 0.
  ++pendingLoads;
  protectJSObject(Hold::WORK);
}

void WebKitTexture::loadAnswered() {
  if (pendingLoads > 0) --pendingLoads;
  if (pendingLoads == 0) unprotectJSObject(Hold::WORK);
}

void WebKitTexture::markAsUsed() {
  if (page != nullptr) lastUse = page->nextUse();
}

int32_t WebKitTexture::getMemoryUsage() const {
  // Usage is counted in 64 bits; anything above INT32_MAX is reported as INT32_MAX rather than
  // wrapping to a negative number.
  return static_cast<int32_t>(std::min<uint64_t>(PageTextures::bytesOf(*this), INT32_MAX));
}

const graphics::RenderDefaults& WebKitTexture::getRenderDefaults() const {
  PageRuntime* owner = getPage().existing();
  return owner != nullptr ? owner->getSettings().render : graphics::RenderDefaults::process();
}

bool WebKitTexture::hasPixels() const {
  return textureFrame && textureFrame->getTexture() && textureFrame->getTexture()->getPixelsWide() > 0;
}

// --- Textures.

bool WebKitTexture::createTextureFromImage(SPImage& image, bool releaseImage) {
  // Held here: the cap or the reducer may replace the frame's texture below.
  const SPTexture2D texture = textureFrame->getTexture();
  const graphics::RenderDefaults& defaults = getRenderDefaults();
  const bool uploaded = texture->initWithImage(image, defaults);
  if (image) textureFrame->setOpaque(!image->hasAlphaChannel());
  if (releaseImage) {
    // The kept image may be what the caller handed in.
    if (image == keptImage) keptImage.reset();
    image.reset();
  }
  // After a failed upload the rect, scale and size keep their old values, but the opaque mark is
  // already updated and, with releaseImage, the caller's image is already reset.
  if (!uploaded) return false;

  const Dimension2D content = texture->getContentSize();
  textureFrame->setRect(Rect(0, 0, content.width, content.height));
  textureFrame->setScale(1.0f);
  const int32_t threshold = defaults.textureReducerThreshold;
  if (isCapped()) {
    markAsUsed();
    page->recountMemory();
    page->enforceMaxMemory();
  }

  const SPTextureReducerRules reducerRules = page != nullptr ? page->getTextureReducerRules() : nullptr;
  // A threshold below 1 turns the reduction off. With 1024, a 1500 x 800 image is oversized
  // because one side is enough, while 1024 x 1024 is not. Without reducer rules each oversized
  // image is reduced; with them, only those whose src passes the check.
  const bool oversized = threshold >= 1 && (texture->getPixelsHigh() > static_cast<uint32_t>(threshold) ||
                                            texture->getPixelsWide() > static_cast<uint32_t>(threshold));
  if (oversized && (!reducerRules || reducerRules->check(src)) && texture->getPixelsWide() > 0) {
    // Once, to half size, however far the image exceeds the threshold.
    const Dimension2D half(content.width * 0.5f, content.height * 0.5f);
    SPGraphicsContext reducer = GraphicsContext::createGraphicsContext();
    reducer->setRenderDefaults(defaults);
    SPTextureFrame reduced = reducer->initRenderToTexture(static_cast<uint32_t>(half.width),
                                                          static_cast<uint32_t>(half.height),
                                                          GraphicsContext::InitializationOptions());
    reducer->drawImage(textureFrame, 0, 0, half.width, half.height);
    // Flushed before the frame is swapped, while the full-size texture this draw reads is still
    // held.
    reducer->flush();
    // For 1500 x 800 the target is 750 x 400. If its frame starts at scale 1 it ends at 0.5, and
    // getDrawSize gives 750 / 0.5 = 1500 again.
    if (reduced) {
      // One frame unit stays one pixel of the full image.
      reduced->setScale(reduced->getScale() * 0.5f);
      reduced->setOpaque(textureFrame->isOpaque());
      setTextureFrame(reduced);
    }
  }

  GraphicsContext::notifyTextureDirty();
  updateLayoutTree();
  // Goes through the frame and not the local texture, because the reduction may have put another
  // texture there.
  if (!defaults.antialias) textureFrame->getTexture()->setAliasTexParameters();
  size = content;
  return true;
}

void WebKitTexture::unloadTexture() {
  // An empty texture replaces the old one while the frame keeps its rect and scale, so getDrawSize
  // still answers as before. Other nodes sharing this frame lose the pixels too.
  textureFrame->setTexture(std::make_shared<Texture2D>());
  keptImage.reset();
  if (isCapped()) page->recountMemory();
}

void WebKitTexture::reloadTextureFromSrc() {
  VREK_LOG_INFO_TAG("JS", "Reloading texture %s", src.c_str());
  try {
    if (keptImage) {
      // A second pointer to the same image, so createTextureFromImage finds it equal to keptImage
      // and drops both, even when the upload returns false. If the upload throws, keptImage
      // survives for the next attempt.
      SPImage image = keptImage;
      createTextureFromImage(image, true);
      keptImage.reset();
      return;
    }
    PageRuntime* context = getPage().get();
    if (context == nullptr) VREK_THROW(IllegalStateException, "The image's page has ended");
    SPData data = context->getResourceLoader().load(src);
    SPImage image = std::make_shared<Image>();
    const bool decoded = image->initWithData(data, Image::getImageFormat(data));
    // The encoded bytes are let go before the upload, and also when decoding reports failure.
    if (data) data->release();
    if (!decoded) VREK_THROW(IllegalStateException, "The image cannot be decoded");
    createTextureFromImage(image, true);
  } catch (const std::exception& e) {
    // Errors end here, including those thrown above, so drawing goes on without the image.
    VREK_LOG_ERROR_TAG("JS", "Error reloading texture from src '%s': %s", src.c_str(), e.what());
  }
}

void WebKitTexture::prepareForUse() {
  // Pixels that were dropped, or never loaded for a lazy image, come back here. A failed load
  // leaves the node without pixels, so the next use tries again.
  if (textureFrame && !hasPixels() && (lazyLoad || reloadable) && !src.empty()) reloadTextureFromSrc();
  if (isCapped()) markAsUsed();
}

Dimension2D WebKitTexture::getDrawSize() const {
  if (screenCanvas || !textureFrame) return size;
  // A 400 x 200 rect at scale 0.5 draws as 800 x 400. A scale of zero or less counts as 1.
  const float scale = textureFrame->getScale() > 0 ? textureFrame->getScale() : 1.0f;
  return Dimension2D(textureFrame->getRect().width / scale, textureFrame->getRect().height / scale);
}

// --- Node.

float WebKitTexture::viewportScale() const {
  PageRuntime* owner = getPage().existing();
  return owner != nullptr ? owner->getDocument().getViewportScale() : 1.0f;
}

Dimension2D WebKitTexture::getSize() {
  const float scale = viewportScale();
  const float divisor = scale > 0 ? scale : 1.0f;
  Dimension2D content = size;
  if (!screenCanvas && textureFrame && textureFrame->getTexture()) {
    const Dimension2D textured = textureFrame->getTexture()->getContentSize();
    // An image takes its texture's size even when that is zero; a canvas keeps its own size until
    // its texture has a width. With a viewport scale of 2, a 300 x 150 texture measures 150 x 75.
    if (textured.width > 0 || !isCanvasElement()) content = textured;
  }
  return Dimension2D(content.width / divisor, content.height / divisor);
}

void WebKitTexture::updateLayout() {
  WebKitNode::updateLayout();
  if (!screenCanvas || webGLCanvas) return;
  PageRuntime* context = getPage().get();
  if (context == nullptr || !context->getSceneRenderer()) return;
  const graphics::SPGraphicsContext& scene = context->getSceneRenderer()->getGraphicsContext();
  // The size is a divisor below, so an empty canvas leaves the scene's transform as it was.
  if (!scene || size.width <= 0 || size.height <= 0) return;
  const float scale = context->getDocument().getViewportScale() > 0 ? context->getDocument().getViewportScale() : 1.0f;
  const Rect& laidOut = getLayoutRect();
  const Rect r(laidOut.x * scale, laidOut.y * scale, laidOut.width * scale, laidOut.height * scale);
  if (!(r.width > 0) || !(r.height > 0)) return;
  const float ratioX = r.width / size.width;
  const float ratioY = r.height / size.height;
  // The transform scales both axes by the larger ratio k, and the viewport is enlarged on the
  // other axis to make up for it. A 400 x 300 canvas laid out at 800 x 300 has ratios 2 and 1, so
  // k is 2, ax 1 and ay 2; k / ax = 2 and k / ay = 1 are the wanted ratios.
  const float k = std::max(ratioX, ratioY);
  const float ax = ratioX < ratioY ? ratioY / ratioX : 1.0f;
  const float ay = ratioY < ratioX ? ratioX / ratioY : 1.0f;
  const float width = static_cast<float>(scene->getWidth());
  const float height = static_cast<float>(scene->getHeight());
  TransformationMatrix base;
  base.translate(ax * r.x, -(ay * r.y));
  base.translate(0, ay * height);
  // Canvas y runs downwards, hence the negative scale. With ay 1, a screen 600 high and r.y 50,
  // the canvas's top edge lands at 550 from the bottom.
  base.scale(k, -k);
  scene->setBaseTransform(base);
  scene->setViewport(Rect(0, 0, ax * width, ay * height));
  const bool partial = r.x > 0 || r.y > 0 || r.x + r.width < width || r.y + r.height < height;
  // The scissor is measured from the bottom: on a screen 600 high, r.y 50 and height 300 give 600
  // - 50 - 300 = 250. A canvas covering the screen sets the empty rect, which means no scissor.
  scene->setScissorRect(partial ? Rect(r.x, height - r.y - r.height, r.width, r.height) : Rect(0, 0, 0, 0));
}

bool WebKitTexture::hasGLTexture() const {
  return textureFrame && textureFrame->getTexture() && textureFrame->getTexture()->getName() != 0;
}

void WebKitTexture::render(const graphics::SPGraphicsContext& context) {
  WebKitNode::render(context);
  if (!context) return;
  if (screenCanvas) {
    PageRuntime* document = getPage().get();
    if (document != nullptr && document->getSceneRenderer()) document->getSceneRenderer()->flushScreenCanvas();
    return;
  }
  // Has to come before the texture test, since it may load the very texture tested for.
  prepareForUse();
  if (!hasGLTexture()) return;
  const float scale = viewportScale();
  const Rect& r = getLayoutRect();
  context->drawImage(textureFrame, r.x * scale, r.y * scale, r.width * scale, r.height * scale);
}

void WebKitTexture::drawToTarget(const graphics::SPGraphicsContext& context) {
  if (isVisible() && context && hasGLTexture()) {
    const float scale = viewportScale();
    const Rect& r = getLayoutRect();
    const float targetHeight = static_cast<float>(context->getHeight());
    textureFrame->setOpaque(true);
    // Here y is measured from the bottom: in a target 600 high at scale 1, a node at y 50 and 100
    // high is drawn at 600 - 150 = 450. Unlike render, this path does not reload dropped pixels.
    context->drawImage(textureFrame, r.x * scale, targetHeight - scale * (r.y + r.height), r.width * scale,
                       r.height * scale);
  }
}

bool WebKitTexture::isPropertyAttribute(const std::string& name, std::string& property) {
  if (name == "src" || name == "width" || name == "height") {
    property = name;
    return true;
  }
  return WebKitNode::isPropertyAttribute(name, property);
}

bool WebKitTexture::supportsEvent(const std::string& type) {
  return type == "load" || type == "error" || WebKitNode::supportsEvent(type);
}

bool WebKitTexture::isCanvasElement() const { return getTagName() == "canvas"; }

bool WebKitTexture::isVisible() const {
  if (!WebKitNode::isVisible()) return false;
  const SPTexture2D texture = textureFrame ? textureFrame->getTexture() : SPTexture2D();
  return screenCanvas || isCanvasElement() || (texture && texture->getContentSize().width > 0);
}

Point2D WebKitTexture::convertPointToLocal(const Point2D& point) {
  if (!isScaled()) return WebKitNode::convertPointToLocal(point);
  const Rect r = getRect();
  if (r.width == 0 || r.height == 0) return WebKitNode::convertPointToLocal(point);
  // Maps a point in the node's rect to content pixels. With a rect at (100, 50) of 200 x 100 and a
  // size of 400 x 200, the point (150, 100) becomes (100, 100).
  return Point2D((point.x - r.x) * size.width / r.width, (point.y - r.y) * size.height / r.height);
}

void WebKitTexture::end() {
  // The node leaves the page's texture list first, while its frame is still intact.
  if (page != nullptr) page->remove(this);
  keptImage.reset();
  // The frame stays set (never null) but its texture goes with this node
  // unless another node shares the frame.
  if (textureFrame.use_count() == 1) textureFrame = std::make_shared<TextureFrame>(std::make_shared<Texture2D>());
  WebKitNode::end();
}

// --- Host entry points: the current page's.

void WebKitTexture::setMaxMemory(uint64_t bytes) {
  // Without a current page the limit is dropped, not remembered for a later page.
  if (PageTextures* textures = PageTextures::ofCurrentPage()) textures->setMaxMemory(bytes);
}

uint64_t WebKitTexture::getMaxMemory() {
  const PageTextures* textures = PageTextures::ofCurrentPage();
  return textures != nullptr ? textures->getMaxMemory() : 0;
}

uint64_t WebKitTexture::getTotalMemory() {
  const PageTextures* textures = PageTextures::ofCurrentPage();
  return textures != nullptr ? textures->getTotalMemory() : 0;
}

void WebKitTexture::enforceMaxMemory() {
  if (PageTextures* textures = PageTextures::ofCurrentPage()) textures->enforceMaxMemory();
}

void WebKitTexture::logMemoryInfo() {
  if (const PageTextures* textures = PageTextures::ofCurrentPage()) textures->logMemoryInfo();
}

void WebKitTexture::setTextureReducerRules(const SPTextureReducerRules& rules) {
  if (PageTextures* textures = PageTextures::ofCurrentPage()) textures->setTextureReducerRules(rules);
}

void WebKitTexture::clearTextureReducerRules() { setTextureReducerRules(nullptr); }

SPTextureReducerRules WebKitTexture::getTextureReducerRules() {
  const PageTextures* textures = PageTextures::ofCurrentPage();
  return textures != nullptr ? textures->getTextureReducerRules() : nullptr;
}

void WebKitTexture::setDefaultLayoutMode(NodeLayoutMode mode) {
  PageRuntime::getInstance()->getSettings().defaultLayoutMode = mode;
}

NodeLayoutMode WebKitTexture::getDefaultLayoutMode() {
  // Uses only an existing page, so asking for the mode does not create one.
  PageRuntime* page = PageRuntime::getExistingInstance();
  return page != nullptr ? page->getSettings().defaultLayoutMode : PageSettings().defaultLayoutMode;
}

const std::unordered_set<WebKitTexture*>& WebKitTexture::getAllTextures() {
  // The method returns a reference, so the empty answer must outlive the call.
  static const std::unordered_set<WebKitTexture*> none;
  const PageTextures* textures = PageTextures::ofCurrentPage();
  return textures != nullptr ? textures->getNodes() : none;
}

}  // namespace js
}  // namespace tarvo
