// The scene renderer on a headless OpenGL ES screen, inside a real global
// context whose timeline reads an injected clock.
#include <memory>
#include <string>
#include <vector>

#include "gl/GLTest.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using js::WebKitSceneRenderer;

// Checks drawing by reading pixels back from a 32 by 24 screen. The fixture installs an
// application that hands out the GL context, then gives the page host its clear colour and clock,
// and then makes the global context, whose renderer the tests drive. A typical test paints the
// screen in one colour, runs a frame, flushes the graphics context and compares pixels, so a clear
// that ran or was skipped shows. The node tree tests build a second renderer on the same timeline
// with a root of their own. Host, application and texture caches are process-wide, so teardown
// undoes them in order.
const int32_t WIDTH = 32;
const int32_t HEIGHT = 24;

// An application holding only the GL context, with the screen's size.
class ScreenApplication : public framework::Application {
 public:
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
  uint32_t getScaledWidth() override { return WIDTH; }
  uint32_t getScaledHeight() override { return HEIGHT; }
  void setGLContext(const util::SPGLContext& context) { glContext = context; }
};

// The float colours are what the graphics context clears with, and the byte colours below are the
// same ones as read back from the screen. Change a pair together: 1.0 in a channel has to read
// back as 255.
const Color4<float> BLUE_COLOUR(0, 0, 1, 1);
const Color4<float> GREEN_COLOUR(0, 1, 0, 1);
const RGBA BLUE(0, 0, 255, 255);
const RGBA GREEN(0, 255, 0, 255);

// Owns the injected clock and the tick counter that lambdas held by the page host and its timeline
// point back to, so the host has to be destroyed while the fixture is still alive.
class WebKitSceneRendererTest : public GLTest {
 protected:
  WebKitSceneRendererTest() : GLTest(WIDTH, HEIGHT) {}

  void SetUp() override {
    GLTest::SetUp();
    // A fatal failure in the base class's SetUp only returns from that function, so it has to be
    // asked for here before the GL context is used.
    if (HasFatalFailure()) return;
    auto application = std::make_shared<ScreenApplication>();
    application->setGLContext(context);
    framework::Application::setInstance(application);
    documentContext = js::PageHost::getInstance();
    WebKitSceneRenderer::setClearColor(BLUE_COLOUR);
    // The lambda reads the member at the time of the call, so a test moves time simply by changing
    // `now`. It is installed before initGlobalContext so that the new context's timeline starts on
    // this clock.
    documentContext->setClock([this]() { return now; });
    documentContext->initGlobalContext();
    ASSERT_TRUE(renderer());
  }

  void TearDown() override {
    // After an early return from SetUp documentContext is still null, so the host is asked for
    // first and the pointer is followed only when an instance exists.
    if (js::PageHost::getExistingInstance() != nullptr) {
      if (documentContext->isInitialised()) documentContext->endGlobalContext();
      js::PageHost::destroyInstance();
    }
    // The caches are static and would carry their textures into the next test. They are emptied
    // before GLTest::TearDown, while the GL context that the textures belong to is still there.
    graphics::GradientTextureCache::clear();
    graphics::TextTextureCache::clearTextCache();
    framework::Application::setInstance(nullptr);
    GLTest::TearDown();
  }

  // Asks the host on each call instead of keeping the renderer, because reload() puts another one
  // in its place. The result is a reference into the host, so a test that needs the old renderer
  // afterwards must copy the pointer.
  const js::SPWebKitSceneRenderer& renderer() { return documentContext->getSceneRenderer(); }
  graphics::GraphicsContext& graphics() { return *renderer()->getGraphicsContext(); }
  void frame() {
    // One sixtieth of a second in nanoseconds, rounded up. The clock moves before the scene is
    // rendered, so the timeline sees the new time in this frame.
    now += 16666667;
    renderer()->renderScene();
  }
  // How many times the timeline ran: a deferred call each frame counts them.
  void countTicks(int calls) {
    // The timeline takes one deferred call per run, so queueing more calls than the expected runs
    // makes an extra run visible. With two queued, one run leaves ticks at 1 and a second run
    // would make it 2.
    for (int i = 0; i < calls; ++i) renderer()->getTimeline()->addDeferredCall([this]() { ++ticks; });
  }

