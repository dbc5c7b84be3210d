// Node layout from style declarations: position, size, visibility,
// transforms, scale modes and background colours, on a 400 x 300 screen
// without a GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "NodeFixture.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

// An application that only reports the screen's size.
class SizedApplication : public framework::Application {
 public:
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
  // The screen is 400 x 300 before the viewport scale is applied. At a scale of 2 a root node's
  // container becomes 200 x 150.
  uint32_t getScaledWidth() override { return 400; }
  uint32_t getScaledHeight() override { return 300; }
};

// A node standing for an image or a canvas: a fixed content size.
class ContentNode : public js::WebKitNode {
 public:
  ContentNode(js::PageHost* page, const std::string& tag, const Dimension2D& content)
      : WebKitNode(page, tag), content(content) {}
  // Gives image and canvas nodes a known size without loading or drawing anything. The tag still
  // decides whether layout uses it.
  Dimension2D getSize() override { return content; }

 private:
  Dimension2D content;
};

::testing::AssertionResult rectIs(const Rect& got, const Rect& expected) {
  // A rectangle with NaN or infinity fails whatever is expected, and the failure text shows both
  // rectangles. The tolerance of 0.001 absorbs float rounding from percentages and scale factors.
  const bool finite = std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.width) &&
                      std::isfinite(got.height);
  if (finite && std::fabs(got.x - expected.x) < 1e-3f && std::fabs(got.y - expected.y) < 1e-3f &&
      std::fabs(got.width - expected.width) < 1e-3f && std::fabs(got.height - expected.height) < 1e-3f) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.width
                                       << ", " << expected.height << "), got (" << got.x << ", " << got.y << ", "
                                       << got.width << ", " << got.height << ")";
}

// Tests style a node inside a frame with a known rectangle, then read the native results. The
// frame is 200 x 100 and offset by (20, 10), so mistakes in size, ratio or origin give different
// numbers.
class WebKitNodeLayoutTest : public NodeFixture {
 protected:
  // The application is installed before the base fixture is set up and removed after it is torn
  // down, so a screen size is available throughout.
  void SetUp() override {
    framework::Application::setInstance(std::make_shared<SizedApplication>());
    NodeFixture::SetUp();
    // The frame every row's node is laid out in: (20, 10, 200, 100).
    eval("var frame = makeNode('div'); var n;");
    frame = nodeOf("frame");
    ASSERT_TRUE(frame);
    // Layout is enabled before the style is set, in the same order that styled() uses for its
    // nodes.
    frame->enableLayout();
    eval("frame.style.cssText = 'position:absolute; left:20px; top:10px; width:200px; height:100px';");
    // Every expected rectangle in the rows depends on this one, so a wrong frame ends the test
    // here instead of failing each row.
    ASSERT_TRUE(rectIs(frame->getLayoutRect(), Rect(20, 10, 200, 100)));
  }
  void TearDown() override {
    NodeFixture::TearDown();
    framework::Application::setInstance(nullptr);
  }
  // A new node in the frame, with layout, then styled by the page.
  js::SPWebKitNode styled(const js::SPWebKitNode& node, const std::string& css) {
    node->enableLayout();
    // The node was made natively, so it needs a script object before the page can append and style
    // it. The global n is replaced on each call, so scripts in a test reach only the latest styled
    // node.
    JSValueRef object = js::core::JSNode::JSClass()->makeNodeObject(ctx, node);
    js::utils::JSUtilities::SetPropertyAsJSValue(ctx, JSContextGetGlobalObject(ctx), "n", object, false);
    // The node is appended before it is styled, so its percentages already have the frame as their
    // container.
    eval("frame.appendChild(n); n.style.cssText = " + quoted(css) + ";");
    return node;
  }
  // Does no escaping: the text must not contain a single quote, a backslash or a line break.
  static std::string quoted(const std::string& text) { return "'" + text + "'"; }
  // Runs the script, then lays out what it changed, as the next frame does:
  // the rows read the native rectangles.
  JSValueRef eval(const std::string& script) {
    JSValueRef value = NodeFixture::eval(script);
    // frame is still null during the first script in SetUp(), which creates the node it will point
    // to. Only the frame is laid out here, so a tree it does not belong to keeps its pending
    // changes.
    if (frame) frame->layoutIfNeeded();
    return value;
  }

  js::SPWebKitNode frame;
};

