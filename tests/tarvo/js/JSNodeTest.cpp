// The Node class over the native node tree: tree operations and their
// refusals, attributes, lookups, collections, content, cloning, listener and
// handler registration, the published constructors, and the life of node
// objects under the collector.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "NodeFixture.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

// Scripts build and change node trees through makeNode and makeText, and nodeOf hands the native
// node behind a script expression to the C++ side, so both views of one node can be compared.
// Globals made by one evaluated script are used by the next ones. The lifetime tests follow a
// fixed order: register a destroy callback, let go of the native pointers, clear the script
// references, then collect in a bounded loop until the callback has run. Tests of failures read
// either the thrown string or the captured error log.
class JSNodeTest : public NodeFixture {};

TEST_F(JSNodeTest, TreeOperationsMoveNodesAndKeepOrder) {
  // The steps build on each other, so each expected order starts from the one before. A node is
  // taken out before its new place is looked up, which explains insertBefore(a, a): 'cab' without
  // a is 'cb', the reference is no longer found, and a goes to the end as 'cba'. In the same way
  // insertBefore(b, other) turns 'cba' into 'ca' and then 'cab'.
  check(R"(
    var a = makeNode('p'), b = makeNode('p'), c = makeNode('p'), other = makeNode('p');
    var names = function (n) { var s = ''; for (var i = 0; i < n.childNodes.length; ++i) s += n.childNodes[i].id; return s; };
    a.id = 'a'; b.id = 'b'; c.id = 'c';
    var root = makeNode('p');
    assert(root.appendChild(a) === a, 'appendChild returns the child');
    root.appendChild(b); root.appendChild(c);
    assert(names(root) == 'abc', 'appended in order: ' + names(root));
    root.appendChild(c);
    assert(names(root) == 'abc', 'the last child stays last: ' + names(root));
    root.insertBefore(c, a);
    assert(names(root) == 'cab', 'insertBefore: ' + names(root));
    root.insertBefore(a, a);
    assert(names(root) == 'cba', 'insertBefore(x, x) moves x to the end: ' + names(root));
    root.insertBefore(b, other);
    assert(names(root) == 'cab', 'a reference that is no child appends: ' + names(root));
    root.insertBefore(c);
    assert(names(root) == 'abc', 'one argument appends: ' + names(root));
    assert(root.replaceChild(other) === undefined && names(root) == 'abc', 'replaceChild with one argument changes nothing');
    other.id = 'o';
    assert(root.replaceChild(other, b) === b && names(root) == 'aoc', 'replaceChild: ' + names(root));
    assert(b.parentNode === null, 'the replaced child is detached');
    assert(a.nextSibling === other && other.prevSibling === a && a.prevSibling === null && c.nextSibling === null, 'siblings');
    assert(root.firstChild === a && root.lastChild === c && a.parentNode === root && a.parentElement === root, 'ends and parent');
    var second = makeNode('p');
    second.appendChild(a);
    assert(names(root) == 'oc' && a.parentNode === second, 'appendChild takes the node from its old parent');
    assert(root.removeChild(c) === c && names(root) == 'o' && c.parentNode === null, 'removeChild');
    root.removeChild(c);
    assert(names(root) == 'o', 'removing a non-child changes nothing');
  )");
}

TEST_F(JSNodeTest, CycleAttemptsRaiseHierarchyRequestErrorAndChangeNothing) {
  // The tree is top, then middle, then leaf and spare side by side. The rows share it, so a
  // refused call that had already detached something would also upset the rows after it.
  eval("var top = makeNode('p'), middle = makeNode('p'), leaf = makeNode('p'), spare = makeNode('p');"
       "top.appendChild(middle); middle.appendChild(leaf); middle.appendChild(spare);");
  struct Row {
    const char* label;
    const char* script;
  };
  const Row rows[] = {
      {"a node under itself", "leaf.appendChild(leaf)"},
      {"a parent under its child", "leaf.appendChild(middle)"},
      {"the root under a grandchild", "leaf.appendChild(top)"},
      {"insertBefore of an ancestor", "leaf.insertBefore(top, null)"},
      {"insertBefore of itself before a child", "middle.insertBefore(middle, leaf)"},
      {"replaceChild with an ancestor", "middle.replaceChild(top, leaf)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The exception is a plain string and not an Error object, so the type is made part of the
    // compared text.
    EXPECT_EQ(evalText(std::string("(function () { try { ") + row.script +
                       "; return 'no exception'; } catch (e) { return typeof e + ':' + e; } })()"),
              "string:HierarchyRequestError");
    // A refusal has to come before any change. For replaceChild(top, leaf) that means leaf is
    // still in place and middle still has two children. The empty first field is top's null
    // parent, which join writes as nothing.
    EXPECT_EQ(evalText("[top.parentNode, middle.parentNode === top, leaf.parentNode === middle, "
                       "spare.parentNode === middle, middle.childNodes.length, leaf.childNodes.length].join()"),
              ",true,true,true,2,0");
  }
}

TEST_F(JSNodeTest, NullChildrenRaiseTheDomExceptionTexts) {
  struct Row {
    const char* script;
    const char* expected;
  };
  // A number, a plain object and an event are all treated as a null child, because none of them is
  // a node. The texts are compared exactly, including the capital letter that InsertBefore and
  // ReplaceChild have and appendChild lacks.
  const Row rows[] = {
      {"n.appendChild(5)", "DOM Exception 8. Calling appendChild with null value."},
      {"n.appendChild({})", "DOM Exception 8. Calling appendChild with null value."},
      {"n.appendChild(makeEvent())", "DOM Exception 8. Calling appendChild with null value."},
      {"n.insertBefore(null, n.firstChild)", "DOM Exception 8. Calling InsertBefore with null value."},
      {"n.replaceChild(undefined, n.firstChild)", "DOM Exception 8. Calling ReplaceChild with null value."},
  };
  // One child is attached beforehand, so that the count of 1 read after the rows shows that none
  // of the failed calls added or removed anything.
  eval("var n = makeNode('p'); n.appendChild(makeNode('p'));");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(evalText(std::string("(function () { try { ") + row.script +
                       "; return 'no exception'; } catch (e) { return e; } })()"),
              row.expected);
  }
  EXPECT_EQ(evalText("(function () { try { n.removeChild(5); return 'none'; } catch (e) { return typeof e; } })()"),
            "string");
  EXPECT_EQ(evalText("n.childNodes.length"), "1");
  // A call with no argument at all differs from one with a wrong argument: it returns undefined
  // and does not throw.
  EXPECT_EQ(evalText("n.appendChild()"), "undefined");
}