  // Borrowed from the host's singleton and null until SetUp has fetched it; TearDown destroys the
  // instance through PageHost.
  js::PageHost* documentContext = nullptr;
  int64_t now = 0;
  int ticks = 0;
};

// Where the graphics context's current transform takes the page point (x, y).
Point2D mapped(const graphics::GraphicsContext& graphics, float x, float y) {
  Point2D point;
  // The first two arguments receive the result and the last two are the point to map.
  graphics.getTransform().mapPoint(&point.x, &point.y, x, y);
  return point;
}

TEST_F(WebKitSceneRendererTest, InitSetsTheScreenWithItsProjectionAndClearsIt) {
  EXPECT_FALSE(renderer()->isInitialized());
  // Before init a resize changes nothing.
  renderer()->resize(10, 10);
  // The ignored resize(10, 10) must leave the default size in place, not merely keep the renderer
  // uninitialised.
  EXPECT_EQ(renderer()->getWidth(), WebKitSceneRenderer::DEFAULT_WIDTH);
  EXPECT_EQ(renderer()->getHeight(), WebKitSceneRenderer::DEFAULT_HEIGHT);

  renderer()->init(WIDTH, HEIGHT);
  EXPECT_TRUE(renderer()->isInitialized());
  EXPECT_EQ(renderer()->getWidth(), WIDTH);
  EXPECT_EQ(renderer()->getHeight(), HEIGHT);
  EXPECT_EQ(graphics().getWidth(), static_cast<uint32_t>(WIDTH));
  // Page coordinates: the top left is the screen's row HEIGHT, y goes down.
  const Point2D corner = mapped(graphics(), 0, 0);
  // With the height of 24, the page point (5, 10) lands at y = 24 - 10 = 14, while x is unchanged.
  const Point2D below = mapped(graphics(), 5, 10);
  EXPECT_FLOAT_EQ(corner.x, 0);
  EXPECT_FLOAT_EQ(corner.y, HEIGHT);
  EXPECT_FLOAT_EQ(below.x, 5);
  EXPECT_FLOAT_EQ(below.y, HEIGHT - 10);
  EXPECT_EQ(graphics().getScissorRect().width, 0);
  // Drawing is queued in the graphics context, so it has to be flushed before pixels are read. The
  // same holds for the pixel checks in the tests below.
  graphics().flush();
  EXPECT_TRUE(regionIs(0, 0, WIDTH, HEIGHT, BLUE));

  // A resize after init rebuilds the projection from the new height: the page's origin now maps to
  // y = 12 instead of 24.
  renderer()->resize(WIDTH, 12);
  EXPECT_FLOAT_EQ(mapped(graphics(), 0, 0).y, 12);
  renderer()->setWebGLInUse(true);
  // Handing the screen to WebGL replaces the page projection with the identity, so (0, 0) is no
  // longer flipped to the top row.
  EXPECT_TRUE(graphics().getTransform().isIdentity());
  // WebGL keeps its own transform across a resize.
  renderer()->resize(WIDTH, HEIGHT);
  EXPECT_TRUE(graphics().getTransform().isIdentity());
}

TEST_F(WebKitSceneRendererTest, EachPathClearsAndRunsTheTimelineAsItShould) {
  struct Row {
    const char* label;
    bool screenCanvas;
    bool webGL;
    // Whether the frame clears the screen with the clear colour.
    bool clears;
  };
  const Row rows[] = {
      {"nodes only", false, false, true},
      {"WebGL without a screen canvas", false, true, false},
      {"a screen canvas with WebGL", true, true, false},
      {"a screen canvas without WebGL", true, false, false},
  };
  renderer()->init(WIDTH, HEIGHT);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    renderer()->setScreenCanvasEnabled(row.screenCanvas);
    renderer()->setWebGLInUse(row.webGL);
    // Green differs from the renderer's blue clear colour, so the centre pixel tells whether the
    // frame cleared the screen or left it alone.
    graphics().clear(GREEN_COLOUR);
    ticks = 0;
    // Two calls are queued for one expected run. A path that ran the timeline twice in a frame
    // would give 2, and one that skipped it would give 0.
    countTicks(2);
    frame();
    EXPECT_EQ(ticks, 1);
    graphics().flush();
    EXPECT_TRUE(pixelIs(WIDTH / 2, HEIGHT / 2, row.clears ? BLUE : GREEN));
    // One of the two calls is still queued after a single run. Without dropping it, the next row
    // would start with three calls instead of two.
    renderer()->getTimeline()->clear();
  }
}

