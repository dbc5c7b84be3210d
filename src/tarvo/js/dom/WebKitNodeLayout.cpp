// Layout and drawing of WebKitNode: the CSS subset that places a node in
// its container, and the walk that draws background colours every frame.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {

using utils::JSUtilities;

namespace {

// What max-width and max-height are when the style has none.
const float NO_MAXIMUM = 999999.0f;

// The viewport scale and screen of the node's own page, whichever page is
// current; a node of no page measures against the application's screen.
float viewportScale(const PageHandle& page) {
  PageRuntime* documentContext = page.existing();
  return documentContext != nullptr ? documentContext->getDocument().getViewportScale() : 1.0f;
}

Dimension2D screenSize(const PageHandle& page) {
  if (PageRuntime* documentContext = page.existing()) return documentContext->getDocument().getScreenSize();
  framework::SPApplication application = framework::Application::getInstance();
  if (!application) return Dimension2D();
  return Dimension2D(static_cast<float>(application->getScaledWidth()),
                     static_cast<float>(application->getScaledHeight()));
}

// Placement results pass this test before they are stored. Children take their container from the
// parent's rect, so one NaN or infinity let through would spread down the subtree.
bool isFinite(const Rect& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

// a × b ÷ c, or 0 when c is not above 0: a zero intrinsic side never makes a
// rectangle that is not finite.
float proportion(float a, float b, float c) { return c > 0 ? a * b / c : 0; }

// Borrows the style map and copies nothing, so a reader and the pointers from find() are good only
// while that map lives and its entries stay in place.
class StyleReader {
 public:
  explicit StyleReader(const std::map<std::string, std::string>& style) : style(style) {}
  const std::string* find(const char* name) const {
    auto entry = style.find(name);
    return entry != style.end() ? &entry->second : nullptr;
  }
  bool has(const char* name) const { return style.count(name) != 0; }
  bool is(const char* name, const char* value) const {
    const std::string* found = find(name);
    return found != nullptr && *found == value;
  }
  // A missing property reads as 0, the same as a written zero. Callers for whom absence means
  // something else must ask has() first.
  float length(const char* name, float reference) const {
    const std::string* found = find(name);
    return found != nullptr ? JSUtilities::ParseCSSLength(*found, reference) : 0;
  }

 private:
  const std::map<std::string, std::string>& style;
};

}  // namespace

// --- Geometry.

Rect WebKitNode::getRect() { return layoutEnabled ? rect : getContainerRect(); }

// Climbs through getRect(), so an ancestor with layout disabled is transparent and hands down its
// own container. At the root the screen is divided by the viewport scale to get page units: 1280
// wide at scale 2 gives 640. render() multiplies by the same scale on the way out.
Rect WebKitNode::getContainerRect() {
  if (parent != nullptr) return parent->getRect();
  const Dimension2D screen = screenSize(page);
  const float scale = viewportScale(page);
  // Written as a negation so that a NaN scale is caught along with zero and negative ones; the
  // division below needs a positive number.
  if (!(scale > 0)) return Rect(0, 0, screen.width, screen.height);
  return Rect(0, 0, screen.width / scale, screen.height / scale);
}

// Width alone decides whether the styled box counts. An empty styleRect therefore means "no box of
// its own", and the node reports its container's size.
Dimension2D WebKitNode::getSize() {
  if (styleRect.width > 0) return Dimension2D(styleRect.width, styleRect.height);
  const Rect container = getContainerRect();
  return Dimension2D(container.width, container.height);
}

Point2D WebKitNode::convertPointToLocal(const Point2D& point) { return point; }

void WebKitNode::styleChanged(const std::map<std::string, std::string>& declarations) {
  // A caller may pass the node's own map after editing it in place; there is nothing to copy then,
  // but the attribute and the layout mark still have to follow.
  if (&declarations != &style) style = declarations;
  // A stored style attribute follows the declarations, so clones and the
  // markup carry the style as it is now.
  auto attribute = attributes.find("style");
  if (attribute != attributes.end()) attribute->second = core::JSStyle::getCssText(style);
  setNeedsLayout();
}

// Lays out this node and its whole subtree, marked or not. Parents go before children because a
// child's container is the rect its parent has just received.
void WebKitNode::updateLayoutTree() {
  // A stack of the nodes still to lay out, each holding its node: layout
  // runs no page code, but a screen canvas's layout reaches the scene.
  std::vector<SPWebKitNode> stack;
  // The marks are cleared before updateLayout() runs, so a mark set during the layout survives for
  // the next pass instead of being wiped.
  layoutPending = false;
  descendantNeedsLayout = false;
  updateLayout();
  std::vector<SPWebKitNode> children = getChildrenSnapshot();
  // Pushed in reverse, so the first child is popped first and the walk keeps document order.
  stack.insert(stack.end(), children.rbegin(), children.rend());
  while (!stack.empty()) {
    const SPWebKitNode node = std::move(stack.back());
    stack.pop_back();
    node->layoutPending = false;
    node->descendantNeedsLayout = false;
    node->updateLayout();
    children = node->getChildrenSnapshot();
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

// Marks the node itself as pending and its ancestors as having pending descendants, which is the
// trail layoutIfNeeded() follows down. The climb stops at the first ancestor already marked, since
// the call that marked it went on upwards from there.
void WebKitNode::setNeedsLayout() {
  layoutPending = true;
  for (WebKitNode* walk = parent; walk != nullptr && !walk->descendantNeedsLayout; walk = walk->parent) {
    walk->descendantNeedsLayout = true;
  }
  if (needsImmediateLayout()) layoutIfNeeded();
}

// Starts from the top of the tree whichever node it is called on, because a node's rect is only as
// current as those of its ancestors.
void WebKitNode::layoutIfNeeded() {
  WebKitNode* top = this;
  while (top->parent != nullptr) top = top->parent;
  if (!top->needsLayout()) return;
  // Down the marks: a marked node's subtree is laid out whole; a node with
  // marked descendants only passes the walk on to its children.
  std::vector<SPWebKitNode> stack;
  // Keeps the node behind the raw pointer alive while it is being laid out. Whenever held is
  // replaced, node must be pointed at the new one before it is used again.
  SPWebKitNode held = top->getSPNode();
  WebKitNode* node = top;
  while (true) {
    if (node->layoutPending) {
      node->updateLayoutTree();
    } else if (node->descendantNeedsLayout) {
      node->descendantNeedsLayout = false;
      for (const SPWebKitNode& child : node->children) {
        // Subtrees without a mark are left out here, so a small change costs only the path down to
        // it and the subtree under it.
        if (child->needsLayout()) stack.push_back(child);
      }
    }
    if (stack.empty()) break;
    held = std::move(stack.back());
    stack.pop_back();
    node = held.get();
  }
}

// Works in two steps: applyStyle() turns the declarations into styleRect and layoutMode, then the
// mode turns those into rect. Every early return leaves the previous rect standing.
void WebKitNode::updateLayout() {
  if (!layoutEnabled) return;
  applyStyle();
  const Dimension2D size = getSize();
  const Rect container = getContainerRect();
  if (container.width <= 0 || size.width <= 0) return;
  Rect placed = rect;
  switch (layoutMode) {
    case NODE_LAYOUT_SCALE_TO_FILL:
      placed = container;
      break;
    case NODE_LAYOUT_SCALE_ASPECT_FIT:
    case NODE_LAYOUT_SCALE_ASPECT_FILL: {
      // Both aspect ratios divide by a height.
      if (size.height <= 0 || container.height <= 0) return;
      // Fit takes the side that runs out first, fill the other one. Content of 200 by 100 in a
      // container of 100 by 100 has ratio 2 against 1, so it is wider: fit matches the width and
      // draws 100 by 50, fill matches the height and draws 200 by 100.
      const bool wider = size.width / size.height > container.width / container.height;
      const bool fitsWidth = layoutMode == NODE_LAYOUT_SCALE_ASPECT_FIT ? wider : !wider;
      Dimension2D drawn = fitsWidth
                              ? Dimension2D(container.width, size.height * container.width / size.width)
                              : Dimension2D(size.width * container.height / size.height, container.height);
      placed = Rect(container.width * 0.5f - drawn.width * 0.5f, container.height * 0.5f - drawn.height * 0.5f,
                    drawn.width, drawn.height);
      break;
    }
    case NODE_LAYOUT_ABSOLUTE:
    case NODE_LAYOUT_RELATIVE:
      // Both modes offset from the container's origin: a container at (10, 20) with left 5 and top
      // 5 places the node at (15, 25).
      placed = styleRect.width > 0
                   ? Rect(container.x + styleRect.x, container.y + styleRect.y, styleRect.width, styleRect.height)
                   : Rect(container.x + styleRect.x, container.y + styleRect.y, size.width, size.height);
      break;
    case NODE_LAYOUT_FIXED:
      placed = styleRect.width > 0 ? styleRect : container;
      break;
  }
  // A result that is not finite is dropped and the last good rect stays.
  if (isFinite(placed)) rect = placed;
}

// Derives visible, styleRect, layoutMode and backgroundColor from the declarations. It must run
// before updateLayout() asks for the size, because getSize() reads styleRect.
void WebKitNode::applyStyle() {
  const StyleReader css(style);
  visible = !(css.is("display", "none") || css.is("visibility", "hidden"));

  Dimension2D size = getSize();
  const Rect container = getContainerRect();
  float cw = container.width;
  float ch = container.height;
  const bool absolute = css.is("position", "absolute");
  const bool relative = css.is("position", "relative");
  const bool fixed = css.is("position", "fixed");
  const bool hasWidth = css.has("width");
  const bool hasHeight = css.has("height");
  const bool sized = hasWidth || hasHeight;
  const bool drawsContent = tagName == "img" || tagName == "canvas";
  const float scale = viewportScale(page);

  if (absolute || relative || fixed || sized) {
    layoutMode = (absolute || sized) ? NODE_LAYOUT_ABSOLUTE : relative ? NODE_LAYOUT_RELATIVE : NODE_LAYOUT_FIXED;
    if (fixed) {
      // A fixed node measures against the screen.
      const Dimension2D screen = screenSize(page);
      cw = screen.width;
      ch = screen.height;
    }
    // The has() test matters: a missing maximum read through length() would be 0 and shrink the
    // box to nothing.
    const float maxW = css.has("max-width") ? css.length("max-width", cw) : NO_MAXIMUM;
    const float maxH = css.has("max-height") ? css.length("max-height", ch) : NO_MAXIMUM;
    float w;
    float h;
    if (hasWidth && !hasHeight) {
      w = std::min(css.length("width", cw), maxW);
      // The missing side follows the ratio of the current size, after the limit is applied. For a
      // size of 400 by 200, width 300 under max-width 100 gives w = 100 and h = 200 * 100 / 400 =
      // 50.
      h = proportion(size.height, w, size.width);
    } else if (hasHeight && !hasWidth) {
      h = std::min(css.length("height", ch), maxH);
      w = proportion(size.width, h, size.height);
    } else if (sized) {
      w = std::min(css.length("width", cw), maxW);
      h = std::min(css.length("height", ch), maxH);
    } else {
      if (drawsContent) size = Dimension2D(size.width * scale, size.height * scale);
      w = std::min(size.width, maxW);
      h = std::min(size.height, maxH);
    }
    // left wins over right, and top over bottom. The far-edge form needs the final width: in a
    // container of 500, a width of 100 with right 20 gives x = 380.
    const float x = css.has("left") ? css.length("left", cw) : css.has("right") ? cw - w - css.length("right", cw) : 0;
    const float y = css.has("top") ? css.length("top", ch) : css.has("bottom") ? ch - h - css.length("bottom", ch) : 0;
    styleRect = Rect(x, y, w, h);
  } else if (drawsContent) {
    styleRect = Rect(0, 0, size.width * scale, size.height * scale);
  } else {
    styleRect = Rect();
  }
  if (!isFinite(styleRect)) styleRect = Rect();

  // Comes after the box is settled, since the parser is given its width and height. The result is
  // folded into styleRect, so drawing deals with plain rectangles only.
  SPTransformationMatrix transform =
      JSUtilities::ParseCSSTransform(style, Dimension2D(styleRect.width, styleRect.height));
  if (transform) {
    const Rect mapped = transform->mapRect(styleRect);
    // A transform whose numbers overflow is ignored.
    if (isFinite(mapped)) styleRect = mapped;
  }

  // Has to follow the position and size rules, as a recognised value overrides the mode they
  // chose. The second name is consulted only when the first is absent, not when it is empty; an
  // unknown value changes nothing.
  const std::string* scaleMode = css.find("mirethjs-scale");
  if (scaleMode == nullptr) scaleMode = css.find("vrekscale");
  if (scaleMode != nullptr && !scaleMode->empty()) {
    const std::string mode = util::StringUtils::toLowerCase(*scaleMode);
    if (mode == "scaletofill" || mode == "fill") {
      layoutMode = NODE_LAYOUT_SCALE_TO_FILL;
    } else if (mode == "scaleaspectfit" || mode == "aspectfit") {
      layoutMode = NODE_LAYOUT_SCALE_ASPECT_FIT;
    } else if (mode == "scaleaspectfill" || mode == "aspectfill") {
      layoutMode = NODE_LAYOUT_SCALE_ASPECT_FILL;
    }
  }

  const std::string* background = css.find("background-color");
  Color4<unsigned char> colour;
  if (background != nullptr && colour.parseColor(*background)) {
    backgroundColor = std::make_shared<Color4<unsigned char>>(colour);
  } else {
    // A removed or unparsable colour clears the earlier one, and render() then skips the node.
    backgroundColor.reset();
  }
}

// --- Drawing.

void WebKitNode::renderTree(const graphics::SPGraphicsContext& context) {
  // Pre-order with a stack of its own. Children are taken as snapshots once
  // their parent drew: a screen canvas runs page code while it draws.
  if (!isVisible()) return;
  render(context);
  std::vector<SPWebKitNode> stack;
  std::vector<SPWebKitNode> children = getChildrenSnapshot();
  stack.insert(stack.end(), children.rbegin(), children.rend());
  while (!stack.empty()) {
    const SPWebKitNode node = std::move(stack.back());
    stack.pop_back();
    // Skipping before the children are pushed hides the whole subtree, even children that are
    // themselves visible.
    if (!node->isVisible()) continue;
    node->render(context);
    children = node->getChildrenSnapshot();
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

void WebKitNode::render(const graphics::SPGraphicsContext& context) {
  if (!backgroundColor || !context) return;
  const Color4<unsigned char>& colour = *backgroundColor;
  // Such a node clears the context with its colour and ignores its own rect. Channels go from
  // 0–255 to 0–1, so 51 becomes 0.2.
  if (drawsBackground) {
    context->clear(Color4<float>(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f));
    return;
  }
  const float scale = viewportScale(page);
  // One context serves every node of the walk, so the fill colour is put back for whoever draws
  // next.
  const Color4<unsigned char> saved = context->getFillColor();
  context->setFillColor(colour);
  context->fillRect(rect.x * scale, rect.y * scale, rect.width * scale, rect.height * scale);
  context->setFillColor(saved);
}

void WebKitNode::renderToTarget(const graphics::SPGraphicsContext& context) {
  std::vector<SPWebKitNode> stack;
  SPWebKitNode held = getSPNode();
  WebKitNode* node = this;
  while (true) {
    node->drawToTarget(context);
    // Tested after drawToTarget(), so that call reaches hidden nodes too; only their descendants
    // are left out.
    if (node->visible) {
      const std::vector<SPWebKitNode> children = node->getChildrenSnapshot();
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    if (stack.empty()) break;
    held = std::move(stack.back());
    stack.pop_back();
    node = held.get();
  }
}

// A plain node adds nothing to the target itself; renderToTarget() still goes on to its children.
void WebKitNode::drawToTarget(const graphics::SPGraphicsContext&) {}

}  // namespace js
}  // namespace tarvo