TEST_F(JSNodeTest, AttributesFollowTheArgumentCountRules) {
  // A wrong number of arguments makes a call do nothing or answer false; it does not throw. The
  // names are set in the order zeta, alpha, class and listed as alpha, class, zeta, so the order
  // comes from the names and not from insertion. The id is set after that listing and is therefore
  // not in it.
  check(R"(
    var n = makeNode('p');
    assert(n.getAttribute('missing') === null, 'a missing attribute reads null');
    assert(n.className === '', 'className without class is empty');
    n.setAttribute('a', 'b', 'c');
    assert(!n.hasAttribute('a'), 'setAttribute with three arguments changes nothing');
    n.setAttribute('zeta', 1); n.setAttribute('alpha', 'x'); n.className = 'k';
    assert(n.getAttribute('zeta') === '1' && n.getAttribute('class') === 'k', 'values are strings');
    assert(n.hasAttribute('alpha') && n.hasAttribute() === false && n.hasAttribute('alpha', 1) === false,
           'hasAttribute needs exactly one argument');
    assert(Object.keys(n.attributes).join() == 'alpha,class,zeta', 'attributes in name order: ' + Object.keys(n.attributes));
    n.id = 'ident';
    assert(n.getAttribute('id') === 'ident' && n.id === 'ident', 'id is the attribute');
    n.removeAttribute('alpha');
    assert(!n.hasAttribute('alpha') && n.getAttribute('alpha') === null, 'removeAttribute');
    n.setAttribute('style', 'color: red');
    assert(n.hasAttribute('style'), 'style set with setAttribute is an attribute');
  )");
}

// The collection lookups leave out the node they are called on: '*' from root lists its five
// descendants only. Searching for class 'a' finds inner but not first, whose attribute is the
// longer text 'a b'.
TEST_F(JSNodeTest, LookupsWalkDescendantsInPreOrderAndCompareExactly) {
  // root
  //   first (class "a b", name "n")
  //     inner (tag "span", id "deep", class "a")
  //   second (id "dup")
  //     innerSecond (id "deep")
  //   third (id "dup", name "n")
  check(R"(
    var tagged = function (tag, id) { var n = makeNode(tag); if (id) n.id = id; return n; };
    var root = tagged('div'), first = tagged('p', 'first'), inner = tagged('span', 'deep'),
        second = tagged('p', 'dup'), innerSecond = tagged('p', 'deep'), third = tagged('p', 'dup');
    root.appendChild(first); first.appendChild(inner); root.appendChild(second);
    second.appendChild(innerSecond); root.appendChild(third);
    first.className = 'a b'; inner.className = 'a';
    first.setAttribute('name', 'n'); third.setAttribute('name', 'n');
    var ids = function (list) { var s = []; for (var i = 0; i < list.length; ++i) s.push(list[i].id); return s.join(); };
    assert(ids(root.getElementsByTagName('*')) == 'first,deep,dup,deep,dup', '* in pre-order: ' + ids(root.getElementsByTagName('*')));
    assert(root.getElementsByTagName('P').length == 0, 'tag names compare exactly');
    assert(ids(root.getElementsByTagName('span')) == 'deep', 'by tag');
    assert(root.getElementsByTagName().length == 0, 'no argument looks for the empty tag');
    assert(ids(root.getElementsByClassName('a')) == 'deep', 'the whole class attribute is compared');
    assert(ids(root.getElementsByName('n')) == 'first,dup', 'by name');
  )");
  js::SPWebKitNode root = nodeOf("root");
  ASSERT_TRUE(root);
  // The single lookup by id does not follow document order, which would give second here. Direct
  // children are looked at before any deeper level, and among them a later match replaces an
  // earlier one.
  EXPECT_EQ(root->getElementById("dup"), nodeOf("third")) << "the last direct child with the id wins";
  EXPECT_EQ(root->getElementById("deep"), nodeOf("inner")) << "the first child's subtree is searched first";
  EXPECT_EQ(root->getElementById("none"), nullptr);
  // The flag decides the reach of the lookup. The only span is a grandchild of root, so it is out
  // of reach with false and found with true.
  EXPECT_EQ(root->getElementByTagName("span", false), nullptr);
  EXPECT_EQ(root->getElementByTagName("span", true), nodeOf("inner"));
}

