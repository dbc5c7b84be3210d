// The native node of every element whose content is a texture: images
// (core/JSImage), canvases (core/JSCanvas) and textures that extensions wrap.
//
// A node holds a texture frame (never null from construction to end), the
// source it was loaded from, the element's size in CSS pixels, the canvas
// flags and the framebuffer of a canvas's render target (non-zero marks a
// render target). Image nodes of the same source may share one frame, and so
// one texture, through the image cache of JSImage.
//
// Texture memory. Every node belongs to the page that was current when it
// was made (PageTextures, in that page's realm), which accounts the memory
// of its nodes' textures against the page's cap, if any, and unloads the
// least recently used textures over it. An image whose texture was unloaded
// loads its source again when it is next used.
//
// The reducer halves an image whose texture is larger than the graphics
// engine's reducer threshold, when the installed TextureReducerRules (if
// any) allow its source; the element keeps its full size.
//
// Main thread only, inside the OpenGL ES context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "tarvo/Geometry.h"
#include "tarvo/Image.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/PageTextures.h"
#include "tarvo/js/page/TextureReducerRules.h"
#include "tarvo/util/MemoryBudget.h"

namespace tarvo {
namespace js {

class WebKitTexture;
typedef std::shared_ptr<WebKitTexture> SPWebKitTexture;

class WebKitTexture : public WebKitNode {
 public:
  // A node over frame (NullPointerException for a null frame) of the
  // textures of the page ctx belongs to (PageTextures::of). Tag "img"; size
  // the frame's rectangle; laid out in that page's default layout mode.
  static SPWebKitTexture New(JSContextRef ctx, const SPTextureFrame& frame);
  // The same for the current page: for hosts.
  static SPWebKitTexture New(const SPTextureFrame& frame);
  WebKitTexture(PageRuntime* page, const SPTextureFrame& frame);
  ~WebKitTexture() override;
  // Joins the textures of the page of ctx too, and asks its budget for the
  // pixels the node holds; refused, the node lets its pixels go.
  void joinPage(JSContextRef ctx) override;

  // --- Fields.

  const SPTextureFrame& getTextureFrame() const { return textureFrame; }
  // Replaces the frame (null is ignored) and lays the subtree out again.
  void setTextureFrame(const SPTextureFrame& frame);
  const std::string& getSrc() const { return src; }
  // Also sets the log name: "data:image" for a data-image source, else the
  // source itself.
  void setSrc(const std::string& value);
  const std::string& getLogName() const { return logName; }
  // True when src is at least 11 characters long and holds "data:image/".
  bool isDataImageSrc() const;
  const Dimension2D& getElementSize() const { return size; }
  void setSize(const Dimension2D& value) { size = value; }
  bool isScreenCanvas() const { return screenCanvas; }
  void setScreenCanvas(bool value) { screenCanvas = value; }
  bool isWebGLCanvas() const { return webGLCanvas; }
  void setWebGLCanvas(bool value) { webGLCanvas = value; }
  uint32_t getFramebuffer() const { return framebuffer; }
  void setFramebuffer(uint32_t value) { framebuffer = value; }
  bool isLazyLoad() const { return lazyLoad; }
  void setLazyLoad(bool value) { lazyLoad = value; }
  // A load asked for (its source set) and answered ("load" or "error"): the
  // object is kept from the collector while any load is still to answer,
  // whatever the node's place in the tree.
  void loadStarted();
  void loadAnswered();
  bool isReloadable() const { return reloadable; }
  const SPImage& getKeptImage() const { return keptImage; }
  // Keeps a decoded image in place of a texture (WebGL in use) and marks
  // the node reloadable.
  void setKeptImage(const SPImage& image);
  uint64_t getLastUse() const { return lastUse; }
  // The page the node belongs to; null once that page's realm went.
  PageTextures* getPageTextures() const { return page; }
  // Stamps the node as the most recently used.
  void markAsUsed();
  // The bytes to report as native memory: the frame's texture, else the
  // kept image, at four bytes a pixel.
  int32_t getMemoryUsage() const;
  // Whether the frame's texture holds pixels.
  bool hasPixels() const;
  // What the node holds of the page's memory budget: a canvas's drawing
  // buffer, an image's pixels.
  util::MemoryBudget::Charge& getMemoryCharge() { return memoryCharge; }
  // The 2D engine's defaults of the node's page (its settings), whichever
  // page is current: its uploads, its reducer and its texture filtering
  // follow them. The process's for a node of no page.
  const graphics::RenderDefaults& getRenderDefaults() const;