// The page's callbacks run before the host clears the screen, so that the
// clear is not in the GL's queue in front of the page's drawing and its
// read-backs, which would then wait for it.
TEST_F(WebKitSceneRendererTest, TheScreenIsClearedAfterThePageCallbacksOfTheFrame) {
  renderer()->init(WIDTH, HEIGHT);
  graphics().clear(GREEN_COLOUR);
  graphics().flush();
  // The result below starts as a success, so a callback that was not called would pass unnoticed.
  // This flag is asserted first to rule that out.
  bool ran = false;
  ::testing::AssertionResult duringCallback = ::testing::AssertionSuccess();
  renderer()->getTimeline()->addDeferredCall([&]() {
    ran = true;
    // Read back inside the callback, since after the frame the screen is blue whichever of the two
    // steps came first.
    duringCallback = pixelIs(WIDTH / 2, HEIGHT / 2, GREEN);
  });
  frame();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(duringCallback) << "the screen was cleared before the page's callback";
  graphics().flush();
  EXPECT_TRUE(pixelIs(WIDTH / 2, HEIGHT / 2, BLUE)) << "the frame still clears the screen";
}

TEST_F(WebKitSceneRendererTest, AScreenCanvasFrameRunsThePageWithItsOwnTransformAndViewport) {
  renderer()->init(WIDTH, HEIGHT);
  renderer()->setScreenCanvasEnabled(true);
  // The page's canvas: doubled, drawing into the left half.
  TransformationMatrix page;
  // Under this transform the page point (1, 1) maps to (2, 2); under the screen projection it
  // would map to (1, 23). The two cannot be confused in the checks below.
  page.scale(2, 2);
  graphics().setBaseTransform(page);
  graphics().setViewport(Rect(0, 0, WIDTH / 2, HEIGHT));
  std::vector<Point2D> seen;
  std::vector<float> viewports;
  // Samples the state from within the timeline's run, because the values after the frame alone
  // would not show what the page was drawing with.
  auto record = [&]() {
    seen.push_back(mapped(graphics(), 1, 1));
    viewports.push_back(graphics().getViewport().width);
  };
  renderer()->getTimeline()->addDeferredCall(record);
  frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FLOAT_EQ(seen[0].x, 2);
  EXPECT_FLOAT_EQ(seen[0].y, 2);
  EXPECT_FLOAT_EQ(viewports[0], WIDTH / 2);
  // The page's transform and viewport stay set after the frame, so the page's later drawing does
  // not depend on setting them again.
  EXPECT_FLOAT_EQ(mapped(graphics(), 1, 1).y, 2);
  EXPECT_FLOAT_EQ(graphics().getViewport().width, WIDTH / 2);

  // The screen canvas's node reached in the tree walk: the page draws there,
  // and the nodes after it draw with the screen projection and no viewport.
  renderer()->getTimeline()->addDeferredCall(record);
  // Runs the timeline as well, which is why the deferred call has recorded a second sample by the
  // next line. The page's transform is put in place for that run and the screen projection follows
  // it.
  renderer()->flushScreenCanvas();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FLOAT_EQ(seen[1].y, 2);
  EXPECT_FLOAT_EQ(mapped(graphics(), 1, 1).y, HEIGHT - 1);
  EXPECT_FLOAT_EQ(graphics().getViewport().width, 0);

  // While WebGL owns the screen the canvas node runs nothing.
  renderer()->setWebGLInUse(true);
  renderer()->getTimeline()->addDeferredCall(record);
  renderer()->flushScreenCanvas();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WebKitSceneRendererTest, AContextMadeAgainGetsARendererWithTheScreenSizeAndAClearedScreen) {
  renderer()->init(WIDTH, HEIGHT);
  // A copy of the shared pointer, not the reference. It follows the old renderer through the
  // reload and keeps it alive, so the new one cannot be given the same address and pass for it.
  const js::SPWebKitSceneRenderer first = renderer();
  graphics().clear(GREEN_COLOUR);
  // Changed after the first init, so red on the screen at the end can only come from the clear
  // made by the new renderer, and not from the green just painted or the earlier blue.
  WebKitSceneRenderer::setClearColor(Color4<float>(1, 0, 0, 1));
  documentContext->reload();
  ASSERT_NE(renderer(), first);
  EXPECT_TRUE(renderer()->isInitialized());
  EXPECT_EQ(renderer()->getWidth(), WIDTH);
  EXPECT_EQ(renderer()->getHeight(), HEIGHT);
  // The new renderer has to run the new context's timeline; holding on to the earlier one would
  // leave the page's timers and animation frames unserved.
  EXPECT_EQ(renderer()->getTimeline(), documentContext->getVirtualTimeline());
  graphics().flush();
  EXPECT_TRUE(regionIs(0, 0, WIDTH, HEIGHT, RGBA(255, 0, 0, 255)));
}