TEST_F(JSNodeTest, CollectionsAreSnapshotsWithAnItemFunction) {
  eval("var n = makeNode('p'); var a = makeNode('p'), b = makeNode('p'); n.appendChild(a); n.appendChild(b);"
       "var list = n.childNodes;");
  struct Row {
    const char* call;
    const char* expected;
  };
  // The index is converted and then limited from below: -3 becomes 0, and 1.9 is cut to 1. A
  // string is not parsed, so '1' also means index 0. An index past the end gives undefined,
  // whereas leaving the argument out gives null.
  const Row rows[] = {
      {"list.item(1) === b", "true"},        {"list.item(-3) === a", "true"},
      {"list.item('1') === a", "true"},      {"list.item(1.9) === b", "true"},
      {"list.item(2) === undefined", "true"}, {"list.item(1e12) === undefined", "true"},
      {"list.item() === null", "true"},      {"Array.isArray(list)", "true"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(evalText(row.call), row.expected);
  }
  // The list was read while n had two children, so it must keep length 2 after the removal, while
  // a new read of childNodes gives 1. Code that loops over a saved list can therefore change the
  // tree without shifting its indices.
  eval("n.removeChild(a);");
  EXPECT_EQ(evalText("list.length + ':' + n.childNodes.length + ':' + (n.children !== n.children)"), "2:1:true");
}

TEST_F(JSNodeTest, ContentTextAndMarkup) {
  // Tag names read back in upper case although the nodes are made in lower case. Reading
  // textContent joins the texts of all descendants, here 'hi' and ' there' from inside the abbr.
  // Setting it detaches the old children and leaves one new text node, or none for the empty
  // string.
  check(R"(
    var n = makeNode('p'), t = makeText('hi');
    assert(t.tagName === 'TEXT' && t.nodeType === 3 && t.nodeValue === 'hi', 'text node');
    assert(n.tagName === 'P' && n.nodeName === 'P' && n.nodeType === 1 && n.nodeValue === null, 'element');
    n.appendChild(t);
    var inner = makeNode('abbr'); inner.appendChild(makeText(' there')); n.appendChild(inner);
    assert(n.textContent === 'hi there' && n.innerText === 'hi there', 'text content: ' + n.textContent);
    t.appendChild(makeNode('p'));
    assert(t.childNodes.length === 0, 'a text node takes no children');
    n.textContent = 'new';
    assert(n.childNodes.length === 1 && n.firstChild.nodeValue === 'new' && t.parentNode === null, 'textContent setter');
    n.textContent = '';
    assert(n.childNodes.length === 0, 'the empty text leaves no child');
  )");
}

// Markup read back from innerHTML parses to the same tree, also with text and
// attribute values that hold markup characters.
TEST_F(JSNodeTest, InnerHTMLRoundTripsMarkupCharacters) {
  // Comparing the two markup strings alone would miss a character that is damaged the same way on
  // each pass, so the attribute and the text of the copied tree are compared with the decoded
  // values too.
  check(R"(
    var n = makeNode('p');
    n.innerHTML = '<abbr title="a &quot;b&quot; &lt;c&gt;">x &amp;&lt; y</abbr>tail';
    assert(n.childNodes.length === 2, 'two children: ' + n.childNodes.length);
    var abbr = n.firstChild;
    assert(abbr.tagName === 'ABBR' && abbr.getAttribute('title') === 'a "b" <c>', 'attribute: ' + abbr.getAttribute('title'));
    assert(abbr.textContent === 'x &< y', 'text: ' + abbr.textContent);
    var markup = n.innerHTML;
    var copy = makeNode('p');
    copy.innerHTML = markup;
    assert(copy.innerHTML === markup, 'round trip: ' + markup + ' / ' + copy.innerHTML);
    assert(copy.firstChild.getAttribute('title') === 'a "b" <c>' && copy.textContent === 'x &< ytail', 'same tree');
  )");
  // The capture starts after the valid markup has been handled, so the one message belongs to the
  // unclosed tag.
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // n still holds two children from the script above. Markup that cannot be parsed raises nothing
  // in the script, yet the old children are gone afterwards.
  EXPECT_EQ(evalText("n.innerHTML = '<abbr>unclosed'; n.childNodes.length"), "0");
  ASSERT_EQ(errors.messages().size(), 1u);
  // rfind with position 0 can match only at the very start, so this compares the prefix and leaves
  // the parser's own wording open.
  EXPECT_EQ(errors.messages()[0].rfind("Error parsing xhtml in setInnerHTML method. Error: ", 0), 0u);
}

// innerHTML reads back what the HTML serialisation writes, nothing added,
// so writing it back leaves the element as it was.
TEST_F(JSNodeTest, InnerHTMLReadsBackTheStandardSerialisation) {
  struct Row {
    const char* label;
    const char* markup;    // assigned to innerHTML
    const char* expected;  // read back
  };
  // Escaping depends on the place: a quote stays as it is in a text but becomes &quot; in an
  // attribute value, and '>' is escaped in a text but not inside a style element. Input and output
  // differ in two rows only, where a character reference becomes &nbsp; and where <br/> and
  // <br></br> both become <br>.
  const Row rows[] = {
      {"no line breaks or tabs are added", "<span>Hello</span>", "<span>Hello</span>"},
      {"nested elements and texts stay as written", "<div id=\"a\"><p>x</p>and <p>y</p></div>tail",
       "<div id=\"a\"><p>x</p>and <p>y</p></div>tail"},
      {"white space of the text is kept", "<p>\n\ta  b\n</p>", "<p>\n\ta  b\n</p>"},
      {"markup characters of texts are escaped", "a &amp; b &lt; c &gt; d \"e\"", "a &amp; b &lt; c &gt; d \"e\""},
      {"attribute values escape quotes, ampersands and angle brackets",
       "<abbr title=\"say &quot;hi&quot; &amp; &lt;go&gt;\">t</abbr>",
       "<abbr title=\"say &quot;hi&quot; &amp; &lt;go&gt;\">t</abbr>"},
      {"the no-break space is written as its entity", "a&#160;b", "a&nbsp;b"},
      {"void elements have no end tag", "one<br/>two<br></br>", "one<br>two<br>"},
      {"the text of a style element is written as it is", "<style>p > a { color: red }</style>",
       "<style>p > a { color: red }</style>"},
      {"an empty element keeps both tags", "<p></p>", "<p></p>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The markup is handed over as a value instead of being pasted into the script source, where
    // its quotes and line breaks would end the string literal.
    JSValueRef markup = js::utils::JSUtilities::StringToJSValue(ctx, row.markup);
    js::utils::JSUtilities::SetPropertyAsJSValue(ctx, JSContextGetGlobalObject(ctx), "markup", markup, false);
    EXPECT_EQ(evalText("var n = makeNode('div'); n.innerHTML = markup; n.innerHTML"), row.expected);
    // This second pass parses the serialised form and not the row's input. It requires the parser
    // to accept an unclosed <br> and the &nbsp; entity, since both are written by the
    // serialisation; otherwise the content would be lost on writing it back.
    EXPECT_EQ(evalText("var before = n.innerHTML; n.innerHTML = before; n.innerHTML === before"), "true")
        << "writing it back changes nothing";
  }
  // A comment cannot be told from a dropped one by text content, so its markup is read. It is made
  // with createComment and keeps its place before the text.
  EXPECT_EQ(evalText("var n = makeNode('div'); n.appendChild(document.createComment('note'));"
                     "n.appendChild(makeText('x')); n.innerHTML"),
            "<!--note-->x");
}

// A tree as deep as a page can build with appendChild is read, searched,
// copied, laid out and destroyed without the C++ stack growing with its
// depth.
TEST_F(JSNodeTest, DeepTreesNeverDeepenTheNativeStack) {
  // One native stack frame for each level would run out of an ordinary thread stack long before
  // this depth, so a recursive walk shows up as a crash and not as a failed assertion.
  const int depth = 100000;
  // innerHTML leaves out top itself, so depth - 1 divs are written, each with 5 + 6 = 11
  // characters of tags. The div around the leaf comes after depth - 2 opening tags of 5
  // characters. With a depth of 3 that would be two divs, 22 characters of tags, and the inner one
  // at index 5. The last line also clears d, which still names the outermost div and would keep
  // the whole tree reachable.
  check(R"(
    var depth = )" + std::to_string(depth) + R"(;
    var leaf = document.createElement('span');
    leaf.id = 'leaf';
    leaf.appendChild(makeText('x & y'));
    var top = leaf;
    for (var i = 0; i < depth; ++i) { var d = document.createElement('div'); d.appendChild(top); top = d; }
    var markup = top.innerHTML;
    assert(markup.length === (depth - 1) * 11 + '<span id="leaf">x &amp; y</span>'.length,
           'markup without indentation: ' + markup.length);
    assert(markup.indexOf('<div><span id="leaf">x &amp; y</span></div></div>') === (depth - 2) * 5,
           'the leaf in its place: ' + markup.indexOf('<span'));
    assert(top.textContent === 'x & y', 'text content');
    assert(top.getElementsByTagName('span').length === 1, 'lookup by tag');
    assert(top.getElementsByTagName('div').length === depth - 1, 'every element');
    var copy = top.cloneNode(true);
    assert(copy.innerHTML === markup, 'a deep copy');
    document.body.appendChild(top);
    assert(document.getElementById('leaf') === leaf, 'lookup by id');
    assert(leaf.offsetWidth >= 0, 'laid out');
    document.body.removeChild(top);
    copy = null; top = null; leaf = null; d = null; markup = null;
  )");
  // With the script's references cleared, the detached tree and its copy can be finalized here,
  // which takes the destruction through the same depth as the walks above.
  collect();
  frame();
}

TEST_F(JSNodeTest, CloneNodeCopiesAttributesAndChildren) {
  // cloneNode without an argument acts like false. The deep copy is told from a move by two facts:
  // its first child is a different object, and the original child still has n as its parent.
  check(R"(
    var n = makeNode('p'); n.setAttribute('class', 'k'); n.id = 'x';
    var child = makeNode('br'); n.appendChild(child); n.appendChild(makeText('t'));
    n.addEventListener('click', function () {});
    var shallow = n.cloneNode();
    assert(shallow !== n && shallow.tagName === 'P' && shallow.className === 'k' && shallow.id === 'x', 'attributes');
    assert(shallow.childNodes.length === 0, 'a shallow clone has no children');
    var deep = n.cloneNode(true);
    assert(deep.childNodes.length === 2 && deep.firstChild.tagName === 'BR' && deep.lastChild.nodeValue === 't', 'deep');
    assert(deep.firstChild !== child && child.parentNode === n, 'the children are copies');
    var text = makeText('only');
    assert(text.cloneNode(false).nodeValue === 'only', 'a text clone ignores deep');
  )");
  // A node can exist with a tag that cannot be cloned. The script then gets null instead of an
  // exception, and exactly one error naming the tag is logged. The capture begins here so that the
  // clones above do not count.
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  EXPECT_EQ(evalText("makeNode('unknowntag').cloneNode(true)"), "null");
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0], "Error in cloneNode method. This object tag = 'unknowntag'");
}

