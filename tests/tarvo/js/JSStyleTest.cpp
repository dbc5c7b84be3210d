// CSSStyleDeclaration: declarations as strings, cssText, the node's style
// attribute, computed styles, a style object that outlives its node, and
// hostile declaration text.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "NodeFixture.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using js::utils::JSUtilities;

// Adds nothing to NodeFixture. The scripts call its makeNode, and nodeOf gives the C++ side the
// native node behind a script value.
class JSStyleTest : public NodeFixture {};

// A name is its own key: 'max-width' and paddingLeft are each read back in the spelling they were
// written in. Numbers become text with no unit added, so 100 reads as '100' and not '100px'.
TEST_F(JSStyleTest, DeclarationsAreStringsUnderTheirOwnNames) {
  check(R"(
    var n = makeNode('div'), s = n.style;
    assert(Object.prototype.toString.call(s) === '[object CSSStyleDeclaration]', 'class name');
    assert(s.height === undefined && s.getPropertyValue('height') === undefined, 'absent values are undefined');
    s.width = 100;
    assert(s.width === '100' && s.getPropertyValue('width') === '100', 'a number is stored as text: ' + s.width);
    s['max-width'] = '50%'; s.paddingLeft = 3; s['-webkit-transform'] = 'scale(2)';
    assert(s['max-width'] === '50%' && s.paddingLeft === '3', 'hyphenated and camel-case names as written');
    s.setProperty('background-color', 'red');
    assert(s.getPropertyValue('background-color') === 'red', 'setProperty takes any name');
    s.setProperty('color');
    assert(s.getPropertyValue('color') === undefined, 'setProperty needs two arguments');
    assert(s.getPropertyValue() === undefined, 'getPropertyValue without a name');
    assert(typeof CSSStyleDeclaration === 'undefined', 'no global constructor');
  )");
}

TEST_F(JSStyleTest, CssTextListsDeclarationsInNameOrderAndParsesBack) {
  struct Row {
    const char* label;
    const char* text;
    const char* cssText;
  };
  // In the first row the text splits at the semicolon, the outer blanks go, and top sorts before
  // width. In the third, "junk" has no colon and ":x" has no name, so only left remains.
  const Row rows[] = {
      {"blanks around names and values", "  width : 10px ;top:5%  ", "top:5%;width:10px;"},
      {"a later declaration wins", "color: red ; width:10px;color:blue", "color:blue;width:10px;"},
      {"empty declarations and junk are skipped", ";;junk; :x; left:3px;;", "left:3px;"},
      {"values keep inner blanks", "transform: scale(2) translate(1px, 2px)",
       "transform:scale(2) translate(1px, 2px);"},
      {"the empty text removes everything", "", ""},
  };
  // The width set before each assignment shows that cssText replaces the declarations instead of
  // merging into them: a width left over would turn the third row's result into
  // "left:3px;width:1px;".
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    eval("var s = makeNode('div').style; s.width = '1px';");
    // Set from native code, so the row's text reaches the setter without being quoted inside a
    // script.
    JSUtilities::SetPropertyAsString(ctx, JSValueToObject(ctx, eval("s"), nullptr), "cssText", row.text, false);
    EXPECT_EQ(evalText("s.cssText"), row.cssText);
    // What cssText writes reads back as the same declarations.
    EXPECT_EQ(evalText("s.cssText = s.cssText; s.cssText"), row.cssText);
  }
  // Width is set first, yet height is listed first: the order comes from the names, not from the
  // assignments.
  EXPECT_EQ(evalText("var t = makeNode('div').style; t.width = '1px'; t.height = '2px'; t.cssText"),
            "height:2px;width:1px;");
}

TEST_F(JSStyleTest, TheStyleAttributeIsTheStyleObjectsText) {
  check(R"(
    var n = makeNode('p');
    assert(n.getAttribute('style') === null, 'no style attribute at first');
    n.setAttribute('style', 'width: 5px; height: 6px');
    assert(n.style.width === '5px' && n.style.height === '6px', 'setAttribute sets the declarations');
    n.style.left = '1px';
    assert(n.getAttribute('style') === 'height:6px;left:1px;width:5px;', 'getAttribute reads cssText: ' +
           n.getAttribute('style'));
    var c = n.cloneNode(false);
    assert(c !== null && c.style.left === '1px', 'a clone carries the declarations');
    n.removeAttribute('style');
    assert(n.style.cssText === '' && !n.hasAttribute('style'), 'removing the attribute empties the style');
  )");
  js::SPWebKitNode node = nodeOf("n");
  ASSERT_TRUE(node);
  // The native node is asked as well, since script and layout must see one set of declarations:
  // the removal above has to empty getStyle(), and the width set below has to show up there.
  EXPECT_TRUE(node->getStyle().empty());
  eval("n.style.width = '7px';");
  EXPECT_EQ(node->getStyle().at("width"), "7px");
}

TEST_F(JSStyleTest, AComputedStyleIsAnUnboundCopyWithBoxDefaults) {
  eval("var n = makeNode('div'); n.style.width = '10px'; n.style.margin = '2px';");
  JSObjectRef computed = js::core::JSStyle::JSClass()->makeComputedStyle(ctx, eval("n.style"));
  // As a property of the global object the style can be named by the script below and stays
  // reachable for the collector.
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "computed", computed, false);
  check(R"(
    assert(computed.paddingLeft === '0px' && computed.borderWidth === '0px', 'box names default to 0px');
    assert(computed.width === '10px' && computed.margin === '2px', 'the element values are copied');
    assert(computed.height === undefined, 'other names stay absent');
    computed.width = '99px';
    assert(n.style.width === '10px', 'the copy is not bound to the element');
  )");
  // A plain object is no style object, so its width must not be taken over. The search is
  // case-sensitive, so a borderWidth default does not count as a match for "width".
  JSObjectRef empty = js::core::JSStyle::JSClass()->makeComputedStyle(ctx, eval("({ width: '3px' })"));
  EXPECT_EQ(js::core::JSStyle::getCssText(*js::core::JSStyle::getDeclarations(ctx, empty)).find("width"),
            std::string::npos);
}