// A renderer clears with its own page's colour while another page is
// current.
TEST_F(WebKitSceneRendererTest, ARendererClearsWithItsOwnPagesColour) {
  renderer()->init(WIDTH, HEIGHT);
  std::unique_ptr<js::PageHost> other = js::PageHost::create();
  other->getSettings().clearColor = Color4<float>(1, 0, 0, 1);
  // From here a lookup through the current page would find red. The blue expected below shows that
  // clearBuffer asks the renderer's own page.
  other->makeCurrent();
  renderer()->clearBuffer();
  graphics().flush();
  EXPECT_TRUE(regionIs(0, 0, WIDTH, HEIGHT, BLUE));
  // Destroying the second page makes the fixture's page the existing instance again, which
  // TearDown needs when it looks the host up.
  other.reset();
  EXPECT_EQ(js::PageHost::getExistingInstance(), documentContext);
}

// A node tree drawn by a renderer of its own on the fixture's screen; the
// nodes' objects stay protected until the tree is dropped.
class NodeScene {
 public:
  explicit NodeScene(JSContextRef ctx) : ctx(ctx) {}
  js::SPWebKitNode node(const std::string& tag, const std::string& css) {
    js::SPWebKitNode made = std::make_shared<js::WebKitNode>(ctx, tag);
    // The script object made for the node is protected from garbage collection for as long as the
    // scene lives. The scene must therefore outlive the last frame drawn from its nodes.
    held.push_back(std::make_shared<js::JSProtectedObject>(ctx, js::core::JSNode::JSClass()->makeNodeObject(ctx, made)));
    made->enableLayout();
    made->setAttribute("style", css);
    return made;
  }

 private:
  JSContextRef ctx;
  // One protected object for each node made, released together when the scene is destroyed.
  std::vector<js::SPJSProtectedObject> held;
};

const RGBA RED(255, 0, 0, 255);