TEST_F(JSNodeTest, ListenerRegistrationRules) {
  // Plain and once listeners are kept apart: f registered both ways runs twice for the value 2 and
  // once for 3, giving 'f:2,f:2,f:3'. For a listener object the function in handleEvent is what
  // gets registered, so only that function removes it. Null and undefined are ignored, while any
  // other value without a callable function raises the text as a string.
  check(R"(
    var n = makeNode('p'), calls = [];
    var f = function (e) { calls.push('f:' + e); };
    n.addEventListener('x', null); n.addEventListener('x'); n.addEventListener('x', undefined);
    n.notifyEventListeners('x', 1);
    assert(calls.length === 0, 'null, missing and undefined listeners register nothing');
    n.addEventListener('x', f); n.addEventListener('x', f);
    n.notifyEventListeners('x', 1);
    assert(calls.join() === 'f:1', 'a function is registered once: ' + calls);
    n.addEventListenerOnce('x', f);
    calls = []; n.notifyEventListeners('x', 2); n.notifyEventListeners('x', 3);
    assert(calls.join() === 'f:2,f:2,f:3', 'listener and once-listener: ' + calls);
    n.removeEventListener('x', f);
    calls = []; n.notifyEventListeners('x', 4);
    assert(calls.length === 0, 'removed');
    var handler = { handleEvent: function (e) { calls.push('h:' + e); } };
    n.addEventListener('y', handler);
    n.removeEventListener('y', handler);
    calls = []; n.notifyEventListeners('y', 5);
    assert(calls.join() === 'h:5', 'the object does not remove its handleEvent: ' + calls);
    n.removeEventListener('y', handler.handleEvent);
    calls = []; n.notifyEventListeners('y', 6);
    assert(calls.length === 0, 'the function does');
    var thrown = function (listener) { try { n.addEventListener('z', listener); return 'none'; } catch (e) { return e; } };
    var text = 'The given value for z event is not a function.';
    assert(thrown(5) === text && thrown({}) === text && thrown({ handleEvent: 1 }) === text &&
           thrown({ handleEvent: {} }) === text, 'not a function');
    var seen = null;
    n.addEventListener('w', function (a, b) { seen = [this === n, a, b]; });
    n.notifyEventListeners('w', 'p', 'q');
    assert(seen && seen.join() === 'true,p,q', 'notifyEventListeners passes its arguments: ' + seen);
  )");
}