// The window's getComputedStyle hands out such a copy of the element's style
// object: nothing without an argument, the defaults alone for a value that is
// no element.
TEST_F(JSStyleTest, TheWindowsComputedStyleCopiesTheElementsStyle) {
  check(R"(
    var n = makeNode('div');
    n.style.width = '10px';
    var computed = window.getComputedStyle(n);
    assert(computed instanceof Object && computed !== n.style, 'a style object of its own');
    assert(computed.width === '10px' && computed.paddingLeft === '0px', 'the copy with the box defaults');
    assert(typeof computed.getPropertyValue === 'function', 'a CSSStyleDeclaration');
    computed.width = '99px';
    assert(n.style.width === '10px', 'not bound to the element');
    assert(window.getComputedStyle() === undefined, 'no argument: undefined');
    var none = window.getComputedStyle(5);
    assert(none.marginTop === '0px' && none.width === undefined, 'no element: the defaults alone');
  )");
}

// The declarations hold the node weakly: once the node is gone the object
// only stores values.
TEST_F(JSStyleTest, AStyleKeptAfterItsNodeHasGoneIsInert) {
  // A weak pointer observes the node's release without delaying it.
  std::weak_ptr<js::WebKitNode> gone;
  {
    // The script's last expression hands the node to C++, while the global kept holds only its
    // style object. The block ends the C++ reference; a shared pointer still alive here would keep
    // the node from ever expiring.
    js::SPWebKitNode node = nodeOf("var dropped = makeNode('div'); var kept = dropped.style; dropped");
    ASSERT_TRUE(node);
    node->enableLayout();
    gone = node;
  }
  eval("dropped = null;");
  // JavaScriptCore scans the stack conservatively, so a stale pointer can keep the wrapper alive
  // through one collection. Fresh garbage and up to 20 rounds make the release likely without
  // looping forever.
  for (int i = 0; i < 20 && !gone.expired(); ++i) {
    eval("var garbage = []; for (var i = 0; i < 500; ++i) garbage.push({ i: i });");
    collect();
  }
  // Without this stop the script below would run against a live node and prove nothing about an
  // orphaned style.
  ASSERT_TRUE(gone.expired()) << "the node was never released";
  check(R"(
    kept.width = '50%'; kept.cssText = 'display: none; left: 3px';
    kept.setProperty('background-color', 'red');
    assert(kept.left === '3px' && kept.getPropertyValue('background-color') === 'red', 'values are still stored');
  )");
}

// The methods are called with a receiver that is no style object. They have to return undefined
// quietly, because a thrown exception would fail the test in eval.
TEST_F(JSStyleTest, ForeignReceiversFindNoDeclarations) {
  check(R"(
    var s = makeNode('div').style;
    var get = s.getPropertyValue, set = s.setProperty;
    assert(get.call({}, 'width') === undefined, 'getPropertyValue on a plain object');
    assert(set.call(makeNode('div'), 'width', '1px') === undefined, 'setProperty on a node');
  )");
}

TEST_F(JSStyleTest, HostileDeclarationTextNeitherCrashesNorHangs) {
  // The array holds a NUL in its middle, so its length is taken from sizeof, less the terminating
  // NUL. Building the string from the pointer alone would cut it off before ";height:3".
  static const char kControl[] = "width:\x01\x02px;\0;height:3";
  struct Row {
    const char* label;
    std::string text;
  };
  // Appends whole parts until at least the wanted size is reached, so the result may run over:
  // five-byte parts give 1048580 bytes for 1048576.
  auto repeat = [](const std::string& part, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += part;
    return out;
  };
  const size_t size = 1 << 20;
  // Each megabyte-sized text stresses a different scan; work that starts again from every
  // character or part would grow with the square of the length and show up as a hang.
  const Row rows[] = {
      {"one long name without a colon", std::string(size, 'a')},
      {"names separated by blanks, one colon at the end", repeat("a    ", size) + ":"},
      {"colons only", std::string(size, ':')},
      {"a long value", "width:" + std::string(size, '9')},
      {"many declarations", repeat("a:b;", size)},
      {"many unclosed calls", "transform:" + repeat("scale(", size)},
      {"a call with a long argument list", "transform:scale(" + repeat("1,", size) + ")"},
      {"control bytes and NUL", std::string(kControl, sizeof(kControl) - 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    js::SPWebKitNode node = nodeOf("var n = makeNode('div'); n");
    ASSERT_TRUE(node);
    // Layout is enabled before the text is set, so that the values also pass through the layout
    // code and not just the parser.
    node->enableLayout();
    js::core::SPStyleDeclarations declarations = node->getStyleObject();
    ASSERT_TRUE(declarations);
    // Called directly with a std::string, which carries its length, so the embedded NUL survives.
    js::core::JSStyle::setCssText(*declarations, row.text);
    // A width of a million nines is beyond the range of a double; neither infinity nor NaN may
    // come out in the rectangle.
    const Rect rect = node->getLayoutRect();
    EXPECT_TRUE(std::isfinite(rect.width) && std::isfinite(rect.height));
  }
  // The text repeats one declaration 262144 times, and the map must end up with a single entry for
  // it.
  const std::map<std::string, std::string> many = JSUtilities::ParseCSSDeclarations(repeat("a:b;", size));
  EXPECT_EQ(many.size(), 1u);
  EXPECT_EQ(many.at("a"), "b");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