TEST_F(WebKitSceneRendererTest, BackgroundColoursAreDrawnNestedTransformedAndHidden) {
  NodeScene scene(documentContext->getGlobalContext());
  js::SPWebKitNode root = scene.node("body", "position:absolute;left:0;top:0;width:32px;height:24px;"
                                             "background-color:#00ff00");
  js::SPWebKitNode outer = scene.node("div", "position:absolute;left:2px;top:2px;width:8px;height:6px;"
                                             "background-color:red");
  js::SPWebKitNode inner = scene.node("div", "position:absolute;left:2px;top:2px;width:2px;height:2px;"
                                             "background-color:blue");
  // The scale works about the centre of the box, (2, 2), so the 4 by 4 square becomes 8 by 8 with
  // its corner at -2. The translation then moves that corner to (20 - 2, 12 - 2) = (18, 10).
  js::SPWebKitNode moved = scene.node("div", "position:absolute;left:0;top:0;width:4px;height:4px;"
                                             "background-color:blue;transform:translate(20px, 12px) scale(2)");
  js::SPWebKitNode hidden = scene.node("div", "display:none;position:absolute;left:0;top:16px;width:8px;height:8px");
  js::SPWebKitNode underHidden = scene.node("div", "position:absolute;left:0;top:0;width:8px;height:8px;"
                                                   "background-color:red");
  js::SPWebKitNode noColour = scene.node("div", "position:absolute;left:12px;top:2px;width:4px;height:4px;"
                                                "background-color:nosuchcolour");
  outer->appendChild(inner);
  hidden->appendChild(underHidden);
  // The order here is the drawing order, which the second half of the test uses: moved comes after
  // outer and so covers it.
  for (const js::SPWebKitNode& child : {outer, moved, hidden, noColour}) root->appendChild(child);

  // Shares the fixture's timeline but walks its own root, so the tree is drawn without being
  // attached to the page's document.
  WebKitSceneRenderer nodes(renderer()->getTimeline(), root);
  nodes.init(WIDTH, HEIGHT);
  nodes.renderScene();
  nodes.getGraphicsContext()->flush();
  EXPECT_TRUE(regionIs(2, 2, 2, 2, RED));
  // The outer box spans x from 2 to 9 and y from 2 to 7, so this is its last pixel, and (10, 3)
  // below is the first column past it.
  EXPECT_TRUE(pixelIs(9, 7, RED));
  EXPECT_TRUE(regionIs(4, 4, 2, 2, BLUE)) << "a child is placed in its parent";
  EXPECT_TRUE(pixelIs(10, 3, GREEN));
  EXPECT_TRUE(regionIs(18, 10, 8, 8, BLUE)) << "the transformed box";
  // The transformed box covers x from 18 to 25 and y from 10 to 17. This pixel and the next lie
  // just left and just right of it, which catches a box that is one pixel too wide.
  EXPECT_TRUE(pixelIs(17, 10, GREEN));
  EXPECT_TRUE(pixelIs(26, 17, GREEN));
  EXPECT_TRUE(regionIs(0, 16, 8, 8, GREEN)) << "a hidden node hides its children";
  EXPECT_TRUE(regionIs(12, 2, 4, 4, GREEN)) << "no colour, no background";

  // Nodes later in the child list draw over earlier ones.
  moved->setAttribute("style", "position:absolute;left:0;top:0;width:4px;height:4px;background-color:blue");
  nodes.renderScene();
  nodes.getGraphicsContext()->flush();
  EXPECT_TRUE(regionIs(0, 0, 4, 4, BLUE));
  EXPECT_TRUE(regionIs(2, 2, 2, 2, BLUE));
  // The first pixel right of the moved square, which now covers 0 to 3 in both directions. The
  // outer box shows here because its inner child starts only at row 4.
  EXPECT_TRUE(pixelIs(4, 2, RED));
}

TEST_F(WebKitSceneRendererTest, TheViewportScaleTheClearAndTheWebGLWalk) {
  NodeScene scene(documentContext->getGlobalContext());
  js::SPWebKitNode root = scene.node("body", "position:absolute;width:32px;height:24px");
  js::SPWebKitNode square = scene.node("div", "position:absolute;left:1px;top:1px;width:2px;height:2px;"
                                              "background-color:red");
  root->appendChild(square);
  documentContext->setViewportScale(2);
  WebKitSceneRenderer nodes(renderer()->getTimeline(), root);
  // Ties this renderer to the fixture's page, whose blue is then the colour it clears with.
  nodes.setPage(documentContext->getHandle());
  nodes.init(WIDTH, HEIGHT);
  nodes.getGraphicsContext()->clear(GREEN_COLOUR);
  nodes.renderScene();
  nodes.getGraphicsContext()->flush();
  // A root without a background colour: the screen is cleared first with
  // its page's colour.
  EXPECT_TRUE(pixelIs(1, 1, BLUE));
  // The square at CSS (1, 1) with sides of 2 becomes screen (2, 2) with sides of 4. Its last pixel
  // is (5, 5), so (1, 1) and (6, 6) lie just outside it.
  EXPECT_TRUE(regionIs(2, 2, 4, 4, RED)) << "CSS pixels times the viewport scale";
  EXPECT_TRUE(pixelIs(6, 6, BLUE));

  // While WebGL owns the screen only texture nodes draw.
  nodes.setWebGLInUse(true);
  nodes.getGraphicsContext()->clear(GREEN_COLOUR);
  nodes.renderScene();
  nodes.getGraphicsContext()->flush();
  // An all-green screen proves two things at once: the walk did not draw the red square, and the
  // frame did not clear to blue.
  EXPECT_TRUE(regionIs(0, 0, WIDTH, HEIGHT, GREEN));

  // A node that draws its background clears the whole screen with it.
  nodes.setWebGLInUse(false);
  // Taking the screen for WebGL had set the identity transform. With WebGL off, a resize sets the
  // screen projection again, even at an unchanged size.
  nodes.resize(WIDTH, HEIGHT);
  root->setDrawsBackground(true);
  // The root is only 2 by 2 CSS pixels, or 4 by 4 on the screen, so red everywhere has to come
  // from the clear and not from drawing its box.
  root->setAttribute("style", "position:absolute;width:2px;height:2px;background-color:#ff0000");
  nodes.renderScene();
  nodes.getGraphicsContext()->flush();
  EXPECT_TRUE(regionIs(0, 0, WIDTH, HEIGHT, RED));
}