TEST_F(JSNodeTest, EventHandlerProperties) {
  // Assigning a value that is not a function does two things: it raises the string and it clears
  // the handler that was set, so the property reads null afterwards. onclick is different from
  // ontouchstart and onmouseup: the value is simply stored on the object.
  check(R"(
    var n = makeNode('p'), calls = [];
    n.addEventListener('touchstart', function () { calls.push('listener'); });
    var f = function () { calls.push('handler'); };
    n.ontouchstart = f;
    assert(n.ontouchstart === f, 'the handler reads back');
    n.notifyEventListeners('touchstart');
    assert(calls.join() === 'listener,handler', 'the handler runs after the listeners: ' + calls);
    var raised = null;
    try { n.ontouchstart = 5; } catch (e) { raised = e; }
    assert(raised === 'The given value for touchstart event is not a function.', 'raised: ' + raised);
    assert(n.ontouchstart === null, 'a bad value removes the handler');
    n.onmouseup = f; n.onmouseup = null;
    assert(n.onmouseup === null, 'null removes');
    n.onclick = f;
    assert(n.onclick === f && Object.getOwnPropertyNames(n).indexOf('onclick') >= 0, 'onclick is an ordinary property');
  )");
  js::SPWebKitNode node = nodeOf("n");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->getEventListenerCount("touchstart"), 1u) << "a removed handler no longer counts";
  // The script has set onclick to a function, but as an ordinary property it does not reach the
  // native listeners, hence the count of 0.
  EXPECT_EQ(node->getEventListenerCount("click"), 0u);
  // One plain listener is left from the script above. The handler brings the count to 2, and the
  // once-listener added with it leaves it there.
  eval("n.ontouchstart = f; n.addEventListenerOnce('touchstart', f);");
  EXPECT_EQ(node->getEventListenerCount("touchstart"), 2u) << "the handler counts, a once-listener does not";
}

TEST_F(JSNodeTest, PageDispatchEventCallsPlainListenersWithTheGlobalThis) {
  // Dispatch from the page differs from notifyEventListeners, which calls listeners with the node
  // as this and passes its arguments on. Here the listener gets the event object, the
  // once-listener stays silent, and the call returns the element where the DOM standard returns a
  // boolean.
  check(R"(
    var n = makeNode('p'), calls = [];
    n.addEventListener('ping', function (e) { calls.push(['plain', this === window, e.type].join()); });
    n.addEventListenerOnce('ping', function () { calls.push('once'); });
    n.onmousedown = function () { calls.push('handler'); };
    var e = makeEvent(); e.initEvent('ping');
    assert(n.dispatchEvent(e) === n, 'dispatchEvent returns the element');
    assert(calls.join('|') === 'plain,true,ping', 'only plain listeners: ' + calls.join('|'));
    assert(e.target === null, 'the target is not set');
    assert(n.dispatchEvent(null) === n && calls.length === 1, 'null dispatches nothing');
  )");
}

TEST_F(JSNodeTest, ConstructorsAreIllegalAndInstanceofHolds) {
  // The constructors exist so that instanceof works, not to make nodes. The raised value is a
  // string, which is why it is compared with === directly. Text nodes count as HTMLElement as
  // well.
  check(R"(
    var raised = null;
    try { new Element(); } catch (e) { raised = e; }
    assert(raised === 'Illegal constructor', 'Element: ' + raised);
    raised = null;
    try { new HTMLElement(); } catch (e) { raised = e; }
    assert(raised === 'Illegal constructor', 'HTMLElement: ' + raised);
    var n = makeNode('p');
    assert(n instanceof Element && n instanceof HTMLElement && makeText('t') instanceof HTMLElement, 'instanceof');
    assert(!(makeEvent() instanceof Element), 'an event is no element');
    assert(typeof Node === 'undefined', 'no global Node');
    assert(Object.prototype.toString.call(n) === '[object Node]', 'class name');
  )");
}

