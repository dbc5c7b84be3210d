#include "tarvo/js/dom/WebKitSceneRenderer.h"

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/graphics/gles2/WebGLStateDefender.h"
#include "tarvo/js/core/PathCommandQueue.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {

namespace {

// Page coordinates: origin at the top left, y downwards.
TransformationMatrix screenProjection(float height) {
  TransformationMatrix projection;
  projection.translate(0, height);
  projection.scale(1, -1);
  return projection;
}

}  // namespace

// Host entry points: the current page's.
void WebKitSceneRenderer::setClearColor(const Color4<float>& color) {
  PageRuntime::getInstance()->getSettings().clearColor = color;
}

Color4<float> WebKitSceneRenderer::getClearColor() {
  PageRuntime* current = PageRuntime::getExistingInstance();
  return current != nullptr ? current->getSettings().clearColor : PageSettings().clearColor;
}

Color4<float> WebKitSceneRenderer::clearColor() const {
  PageRuntime* owner = page.existing();
  return owner != nullptr ? owner->getSettings().clearColor : PageSettings().clearColor;
}

void WebKitSceneRenderer::applyPendingPaths() {
  if (PageRuntime* owner = page.existing()) core::PathCommandQueue::applyPending(owner->getRealm());
}

WebKitSceneRenderer::WebKitSceneRenderer(const SPWebKitVirtualTimeline& timeline, const SPWebKitNode& root)
    : WebKitSceneRenderer(timeline, root, graphics::GraphicsContext::createGraphicsContext()) {}

WebKitSceneRenderer::WebKitSceneRenderer(const SPWebKitVirtualTimeline& timeline, const SPWebKitNode& root,
                                         const graphics::SPGraphicsContext& graphicsContext)
    : timeline(timeline), graphicsContext(graphicsContext), root(root) {
  if (!timeline) VREK_THROW(NullPointerException, "A scene renderer needs a timeline");
  if (!graphicsContext) VREK_THROW(NullPointerException, "A scene renderer needs a graphics context");
}

void WebKitSceneRenderer::init(int32_t newWidth, int32_t newHeight) {
  width = newWidth;
  height = newHeight;
  graphicsContext->initRenderToScreen(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                      graphics::GraphicsContext::DEFAULT_FRAMEBUFFER,
                                      graphics::GraphicsContext::InitializationOptions());
  graphicsContext->setScissorRect(Rect(0, 0, 0, 0));
  setProjection();
  graphicsContext->clear(clearColor());
  initialized = true;
  if (root) root->updateLayoutTree();
  VREK_LOG_DEBUG_TAG("JS", "Initialized screen size: %d %d", width, height);
}

void WebKitSceneRenderer::resize(int32_t newWidth, int32_t newHeight) {
  if (!initialized) return;
  if (newWidth != width || newHeight != height) {
    VREK_LOG_DEBUG_TAG("JS", "Updated screen size: %d %d", newWidth, newHeight);
  }
  width = newWidth;
  height = newHeight;
  applyPendingPaths();
  graphicsContext->resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                          graphics::GraphicsContext::DEFAULT_FRAMEBUFFER);
  if (!webGLInUse) setProjection();
  if (root) root->updateLayoutTree();
}

void WebKitSceneRenderer::setProjection() {
  graphicsContext->setTransform(screenProjection(static_cast<float>(height)));
}

namespace {

// Whether node is the page's document or inside it.
bool inDocument(PageRuntime* context, const WebKitNode* node) {
  const SPWebKitNode document = context != nullptr ? context->getDocument().getDocumentNode() : SPWebKitNode();
  return document && node != nullptr && node->isSelfOrAncestor(document.get());
}

}  // namespace

void WebKitSceneRenderer::claimScreenForWebGL(const SPWebKitNode& canvas, bool takesOverScene) {
  if (!canvas) return;
  for (ScreenClaim& claim : screenClaims) {
    if (claim.canvas.lock() == canvas) {
      claim.takesOverScene = claim.takesOverScene || takesOverScene;
      grantScreenClaims();
      return;
    }
  }
  screenClaims.push_back(ScreenClaim{canvas, takesOverScene});
  grantScreenClaims();
}

void WebKitSceneRenderer::grantScreenClaims() {
  if (screenClaims.empty()) return;
  std::vector<ScreenClaim> waiting;
  bool takeOver = false;
  bool enable = false;
  for (const ScreenClaim& claim : screenClaims) {
    const SPWebKitNode canvas = claim.canvas.lock();
    // A canvas that went away asks for nothing.
    if (!canvas || canvas->isEnded()) continue;
    if (!inDocument(page.existing(), canvas.get())) {
      waiting.push_back(claim);
      continue;
    }
    enable = true;
    takeOver = takeOver || claim.takesOverScene;
  }
  screenClaims.swap(waiting);
  if (enable) screenCanvasEnabled = true;
  if (takeOver) setWebGLInUse(true);
}