// Expected values follow from the frame's edges, 220 on the right and 110 at the bottom. With
// right:10 and width 50, x is 220 - 10 - 50 = 160. With bottom:5px and height 20px, y is 110 - 5 -
// 20 = 85. A single given size takes the other from the frame's 2 to 1 ratio: width 50% is 100 and
// gives height 50, and height 40 gives width 80.
TEST_F(WebKitNodeLayoutTest, StyleValuesGivePositionSizeVisibilityAndMode) {
  struct Row {
    const char* label;
    const char* css;
    Rect rect;  // the laid-out rectangle, frame at (20, 10, 200, 100)
    // The mode is checked apart from the rectangle, because different modes can give the same one:
    // scale to fill and no style both cover the frame.
    js::NodeLayoutMode mode;
    bool visible;
  };
  // Scaling moves the corner by origin times (factor - 1). For a 100 x 100 node at scale(2) the
  // default origin is (50, 50), so x is 20 - 50 = -30 and y is 10 - 50 = -40. With scale(2, 3)
  // about 0% 100%, y is 10 - 100 * 2 = -190. Aspect fit takes the smaller of 200/100 and 100/25,
  // so 100 x 25 becomes 200 x 50, centred at y 25. Aspect fill takes the larger, 4, giving 400 x
  // 100 at x -100. Three factors of 1e30 exceed the float range, so that transform is dropped
  // whole.
  const Row rows[] = {
      {"no style: the container's size", "", Rect(20, 10, 200, 100), js::NODE_LAYOUT_ABSOLUTE, true},
      {"a percentage width keeps the aspect ratio", "position:absolute;width:50%", Rect(20, 10, 100, 50),
       js::NODE_LAYOUT_ABSOLUTE, true},
      {"right measures from the right edge", "position:absolute;width:50;height:20;right:10",
       Rect(160, 10, 50, 20), js::NODE_LAYOUT_ABSOLUTE, true},
      {"bottom measures from the bottom edge", "position:absolute;width:50px;height:20px;bottom:5px;left:3px",
       Rect(23, 85, 50, 20), js::NODE_LAYOUT_ABSOLUTE, true},
      {"a height alone is a size", "height:40px", Rect(20, 10, 80, 40), js::NODE_LAYOUT_ABSOLUTE, true},
      {"max-width caps the width", "width:300px;height:50px;max-width:50%", Rect(20, 10, 100, 50),
       js::NODE_LAYOUT_ABSOLUTE, true},
      {"relative keeps the container's size", "position:relative;left:5px;top:6px", Rect(25, 16, 200, 100),
       js::NODE_LAYOUT_RELATIVE, true},
      {"fixed is not moved by the container", "position:fixed;left:1px;top:2px", Rect(1, 2, 200, 100),
       js::NODE_LAYOUT_FIXED, true},
      {"display none hides", "display:none", Rect(20, 10, 200, 100), js::NODE_LAYOUT_ABSOLUTE, false},
      {"visibility hidden hides", "visibility:hidden", Rect(20, 10, 200, 100), js::NODE_LAYOUT_ABSOLUTE, false},
      {"visibility visible shows", "visibility:visible", Rect(20, 10, 200, 100), js::NODE_LAYOUT_ABSOLUTE, true},
      {"scale about half the size from the container's origin", "width:100px;height:100px;transform:scale(2)",
       Rect(-30, -40, 200, 200), js::NODE_LAYOUT_ABSOLUTE, true},
      {"scale about the left top", "width:100px;height:100px;transform:scale(2);transform-origin:left top",
       Rect(20, 10, 200, 200), js::NODE_LAYOUT_ABSOLUTE, true},
      {"scale with two factors about a percentage origin",
       "width:100px;height:100px;transform:scale(2, 3);transform-origin:0% 100%", Rect(20, -190, 200, 300),
       js::NODE_LAYOUT_ABSOLUTE, true},
      {"translate with one argument changes nothing", "width:100px;height:100px;transform:translate(10)",
       Rect(20, 10, 100, 100), js::NODE_LAYOUT_ABSOLUTE, true},
      {"translateX and translateY in order",
       "width:100px;height:100px;transform:translateX(5px) translateY(-3px)", Rect(25, 7, 100, 100),
       js::NODE_LAYOUT_ABSOLUTE, true},
      {"-webkit-transform without transform", "width:100px;height:100px;-webkit-transform:translate(4px, 6px)",
       Rect(24, 16, 100, 100), js::NODE_LAYOUT_ABSOLUTE, true},
      {"an unknown function is skipped", "width:100px;height:100px;transform:rotate(45deg) translateX(1px)",
       Rect(21, 10, 100, 100), js::NODE_LAYOUT_ABSOLUTE, true},
      {"aspect fit centres without the container's origin", "width:100px;height:25px;vrekscale:AspectFit",
       Rect(0, 25, 200, 50), js::NODE_LAYOUT_SCALE_ASPECT_FIT, true},
      {"aspect fill", "width:100px;height:25px;vrekscale:scaleAspectFill", Rect(-100, 0, 400, 100),
       js::NODE_LAYOUT_SCALE_ASPECT_FILL, true},
      {"mirethjs-scale wins over vrekscale", "width:100px;height:25px;vrekscale:fill;mirethjs-scale:aspectfit",
       Rect(0, 25, 200, 50), js::NODE_LAYOUT_SCALE_ASPECT_FIT, true},
      {"scale to fill takes the container", "vrekscale:ScaleToFill", Rect(20, 10, 200, 100),
       js::NODE_LAYOUT_SCALE_TO_FILL, true},
      {"an unknown scale mode keeps the mode", "width:10px;height:10px;vrekscale:stretch", Rect(20, 10, 10, 10),
       js::NODE_LAYOUT_ABSOLUTE, true},
      {"a number too large for a float counts as 0", "position:absolute;width:1e999px;height:10px",
       Rect(20, 10, 200, 100), js::NODE_LAYOUT_ABSOLUTE, true},
      {"inf and nan are no numbers", "position:absolute;width:inf;height:nan;left:0x10", Rect(20, 10, 200, 100),
       js::NODE_LAYOUT_ABSOLUTE, true},
      {"a transform that overflows is ignored",
       "width:100px;height:100px;transform:scale(1e30) scale(1e30) scale(1e30)", Rect(20, 10, 100, 100),
       js::NODE_LAYOUT_ABSOLUTE, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label) + ": " + row.css);
    js::SPWebKitNode node = styled(std::make_shared<js::WebKitNode>(context, "div"), row.css);
    EXPECT_TRUE(rectIs(node->getLayoutRect(), row.rect));
    EXPECT_EQ(node->getLayoutMode(), row.mode);
    EXPECT_EQ(node->isVisible(), row.visible);
    // Takes the row's node out again, so each row starts with an empty frame.
    eval("frame.removeChild(n);");
  }
}