// Each published constructor is its prototype's `constructor`, so objects
// of the runtime's classes are not taken for plain objects.
TEST_F(JSNodeTest, EveryPublishedConstructorIsNamedByItsPrototype) {
  // Reading a global may throw, so each read is guarded and such names are skipped. Because the
  // filters could also skip too much, the names that reached the assertion are collected and the
  // important ones are looked up in that list. The copy function at the end enters only values
  // whose constructor is Object: a canvas that answered Object would be walked into and replaced
  // by a plain copy, so the identity comparison would fail.
  check(R"(
    var checked = [];
    Object.getOwnPropertyNames(window).forEach(function (name) {
      var value;
      try { value = window[name]; } catch (e) { return; }
      if (value === null || (typeof value !== 'function' && typeof value !== 'object')) return;
      if (!Object.prototype.hasOwnProperty.call(value, 'prototype')) return;
      var prototype = value.prototype;
      if (prototype === null || typeof prototype !== 'object' || prototype === Object.prototype) return;
      checked.push(name);
      assert(prototype.constructor === value, name + '.prototype.constructor is ' + prototype.constructor);
      assert(Object.keys(prototype).indexOf('constructor') < 0, name + '.prototype.constructor is not enumerable');
    });
    ['HTMLCanvasElement', 'Image', 'HTMLElement', 'HTMLDivElement', 'HTMLScriptElement', 'XMLHttpRequest',
     'WebSocket', 'Audio', 'Path', 'WebGLRenderingContext', 'CanvasRenderingContext2D'].forEach(function (name) {
      assert(checked.indexOf(name) >= 0, name + ' was checked: ' + checked.join());
    });
    var pairs = [[document.createElement('canvas'), HTMLCanvasElement], [document.createElement('div'), HTMLDivElement],
                 [document.createElement('span'), HTMLSpanElement], [document.createElement('script'), HTMLScriptElement],
                 [new Image(), Image], [makeNode('p'), HTMLElement], [new XMLHttpRequest(), XMLHttpRequest]];
    pairs.forEach(function (pair) {
      assert(pair[0].constructor === pair[1], pair[1].name + ': ' + pair[0].constructor);
      assert(pair[0].constructor !== Object, 'not a plain object');
    });
    // A deep copy that walks into plain objects only stops at the canvas.
    var copy = function (value, depth) {
      if (depth > 50) throw 'too deep';
      if (value === null || typeof value !== 'object' || value.constructor !== Object) return value;
      var out = {};
      for (var key in value) out[key] = copy(value[key], depth + 1);
      return out;
    };
    var canvas = document.createElement('canvas');
    assert(copy({ view: canvas, size: { w: 1 } }, 0).view === canvas, 'the canvas is kept, not copied');
  )");
}

TEST_F(JSNodeTest, MembersWithoutANodeDoNothing) {
  // Scripts can take a member off a node and call it on anything. A plain object has no native
  // node, and an event is an object of a different class that must not be mistaken for one. Every
  // call has to return without throwing, and for the plain object the answer must be undefined.
  check(R"(
    var n = makeNode('p'), child = makeNode('p');
    var members = ['appendChild', 'removeChild', 'insertBefore', 'replaceChild', 'addEventListener',
                   'notifyEventListeners', 'setAttribute', 'getAttribute', 'cloneNode', 'dispatchEvent',
                   'getElementsByTagName', 'getBoundingClientRect', 'hasAttribute', 'removeAttribute'];
    members.forEach(function (name) {
      var result = n[name].call({}, child, child);
      assert(result === undefined, name + ' answered ' + result);
      n[name].call(makeEvent(), child, child);
      n[name].call(undefined, child, child);
    });
    assert(child.parentNode === null, 'nothing was attached');
  )");
}

TEST_F(JSNodeTest, GeometryReadsTheLayoutRectangle) {
  eval("var container = makeNode('p'), n = makeNode('p'); container.appendChild(n);");
  js::SPWebKitNode container = nodeOf("container");
  js::SPWebKitNode node = nodeOf("n");
  ASSERT_TRUE(container && node);
  // The layout the append asked for is done; the rectangles below are set
  // by hand.
  container->layoutIfNeeded();
  container->enableLayout();
  // The two rectangles share one coordinate system, so n's offsets are differences: 15 - 10 = 5
  // and 30 - 20 = 10. The bounding rectangle is not relative to the parent: right is 15 + 40 = 55
  // and bottom is 30 + 50 = 80.
  container->setLayoutRect(Rect(10, 20, 300, 200));
  node->enableLayout();
  node->setLayoutRect(Rect(15, 30, 40, 50));
  EXPECT_EQ(evalText("[n.offsetWidth, n.clientHeight, n.offsetLeft, n.offsetTop, n.scrollTop].join()"), "40,50,5,10,0");
  EXPECT_EQ(evalText("var r = n.getBoundingClientRect(); Object.keys(r).map(function (k) { return k + '=' + r[k]; }).join()"),
            "left=15,top=30,right=55,bottom=80,width=40,height=50");
  // In this mode the offsets read 0 while the bounding rectangle still starts at 15, so the two
  // must not be derived from one another.
  node->setLayoutMode(js::NODE_LAYOUT_SCALE_ASPECT_FIT);
  EXPECT_EQ(evalText("[n.offsetLeft, n.offsetTop, n.getBoundingClientRect().left].join()"), "0,0,15");
  EXPECT_EQ(evalText("[n.offsetParent === container, container.offsetParent].join()"), "true,");
}