  // --- Textures.

  // Uploads image into the frame's texture under the page's defaults,
  // applies the reducer and sets size to the image's size. With releaseImage the caller's pointer is
  // reset whatever the outcome. False when the upload fails.
  bool createTextureFromImage(SPImage& image, bool releaseImage);
  // The frame gets an empty texture (every node sharing the frame sees it)
  // and the kept image goes; size, src and reloadable stay.
  void unloadTexture();
  // Loads src again synchronously (or uploads the kept image). Failures are
  // logged; the node then stays without pixels.
  void reloadTextureFromSrc();
  // What every use of the node as a picture does first: a node without
  // pixels that is lazy or reloadable is loaded again; with a cap set, the
  // node is stamped as used.
  void prepareForUse();
  // The size the node is drawn at: the element size for a screen canvas,
  // else the frame's size in CSS pixels (its rectangle over its scale).
  Dimension2D getDrawSize() const;

  // --- Node.

  // "src", "width" and "height" are set as properties of the object.
  bool isPropertyAttribute(const std::string& name, std::string& property) override;
  // "load" and "error" besides the events of every node.
  bool supportsEvent(const std::string& type) override;
  // A canvas is a box of its size from the start, before any context gives
  // it pixels, so taps and clicks reach it; an image shows once it has some.
  bool isVisible() const override;
  Point2D convertPointToLocal(const Point2D& point) override;
  void end() override;
  // The node's intrinsic size for layout, in CSS pixels: a canvas's element
  // size (its width and height) until a context has given it a texture.
  Dimension2D getSize() override;
  // A screen canvas turns its laid-out rectangle into the scene's base
  // transform, viewport and scissor, so the page's drawing lands there.
  void updateLayout() override;
  // A 2D screen canvas is laid out as soon as it is marked: the page draws
  // through the scene's transform that its layout sets.
  bool needsImmediateLayout() const override { return screenCanvas && !webGLCanvas; }
  // The background, then the frame in the laid-out rectangle; a screen
  // canvas flushes the scene's drawing instead (its pixels are the
  // screen's).
  void render(const graphics::SPGraphicsContext& context) override;
  // While WebGL owns the screen: the frame drawn opaque into a target with
  // its origin at the bottom left.
  void drawToTarget(const graphics::SPGraphicsContext& context) override;
  // Whether the frame's texture exists in OpenGL ES (drawing needs a name).
  bool hasGLTexture() const;

  // --- The current page's (PageTextures, and the page's settings).

  // The cap in bytes; 0 removes it. The total is recounted and the cap
  // enforced at once. Without a page nothing is capped or counted.
  static void setMaxMemory(uint64_t bytes);
  static uint64_t getMaxMemory();
  // The accounted texture memory; kept only while a cap is set.
  static uint64_t getTotalMemory();
  // Unloads least recently used textures while the total exceeds the cap.
  static void enforceMaxMemory();
  // Logs every live texture and the page's kept images at info level.
  static void logMemoryInfo();
  static void setTextureReducerRules(const SPTextureReducerRules& rules);
  static void clearTextureReducerRules();
  static SPTextureReducerRules getTextureReducerRules();
  static void setDefaultLayoutMode(NodeLayoutMode mode);
  static NodeLayoutMode getDefaultLayoutMode();
  // The page's live texture nodes.
  static const std::unordered_set<WebKitTexture*>& getAllTextures();

 private:
  bool isCanvasElement() const;
  // The viewport scale of the node's page; 1 for a node of no page.
  float viewportScale() const;
  friend class PageTextures;
  // Whether the node's page caps its texture memory.
  bool isCapped() const { return page != nullptr && page->getMaxMemory() != 0; }
  // Leaves its page and releases the frame and kept image.
  void release();

  SPTextureFrame textureFrame;
  util::MemoryBudget::Charge memoryCharge;
  std::string src;
  std::string logName;
  Dimension2D size;
  bool screenCanvas = false;
  bool webGLCanvas = false;
  SPImage keptImage;
  bool reloadable = false;
  uint32_t framebuffer = 0;
  bool lazyLoad = false;
  uint64_t lastUse = 0;
  PageTextures* page = nullptr;
  // Loads started and not yet answered.
  uint32_t pendingLoads = 0;
};

}  // namespace js
}  // namespace tarvo