void WebKitSceneRenderer::renderScene() {
  util::ScopeProfiler scope("renderScene");
  // The screen canvas's context shares the graphics context drawn here:
  // path commands its page left pending go in before the frame's state
  // changes.
  applyPendingPaths();
  grantScreenClaims();
  // What the page changed since the last frame is laid out once here.
  if (root) root->layoutIfNeeded();
  // Read every frame, so that drawing from before WebGL took the screen
  // does not count for a later frame.
  graphics::gles2::WebGLStateDefender* webgl = pageWebGL();
  const bool webglDrew = webgl != nullptr && webgl->takeDrewThisFrame();
  if (webGLInUse && webglDrew) {
    if (!screenCanvasEnabled) {
      webgl->requestFrameClear();
    } else if (!graphicsContext->getInitializationOptions().preserveDrawingBuffer) {
      graphicsContext->clearDepthAndStencil();
    }
  }

  if (!screenCanvasEnabled) {
    timeline->tick();
    {
      util::ScopeProfiler domScope("renderDOM");
      if (root) root->layoutIfNeeded();
      // The screen is cleared after the page's callbacks, just before the
      // nodes are drawn: cleared before them, the clear would sit in the
      // GL's queue in front of the page's own drawing, and the page's first
      // read-back of the frame would wait for it. A root with a background
      // colour of its own covers the screen itself; a page that took the
      // screen for WebGL (in this frame's callbacks too) keeps its drawing.
      const bool rootHasBackground = root && root->getBackgroundColor();
      if (!webGLInUse && !rootHasBackground) graphicsContext->clear(clearColor());
      if (root) {
        if (webGLInUse) {
          root->renderToTarget(graphicsContext);
        } else {
          root->renderTree(graphicsContext);
        }
      }
    }
    graphicsContext->flush();
  } else if (webGLInUse) {
    timeline->tick();
  } else {
    reachedScreenCanvas = false;
    beginScreenCanvasFrame();
    if (root) root->renderTree(graphicsContext);
    endScreenCanvasFrame();
    if (!reachedScreenCanvas) timeline->tick();
    graphicsContext->flush();
  }
  // The frame goes to the GL now, so that it is drawn while the host waits
  // for the next frame, and the frame is over only once the one before it
  // is drawn: a page that never reads back cannot queue frames.
  graphicsContext->endFrame();
}

void WebKitSceneRenderer::clearScene() {
  util::ScopeProfiler scope("clearScene");
  graphicsContext->flush();
  graphicsContext->clear(clearColor());
}

void WebKitSceneRenderer::clearBuffer() {
  util::ScopeProfiler scope("clearBuffer");
  graphicsContext->clear(clearColor());
}

graphics::gles2::WebGLStateDefender* WebKitSceneRenderer::pageWebGL() {
  PageRuntime* context = page.existing();
  if (context == nullptr || context->getSceneRenderer().get() != this) return nullptr;
  return &context->getRealm().getWebGLStateDefender();
}

void WebKitSceneRenderer::setWebGLInUse(bool inUse) {
  webGLInUse = inUse;
  applyPendingPaths();
  graphicsContext->setTransform(TransformationMatrix());
}

// The screen canvas's 2D context and the node drawing share the screen's
// graphics context: the page's canvas transform and viewport are put aside
// while nodes draw with the screen projection.
void WebKitSceneRenderer::beginScreenCanvasFrame() {
  savedBaseTransform = graphicsContext->getBaseTransform();
  savedViewport = graphicsContext->getViewport();
  if (savedBaseTransform) {
    graphicsContext->setBaseTransform(screenProjection(static_cast<float>(graphicsContext->getHeight())));
  }
  if (savedViewport.width > 0) graphicsContext->setViewport(Rect(0, 0, 0, 0));
}

void WebKitSceneRenderer::endScreenCanvasFrame() {
  if (!savedBaseTransform) return;
  graphicsContext->setViewport(savedViewport);
  graphicsContext->setBaseTransform(*savedBaseTransform);
  // Bound once more with the page's base transform in place.
  if (savedViewport.width > 0) graphicsContext->setViewport(savedViewport);
}

void WebKitSceneRenderer::flushScreenCanvas() {
  if (webGLInUse) return;
  applyPendingPaths();
  endScreenCanvasFrame();
  timeline->tick();
  // Nodes the frame's callbacks changed are drawn where they now belong.
  if (root) root->layoutIfNeeded();
  beginScreenCanvasFrame();
  reachedScreenCanvas = true;
}

}  // namespace js
}  // namespace tarvo