// An attached node's object is protected; a detached one can be collected,
// and its native node then ends.
TEST_F(JSNodeTest, AttachedObjectsSurviveCollectionAndDetachedOnesEnd) {
  // The child is made inside a function, so no script variable names it afterwards and only its
  // parent can keep it. The marker is a property of the script object: had that object been
  // collected and made anew, the marker would be missing.
  eval("var root = makeNode('p'); (function () { var kept = makeNode('p'); kept.marker = 'kept'; root.appendChild(kept); })();");
  js::SPWebKitNode kept = nodeOf("root.firstChild");
  ASSERT_TRUE(kept);
  // Shared: the callback may only run when the context ends.
  std::shared_ptr<bool> droppedEnded = std::make_shared<bool>(false);
  {
    // This pointer lives only in the inner block. It has to be gone before the loop, since a
    // shared native pointer would keep the node from ending.
    js::SPWebKitNode dropped = nodeOf("makeNode('p')");
    ASSERT_TRUE(dropped);
    // The flag is captured by value, so the callback owns a share and can write to it even after
    // the test body has returned.
    dropped->addDestroyCallback([droppedEnded](js::WebKitNode*) { *droppedEnded = true; });
  }
  // One collection need not find the object, because JavaScriptCore scans the native stack
  // conservatively and a leftover address can keep it for a while. New garbage and repeated
  // collections make that unlikely to last, and the limit of 20 ends the loop when the node really
  // is held.
  for (int i = 0; i < 20 && !*droppedEnded; ++i) {
    eval("var garbage = []; for (var i = 0; i < 500; ++i) garbage.push({ i: i });");
    collect();
  }
  EXPECT_TRUE(*droppedEnded) << "the dropped node's object was never finalized";
  EXPECT_EQ(evalText("root.firstChild.marker"), "kept");
  EXPECT_FALSE(kept->isEnded());
  EXPECT_TRUE(kept->isJSObjectHeldByParent());
  EXPECT_FALSE(kept->isJSObjectProtected()) << "a root of the collector: any cycle through it would never end";
  // Removal must hand the object back to the collector's ordinary rules. The node itself lives on
  // here through the native pointer kept.
  eval("root.removeChild(root.firstChild);");
  EXPECT_FALSE(kept->isJSObjectHeldByParent());
}