// These rows compare the style rectangle, which is relative to the container: left:4px gives x 4,
// without the frame's 20.
TEST_F(WebKitNodeLayoutTest, ImagesAndCanvasesUseTheirContentSizeTimesTheViewportScale) {
  struct Row {
    const char* label;
    const char* tag;
    Dimension2D content;
    float viewportScale;
    const char* css;
    Rect styleRect;
  };
  // Without a CSS size the content is multiplied by the viewport scale: 100 x 50 at 2 gives 200 x
  // 100. With one CSS size the other follows the content's ratio: width 40 gives 40 * 50 / 100 =
  // 20, and height 10 gives 10 * 100 / 50 = 20. For a 0 x 0 image that division has no result, so
  // the missing side is expected to be 0.
  const Row rows[] = {
      {"an image without CSS size", "img", Dimension2D(100, 50), 2, "", Rect(0, 0, 200, 100)},
      {"a canvas without CSS size", "canvas", Dimension2D(30, 20), 1, "", Rect(0, 0, 30, 20)},
      {"a positioned image without CSS size", "img", Dimension2D(100, 50), 2, "position:absolute;left:4px",
       Rect(4, 0, 200, 100)},
      {"a width keeps the image's aspect ratio", "img", Dimension2D(100, 50), 1, "width:40px", Rect(0, 0, 40, 20)},
      {"a height keeps the canvas's aspect ratio", "canvas", Dimension2D(100, 50), 1, "height:10px",
       Rect(0, 0, 20, 10)},
      {"another tag has no content size", "div", Dimension2D(100, 50), 2, "", Rect(0, 0, 0, 0)},
      // Content that has no pixels yet must not divide by zero.
      {"an empty image with a width", "img", Dimension2D(0, 0), 1, "width:40px", Rect(0, 0, 40, 0)},
      {"an empty image with a height", "img", Dimension2D(0, 0), 1, "height:40px", Rect(0, 0, 0, 40)},
      {"an empty image, aspect fit", "img", Dimension2D(0, 0), 1, "vrekscale:aspectfit", Rect(0, 0, 0, 0)},
      {"an image without height, aspect fill", "img", Dimension2D(10, 0), 1, "vrekscale:aspectfill",
       Rect(0, 0, 10, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The scale belongs to the shared context, so each row sets it, before its node is styled.
    context->setViewportScale(row.viewportScale);
    js::SPWebKitNode node = styled(std::make_shared<ContentNode>(context, row.tag, row.content), row.css);
    EXPECT_TRUE(rectIs(node->getStyleRect(), row.styleRect));
    // The final rectangle is only required to be finite. This catches a division by zero that
    // shows up after the style rectangle, as in the aspect fit and fill rows for content without
    // pixels.
    const Rect rect = node->getLayoutRect();
    EXPECT_TRUE(std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                std::isfinite(rect.height));
    eval("frame.removeChild(n);");
  }
}

TEST_F(WebKitNodeLayoutTest, TheRootsContainerIsTheScreenInCSSPixels) {
  // This node has no parent, so its container is the screen divided by the viewport scale: 400 x
  // 300 at 1 and 200 x 150 at 2. Layout is not enabled on it, which the getRect() check below
  // depends on.
  js::SPWebKitNode root = std::make_shared<js::WebKitNode>(context, "body");
  EXPECT_TRUE(rectIs(root->getContainerRect(), Rect(0, 0, 400, 300)));
  context->setViewportScale(2);
  EXPECT_TRUE(rectIs(root->getContainerRect(), Rect(0, 0, 200, 150)));
  // Without layout a node reports its container; a fixed node measures
  // percentages against the whole screen.
  EXPECT_TRUE(rectIs(root->getRect(), Rect(0, 0, 200, 150)));
  js::SPWebKitNode node = styled(std::make_shared<js::WebKitNode>(context, "div"), "position:fixed;left:50%;top:10%");
  // The percentages use the unscaled screen even at a viewport scale of 2: 50% of 400 is 200 and
  // 10% of 300 is 30. The size was not given, so it is still the frame's 200 x 100.
  EXPECT_TRUE(rectIs(node->getStyleRect(), Rect(200, 30, 200, 100)));
}

TEST_F(WebKitNodeLayoutTest, BackgroundColoursFollowTheStyle) {
  js::SPWebKitNode node = styled(std::make_shared<js::WebKitNode>(context, "div"), "background-color:#ff8000");
  // A node without a background colour returns null here, so the pointer is checked before its
  // channels are read.
  ASSERT_TRUE(node->getBackgroundColor());
  EXPECT_EQ(node->getBackgroundColor()->r, 255);
  EXPECT_EQ(node->getBackgroundColor()->g, 128);
  EXPECT_EQ(node->getBackgroundColor()->b, 0);
  eval("n.style.setProperty('background-color', 'rgba(0, 0, 255, 0.5)');");
  ASSERT_TRUE(node->getBackgroundColor());
  EXPECT_EQ(node->getBackgroundColor()->b, 255);
  // An alpha of 0.5 is 127.5 on the scale of 255 and is cut to 127, not rounded up.
  EXPECT_EQ(node->getBackgroundColor()->a, 127);
  // A camel-case name is no declaration: an ordinary property, no change.
  eval("n.style.backgroundColor = 'red';");
  // Red would have made the blue channel 0, so 255 shows that the earlier colour is still in
  // place.
  EXPECT_EQ(node->getBackgroundColor()->b, 255);
  eval("n.style.setProperty('background-color', 'nosuchcolour');");
  // A declared colour that cannot be read clears the background and does not keep the previous
  // one.
  EXPECT_FALSE(node->getBackgroundColor());
}

// Only the frame is restyled, and its child must follow. At first left is 20 + 10% of 200 = 40,
// and width is 50% of 200 = 100 with height 50.
TEST_F(WebKitNodeLayoutTest, ChildrenAreLaidOutAgainWhenTheirContainerChanges) {
  js::SPWebKitNode node = styled(std::make_shared<js::WebKitNode>(context, "div"), "position:absolute;left:10%;width:50%");
  EXPECT_TRUE(rectIs(node->getLayoutRect(), Rect(40, 10, 100, 50)));
  eval("frame.style.width = '100px'; frame.style.left = '0';");
  // The child keeps its own 2 to 1 ratio, not the frame's new shape: in a frame 100 wide and 100
  // high it is 50 x 25.
  EXPECT_TRUE(rectIs(node->getLayoutRect(), Rect(10, 10, 50, 25)));
  // The style attribute is the same declarations.
  eval("frame.setAttribute('style', 'position:absolute;width:40px;height:10px');");
  // Setting the attribute replaces the earlier declarations, so the old top of 10px is gone and
  // the frame moves to (0, 0).
  EXPECT_TRUE(rectIs(frame->getLayoutRect(), Rect(0, 0, 40, 10)));
  // Left is 10% of 40 = 4. Width is 50% of 40 = 20, and the kept ratio gives height 10, the full
  // height of the frame.
  EXPECT_TRUE(rectIs(node->getLayoutRect(), Rect(4, 0, 20, 10)));
}

// Layout waits for the frame, but what the page reads is laid out first:
// sizes and positions are right straight after appends and style changes.
TEST_F(WebKitNodeLayoutTest, ThePageReadsLayoutThatFollowsItsAppendsAndStyleChanges) {
  // Offsets are relative to the container, bounding rectangles to the page. Item 49 has left 49
  // and top 98, so in a box at (20, 10) it is at (69, 108), and 10% of 200 makes it 20 wide. After
  // the box moves to 100 and widens to 400 it is at 149 and 40 wide. The last node sits at 100 + 1
  // + 3 = 104 and is 50% of 40 = 20 wide: a parent with display none is still laid out and still
  // serves as a container.
  check(R"(
    var box = document.createElement('div');
    box.style.cssText = 'position:absolute;left:20px;top:10px;width:200px;height:100px';
    document.body.appendChild(box);
    var items = [];
    for (var i = 0; i < 50; ++i) {
      var d = document.createElement('div');
      d.style.cssText = 'position:absolute;left:' + i + 'px;top:' + (2 * i) + 'px;width:10%;height:5px';
      box.appendChild(d);
      items.push(d);
    }
    var at = function (n) { var r = n.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].join(); };
    assert([items[7].offsetLeft, items[7].offsetTop, items[7].offsetWidth, items[7].offsetHeight].join() === '7,14,20,5',
           'offsets: ' + [items[7].offsetLeft, items[7].offsetTop, items[7].offsetWidth].join());
    assert(at(items[49]) === '69,108,20,5', 'bounding rectangle: ' + at(items[49]));
    box.style.left = '100px';
    box.style.width = '400px';
    assert(at(items[49]) === '149,108,40,5', 'the container moved: ' + at(items[49]));
    assert(box.clientWidth === 400, 'the container itself: ' + box.clientWidth);
    var other = document.createElement('div');
    other.style.cssText = 'position:absolute;left:1px;top:2px;width:100px;height:100px';
    document.body.appendChild(other);
    other.appendChild(items[0]);
    assert(at(items[0]) === '1,2,10,5', 'moved to another container: ' + at(items[0]));
    items[1].style.display = 'none';
    var inner = document.createElement('div');
    inner.style.cssText = 'position:absolute;left:3px;width:50%;height:1px';
    items[1].appendChild(inner);
    assert(at(inner) === '104,12,20,1', 'a node appended under a fresh one: ' + at(inner));
  )");
  js::SPWebKitNode body = context->getBodyNode();
  ASSERT_TRUE(body);
  // The script's last step was a read, so nothing may be left pending when it returns.
  EXPECT_FALSE(body->needsLayout()) << "what the page read was laid out";
  // The eval() of this fixture lays out only the test's own frame, which was never appended to
  // this body, so the change stays pending here.
  eval("items[2].style.left = '30px';");
  EXPECT_TRUE(body->needsLayout()) << "a change waits for the frame";
  // Does by hand what the next frame would do, and must clear the pending state.
  body->layoutIfNeeded();
  EXPECT_FALSE(body->needsLayout());
  // The box is still at (100, 10) and 400 wide, so item 2 is at 100 + 30 = 130 and 10 + 4 = 14,
  // with a width of 10% of 400 = 40.
  EXPECT_EQ(evalText("at(items[2])"), "130,14,40,5");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