TEST_F(WebKitSceneRendererTest, OnlyAScreenWebGLCanvasInTheDocumentTakesTheScreenFromThe2DPage) {
  struct Row {
    const char* label;
    const char* script;  // run after the 2D page drew its first frame
    bool webGL;          // WebGL owns the screen after the next frame
  };
  const Row rows[] = {
      {"a 1x1 probe that is never attached",
       "var probe = document.createElement('canvas'); probe.width = 1; probe.height = 1;"
       "var gl = probe.getContext('webgl'); gl.createShader(gl.VERTEX_SHADER); probe.getContext('webgl');",
       false},
      {"a probe of the default size", "document.createElement('canvas').getContext('experimental-webgl');", false},
      {"a probe marked as an offscreen canvas, attached",
       "var probe = document.createElement('canvas'); probe.width = 8; probe.screencanvas = 'no';"
       "document.body.appendChild(probe); probe.getContext('webgl');",
       false},
      {"a sized canvas in the document",
       "var g = document.createElement('canvas'); g.width = 32; g.height = 24; document.body.appendChild(g);"
       "g.getContext('webgl');",
       true},
      {"a sized canvas attached after its context",
       "var g = document.createElement('canvas'); g.width = 32; g.height = 24; g.getContext('webgl');"
       "document.body.appendChild(g);",
       true},
      {"a sized canvas in a detached div attached later",
       "var g = document.createElement('canvas'); g.width = 32; g.height = 24; g.getContext('webgl');"
       "var d = document.createElement('div'); d.appendChild(g); document.body.appendChild(d);",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Every row starts from a fresh global context, because a canvas or a WebGL context left by
    // the previous row would decide who owns the screen.
    if (documentContext->isInitialised()) documentContext->endGlobalContext();
    documentContext->initGlobalContext();
    ASSERT_TRUE(renderer());
    renderer()->init(WIDTH, HEIGHT);
    // A 2D page: one canvas over the screen, green.
    documentContext->evaluateJavaScript(
        "var c = document.createElement('canvas'); c.width = 32; c.height = 24;"
        "c.style.cssText = 'position:absolute;left:0px;top:0px;width:32px;height:24px';"
        "document.body.appendChild(c); var g2 = c.getContext('2d');"
        "g2.fillStyle = '#00ff00'; g2.fillRect(0, 0, 32, 24);",
        std::string(), std::string());
    frame();
    graphics().flush();
    // Fatal on purpose: if the 2D page did not reach the screen, the green expected after the
    // probe would prove nothing.
    ASSERT_TRUE(regionIs(0, 0, WIDTH, HEIGHT, GREEN));
    documentContext->evaluateJavaScript(row.script, std::string(), std::string());
    // Two frames, so that the 2D page has to keep the screen beyond the first frame after the
    // script.
    frame();
    frame();
    EXPECT_EQ(renderer()->isWebGLInUse(), row.webGL);
    if (!row.webGL) {
      EXPECT_FALSE(renderer()->isScreenCanvasEnabled());
      graphics().flush();
      EXPECT_TRUE(regionIs(0, 0, WIDTH, HEIGHT, GREEN)) << "the 2D page still draws";
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