// Handlers and listeners that refer to their own node, the way load
// handlers are written (img.onload = function () { draw(img); }), do not
// keep the node alive: once the page drops it, it is collected and ends. The
// functions stay callable while the node lives.
TEST_F(JSNodeTest, NodesReferredToByTheirOwnHandlersAreCollectedOnceDropped) {
  // Each row makes a cycle: the node holds the function, and the function's scope holds the node.
  // If the native side held the function as a root of the collector, the cycle could not be freed.
  // The last row uses two functions on different events.
  const struct {
    const char* name;
    const char* attach;  // with n the node, run in a function whose scope then ends
  } rows[] = {
      {"handler property", "n.ontouchend = function () { n.marker = 'touched'; };"},
      {"listener", "n.addEventListener('touchend', function () { n.marker = 'touched'; });"},
      {"once listener", "n.addEventListenerOnce('touchend', function () { n.marker = 'touched'; });"},
      {"listener and handler",
       "n.addEventListener('touchstart', function () { return n; }); n.ontouchmove = function () { return n; };"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    eval(std::string("var held = makeNode('p'); (function (n) {") + row.attach + "})(held);");
    js::SPWebKitNode node = nodeOf("held");
    ASSERT_TRUE(node);
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    node->addDestroyCallback([ended](js::WebKitNode*) { *ended = true; });
    // Still called while the node lives, through a collection.
    collect();
    // The functions must have survived the collection just made, though only the node refers to
    // them. By this call the once-listener has had its single run.
    node->dispatchEvent("touchend");
    // The functions of the last row only return n, and for other events than touchend, so there is
    // no marker to read.
    if (std::string(row.name) != "listener and handler") {
      EXPECT_EQ(evalText("held.marker"), "touched");
    }
    // Both remaining holds are dropped before the loop, this pointer and then the script's held
    // variable. What is left is the cycle through the node's own functions.
    node.reset();
    eval("held = null;");
    for (int i = 0; i < 20 && !*ended; ++i) {
      eval("var garbage = []; for (var i = 0; i < 2000; ++i) garbage.push({ i: i });");
      collect();
    }
    EXPECT_TRUE(*ended) << "a node kept alive by its own handler";
  }
}

// A subtree the page builds and drops is freed whole: the dropped root is
// collected and ends, which detaches its children, which are then collected
// in turn, down to the text nodes. Nothing native keeps any of them.
TEST_F(JSNodeTest, DroppedSubtreesEndWholeAfterCollections) {
  const struct {
    const char* name;
    const char* build;  // leaves the subtree's root in `built`
  } rows[] = {
      {"children", "built = makeNode('div'); for (var i = 0; i < 5; ++i) built.appendChild(makeNode('span'));"},
      {"texts", "built = makeNode('div'); for (var i = 0; i < 5; ++i) { var s = makeNode('span');"
                " s.textContent = 'item ' + i; built.appendChild(s); }"},
      {"markup", "built = makeNode('div'); built.innerHTML = '<p>frame <b>1</b></p><ul><li>a</li><li>b</li></ul>';"},
      {"text node child", "built = makeNode('p'); built.appendChild(makeText('plain'));"},
      // Children whose handlers close over the root, as pages write them:
      // the cycle runs through attached nodes.
      {"handlers reaching the root",
       "var root = makeNode('div'); built = root; for (var i = 0; i < 5; ++i) { var s = makeNode('span');"
       " s.ontouchend = function () { return root; }; s.appendChild(makeText('t')); root.appendChild(s); }"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The build code runs inside a function, so its helper variables s and root are no globals and
    // cannot keep a node. Only built does.
    eval(std::string("var built; (function () {") + row.build + "})();");
    std::vector<js::SPWebKitNode> nodes{nodeOf("built")};
    ASSERT_TRUE(nodes.front());
    // The vector already holds the root, and the descendants are added behind it. Text nodes are
    // matched by '*' here too: the row with a single text child passes the size test below only
    // because of that. The row named texts gives 11 nodes: the div, five spans and five texts.
    nodes.front()->getElementsByTagName("*", nodes);
    ASSERT_GE(nodes.size(), 2u);
    // One counter is shared by all callbacks, so it reaches the number of nodes only when each of
    // them has ended.
    auto ended = std::make_shared<size_t>(0);
    for (const js::SPWebKitNode& node : nodes) {
      node->addDestroyCallback([ended](js::WebKitNode*) { ++*ended; });
    }
    // The number is taken before the vector is cleared, and the vector must be cleared because its
    // pointers would hold each node.
    const size_t count = nodes.size();
    nodes.clear();
    eval("built = null;");
    // Each level may need its own collection, as children become free only after their parent has
    // ended. The limit is therefore higher than for a single node.
    for (int i = 0; i < 30 && *ended < count; ++i) {
      eval("var garbage = []; for (var i = 0; i < 2000; ++i) garbage.push({ i: i });");
      collect();
    }
    EXPECT_EQ(*ended, count) << "nodes of a dropped subtree were never freed";
  }
}

// A page that keeps one node of a tree keeps the whole tree: its parent and
// siblings stay reachable and attached through collections.
TEST_F(JSNodeTest, AReferenceToAChildKeepsItsTree) {
  // After the function returns, leaf is the only script variable that names a node of this tree.
  // The markers sit on the script objects of the parent and the sibling, so reading them back
  // shows that these objects are still the same ones.
  eval("var leaf; (function () { var d = makeNode('div'); d.marker = 'root'; d.appendChild(makeNode('p'));"
       " leaf = makeNode('span'); d.appendChild(leaf); d.firstChild.marker = 'sibling'; })();");
  // Nothing is expected to end, so there is no condition to stop on and all five rounds run.
  for (int i = 0; i < 5; ++i) {
    eval("var garbage = []; for (var i = 0; i < 2000; ++i) garbage.push({ i: i });");
    collect();
  }
  EXPECT_EQ(evalText("leaf.parentNode ? leaf.parentNode.marker : 'detached'"), "root");
  EXPECT_EQ(evalText("leaf.parentNode.firstChild.marker"), "sibling");
}

// Nodes tell the collector what they hold natively, so a page that makes
// and drops elements (or text) every frame gets collections; without it only
// the small wrapper objects counted.
TEST_F(JSNodeTest, MadeNodesAndTextsCountAsNativeMemory) {
  // This engine stands in for the real one and only counts. Requests for a collection become
  // numbers that can be compared, and no actual collection disturbs them.
  struct CountingEngine : js::NativeMemory::Engine {
    void reportExtraMemory(size_t bytes) override { reported += bytes; }
    void collectGarbage() override { ++collections; }
    size_t reported = 0;
    int collections = 0;
  };
  const auto engine = std::make_shared<CountingEngine>();
  // The budget is state shared by the whole process, so what earlier tests reported is cleared
  // before counting starts.
  js::NativeMemory::resetBudget();
  js::NativeMemory::setEngine(engine);
  // 2 MiB divided by 2100 is just under 999 bytes, so the request comes only if a node reports
  // about a kilobyte on average.
  eval("for (var i = 0; i < 2100; ++i) makeNode('p');");
  EXPECT_GE(engine->collections, 1) << "2100 nodes are over one budget of 2 MiB";
  const int before = engine->collections;
  // Joining 2^21 empty slots gives 2^21 - 1 characters, and the two added ones make 2^21 + 1. That
  // is just over 2 MiB even at one byte for each character.
  eval("var big = new Array(1 << 21).join('x') + 'xx'; makeNode('p').textContent = big;");
  EXPECT_GT(engine->collections, before) << "a text of 2 MiB is over a budget";
  // The counting engine is taken out again and the budget cleared, so that later tests start
  // without its traces.
  js::NativeMemory::setEngine(nullptr);
  js::NativeMemory::resetBudget();
}

// Removing a listener or handler releases its function, and a listener
// removed by an earlier one of the same dispatch is not called.
TEST_F(JSNodeTest, RemovedListenersAreNotCalled) {
  // The first listener removes the second while the dispatch is already under way, so the walk
  // must notice removals made after it began. The handler is cleared before the dispatch and must
  // not run either. Only 'first' is recorded.
  eval("var calls = []; var n = makeNode('p');"
       "function second() { calls.push('second'); }"
       "n.addEventListener('touchend', function () { calls.push('first'); n.removeEventListener('touchend', second); });"
       "n.addEventListener('touchend', second);"
       "n.ontouchend = function () { calls.push('handler'); }; n.ontouchend = null;");
  js::SPWebKitNode node = nodeOf("n");
  ASSERT_TRUE(node);
  node->dispatchEvent("touchend");
  EXPECT_EQ(evalText("calls.join()"), "first");
  EXPECT_EQ(evalText("String(n.ontouchend)"), "null");
  // The remaining one is the first listener: neither the removed listener nor the cleared handler
  // is counted.
  EXPECT_EQ(node->getEventListenerCount("touchend"), 1u);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
