// The scene renderer: one frame of the accelerated runtime on the screen.
//
// It owns the screen's graphics context, sets its projection (origin at the
// top left, y downwards), clears the screen with its page's clear colour
// and, once per frame (renderScene, from the JavaScript service's
// frame tick), runs the virtual timeline and draws the node tree under root.
//
// A frame takes one of three paths:
// - no screen canvas: clear (unless WebGL owns the screen), tick the
//   timeline, draw the nodes, flush;
// - a screen canvas with WebGL: tick the timeline only; WebGL draws the
//   screen itself;
// - a screen canvas without WebGL: the nodes are drawn with the screen
//   projection while the page's canvas transform and viewport are put aside;
//   the screen canvas's node calls flushScreenCanvas when the walk reaches
//   it, which gives the page back its transform and runs the timeline there,
//   so the page's frame callbacks draw between the nodes before the canvas
//   and those after it. When the walk never reaches it the timeline runs
//   after the nodes.
// When WebGL owns the screen and drew in the frame before, the next frame
// starts with its depth and stencil cleared: on the screen canvas the
// renderer clears them (unless the page preserves its drawing buffer);
// without one the page's WebGL state guard clears the drawing buffer of the
// last WebGL context set up, by its frame clear mask, at the first
// hand-over to WebGL.
// Every frame ends with the graphics context's endFrame: the frame is handed
// to the GL at once and the renderer returns only once the frame before it
// is drawn, so a page that never reads pixels back (WebGL) cannot queue
// frames ahead of the drawing.
//
// The document context makes one renderer per global context; the JavaScript
// service initialises the first with the screen size when the application
// launches. Main thread only, inside the OpenGL ES context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/Geometry.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/js/page/PageHandle.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
class WebGLStateDefender;
}
}  // namespace graphics

namespace js {

class WebKitNode;
typedef std::shared_ptr<WebKitNode> SPWebKitNode;

class WebKitSceneRenderer;
typedef std::shared_ptr<WebKitSceneRenderer> SPWebKitSceneRenderer;

class WebKitSceneRenderer {
 public:
  // The screen size before init.
  static constexpr int32_t DEFAULT_WIDTH = 480;
  static constexpr int32_t DEFAULT_HEIGHT = 320;

  // A renderer whose screen graphics context is made for the application's
  // GL context (GraphicsContext::createGraphicsContext, which raises when
  // there is none).
  WebKitSceneRenderer(const SPWebKitVirtualTimeline& timeline, const SPWebKitNode& root);
  // A renderer drawing with the given, not yet initialised, graphics context.
  WebKitSceneRenderer(const SPWebKitVirtualTimeline& timeline, const SPWebKitNode& root,
                      const graphics::SPGraphicsContext& graphicsContext);

  WebKitSceneRenderer(const WebKitSceneRenderer&) = delete;
  WebKitSceneRenderer& operator=(const WebKitSceneRenderer&) = delete;

  // The page the renderer draws: its clear colour, document, pending path
  // commands and WebGL state guard are that page's, whichever page is
  // current. The document context sets it; a renderer of no page clears
  // with black.
  void setPage(const PageHandle& value) { page = value; }

  // Makes the graphics context draw to the screen of width x height with
  // the screen projection, no scissor, and clears it.
  void init(int32_t width, int32_t height);
  // A new screen size; ignored before init.
  void resize(int32_t width, int32_t height);
  // One frame (see the paths above).
  void renderScene();
  // Flushes what is pending and clears the screen.
  void clearScene();
  // Clears the screen.
  void clearBuffer();
  // Called by the screen canvas's node while the node tree is drawn: runs
  // the timeline there with the page's canvas transform. Nothing while
  // WebGL owns the screen.
  void flushScreenCanvas();

  const graphics::SPGraphicsContext& getGraphicsContext() const { return graphicsContext; }
  const SPWebKitVirtualTimeline& getTimeline() const { return timeline; }
  const SPWebKitNode& getRoot() const { return root; }
  int32_t getWidth() const { return width; }
  int32_t getHeight() const { return height; }
  bool isInitialized() const { return initialized; }

  void setScreenCanvasEnabled(bool enabled) { screenCanvasEnabled = enabled; }
  bool isScreenCanvasEnabled() const { return screenCanvasEnabled; }
  // Also sets the graphics context's transform to the identity.
  void setWebGLInUse(bool inUse);
  bool isWebGLInUse() const { return webGLInUse; }

  // A WebGL canvas that draws to the screen asks for it: once the canvas is
  // in the document (at once, or at the start of a later frame) the
  // screen-canvas path is enabled and, when takesOverScene, WebGL owns the
  // screen. A canvas that never joins the document (a feature probe)
  // changes nothing. The renderer holds the canvas weakly.
  void claimScreenForWebGL(const SPWebKitNode& canvas, bool takesOverScene);

  // Host entry points: the colour the current page's screen is cleared with
  // (PageSettings::clearColor, made as WebKitContext::getInstance makes the
  // page when none is current), black at start and where no page is
  // current; the JavaScript service sets it from its context key
  // "clearColor". It holds for every global context of its page.
  static void setClearColor(const Color4<float>& color);
  static Color4<float> getClearColor();

 private:
  // The screen projection for the current height.
  void setProjection();
  void beginScreenCanvasFrame();
  void endScreenCanvasFrame();
  // Grants the claims of canvases that are now in the document.
  void grantScreenClaims();
  // The WebGL state guard of the renderer's page; null unless the renderer
  // is its page's renderer now.
  graphics::gles2::WebGLStateDefender* pageWebGL();
  // The page's clear colour; black without a page.
  Color4<float> clearColor() const;
  // Applies the page's pending path commands.
  void applyPendingPaths();
  PageHandle page;
  struct ScreenClaim {
    std::weak_ptr<WebKitNode> canvas;
    bool takesOverScene;
  };
  std::vector<ScreenClaim> screenClaims;

  SPWebKitVirtualTimeline timeline;
  int32_t width = DEFAULT_WIDTH;
  int32_t height = DEFAULT_HEIGHT;
  graphics::SPGraphicsContext graphicsContext;
  bool initialized = false;
  SPWebKitNode root;
  bool screenCanvasEnabled = false;
  bool webGLInUse = false;
  SPTransformationMatrix savedBaseTransform;
  Rect savedViewport;
  bool reachedScreenCanvas = false;
};

}  // namespace js
}  // namespace tarvo
