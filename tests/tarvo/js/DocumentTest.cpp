// The window, document, head and body nodes, the document's members, the
// element classes (body, div, span, anchor, classList), the node tree built
// from a page's XHTML with its synchronous scripts, the load events, and
// input reaching the body and window nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JSTestFixture.h"
#include "LogCapture.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"

namespace tarvo {
namespace testing {
namespace {

// Two of the tests feed a page to the context; the others work on the nodes that exist before any
// page is read.
class DocumentTest : public JSContextTest {};

// The tree is checked first from C++ and then as scripts see it. Only the C++ side shows the
// window node as the document's parent; scripts reach the window through defaultView and
// parentWindow.
TEST_F(DocumentTest, TheWindowDocumentHeadAndBodyNodesStandInTheirPlaces) {
  js::SPWebKitNode window = context->getWindowNode();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->getTagName(), "window");
  EXPECT_TRUE(window->isTouchEnabled());
  js::SPWebKitNode document = context->getDocumentNode();
  ASSERT_TRUE(document);
  EXPECT_EQ(document->getParent(), window.get());
  // A wrong size ends the test here, because front() and back() on an empty list are undefined. A
  // size of two also proves that head and body are the only children.
  ASSERT_EQ(document->getChildren().size(), 2u);
  EXPECT_EQ(document->getChildren().front(), context->getHeadNode());
  EXPECT_EQ(document->getChildren().back(), context->getBodyNode());
  EXPECT_TRUE(context->getBodyNode()->isTouchEnabled());
  EXPECT_TRUE(context->getBodyNode()->isLayoutEnabled());
  // documentElement is the document itself here, not an element for the html tag. Keeping the
  // object in `before` lets the last assert tell an ignored write from one that put 5 in the place
  // of document.
  check(R"(
    assert(document.documentElement === document, 'documentElement is the document');
    assert(document.defaultView === window && document.parentWindow === window, 'defaultView and parentWindow');
    assert(document.body.parentNode === document && document.head.parentNode === document, 'parents');
    assert(document.body instanceof HTMLElement, 'the body is an HTMLElement');
    assert(document.nodeType === 9 && document.tagName === 'DOCUMENT', 'document node type and tag');
    assert(document.body.tagName === 'BODY' && document.head.tagName === 'HEAD', 'head and body tags');
    assert(document.readyState === 'loading', 'loading before the page has loaded: ' + document.readyState);
    assert(typeof document.location === 'object' && typeof document.referrer === 'string', 'location, referrer');
    assert(document.createElement('div').ownerDocument === document, 'ownerDocument');
    var before = document; document = 5;
    assert(document === before, 'the global document cannot be replaced');
  )");
  // The class is read through toString because the name HTMLBodyElement is not published to
  // scripts, so instanceof has nothing to compare with.
  EXPECT_EQ(evalText("Object.prototype.toString.call(document.body)"), "[object HTMLBodyElement]");
}

// A tag has one of three outcomes: an object of its own class, a plain Node that carries the tag,
// or null. Case does not matter on the way in, and tagName comes back in capitals.
TEST_F(DocumentTest, CreateElementMapsTagsInAnyCase) {
  struct Row {
    const char* tag;
    const char* expected;  // the object's class and tagName, or "null"
  };
  const Row rows[] = {
      {"div", "HTMLDivElement DIV"},
      {"DiV", "HTMLDivElement DIV"},
      {"SPAN", "HTMLSpanElement SPAN"},
      {"a", "Anchor A"},
      {"Script", "Script SCRIPT"},
      {"p", "Node P"},           // a known tag without a class of its own
      {"TABLE", "Node TABLE"},
      {"ul", "null"},            // neither mapped nor known
      {"body", "null"},          // the body has no tag in the map
      {"video", "null"},
  };
  // For the row DiV the object reads as "[object HTMLDivElement]"; slice(8, -1) cuts the eight
  // characters of "[object " and the closing bracket, and adding tagName gives "HTMLDivElement
  // DIV". Null is answered first, since reading its tagName would throw.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    EXPECT_EQ(evalText(std::string("(function(e){ return e === null ? 'null' : "
                                   "Object.prototype.toString.call(e).slice(8, -1) + ' ' + e.tagName; })"
                                   "(document.createElement('") +
                       row.tag + "'))"),
              row.expected);
  }
  // The capture opens only after the loop, so the expected warning has to come from the call below
  // and not from the video row of the table.
  LogCaptureScope warnings(VREK_LOG_LEVEL_WARNING);
  EXPECT_EQ(evalText("document.createElement('video')"), "null");
  EXPECT_TRUE(warnings.has(VREK_LOG_LEVEL_WARNING, "Not implemented createElement: video"));
  // createElement also accepts the name of an event class and then gives an Event, not a node.
  // createEvent takes even the unknown type 'x', but a missing argument gives null in both
  // functions and does not throw.
  check(R"(
    assert(document.createElement() === null, 'no argument gives null');
    var mouse = document.createElement('MouseEvent');
    assert(Object.prototype.toString.call(mouse) === '[object Event]', 'mouseevent gives an Event');
    assert(Object.prototype.toString.call(document.createEvent('x')) === '[object Event]', 'createEvent');
    assert(document.createEvent() === null, 'createEvent without argument');
    var div = document.createElement('div');
    assert(div instanceof HTMLDivElement && div instanceof HTMLElement, 'instanceof');
    var fragment = document.createDocumentFragment();
    assert(fragment.tagName === 'DOCUMENTFRAGMENT' && fragment.parentNode === null, 'fragment');
  )");
}

// The names exist so that instanceof works, but `new` on them has to throw.
TEST_F(DocumentTest, PublishedConstructorsOfTheElementClassesAreIllegal) {
  for (const char* name : {"HTMLDivElement", "HTMLSpanElement", "HTMLScriptElement", "Element", "HTMLElement"}) {
    SCOPED_TRACE(name);
    // The value of the script is that of its try statement: 'made' if the constructor returned,
    // otherwise the caught exception. The exception reads as exactly this text, without the
    // "Error: " that a plain Error object would put in front.
    EXPECT_EQ(evalText(std::string("try { new ") + name + "(); 'made' } catch (e) { e }"), "Illegal constructor");
  }
  // typeof gives "undefined" for a name that does not exist, where any other use of the name would
  // throw and end the script.
  EXPECT_EQ(evalText("typeof Anchor + ' ' + typeof HTMLBodyElement + ' ' + typeof Document"),
            "undefined undefined undefined");
}

// The text contains < and & to show that createTextNode takes its characters as they are and does
// not parse them as markup. With both nodes in the div, textContent equals the text node's value
// alone.
TEST_F(DocumentTest, TextAndCommentNodesKeepTheirText) {
  check(R"(
    var text = document.createTextNode('a < b & c');
    assert(text.nodeType === 3 && text.nodeValue === 'a < b & c', 'text node value: ' + text.nodeValue);
    var comment = document.createComment('note');
    assert(comment.nodeType === 8 && comment.nodeValue === 'note', 'comment value: ' + comment.nodeValue);
    var div = document.createElement('div');
    div.appendChild(text);
    div.appendChild(comment);
    assert(div.textContent === 'a < b & c', 'the comment adds no text: ' + div.textContent);
    assert(document.createTextNode().nodeValue === '', 'no argument: empty text');
  )");
}

TEST_F(DocumentTest, GetElementByIdSearchesTheDocumentWithOrWithoutHash) {
  // The capture covers the whole script, because the warning checked at the end is logged by the
  // lookup of 'Target' inside it.
  LogCaptureScope warnings(VREK_LOG_LEVEL_WARNING);
  // The same id is looked up before and after outer joins the body: the first lookup gives null
  // although inner already has its parent, so what counts is being in the document and not just
  // having a parent.
  check(R"(
    var outer = document.createElement('div');
    var inner = document.createElement('span');
    inner.id = 'target';
    outer.appendChild(inner);
    assert(document.getElementById('target') === null, 'a detached element is not found');
    document.body.appendChild(outer);
    assert(document.getElementById('target') === inner, 'by id');
    assert(document.getElementById('#target') === inner, 'a leading # is removed');
    assert(document.getElementById('Target') === null, 'ids are compared exactly');
    assert(document.getElementById() === null, 'no argument');
  )");
  EXPECT_TRUE(warnings.has(VREK_LOG_LEVEL_WARNING, " Not found getElementById: Target"));
}

// Each part keeps its mark: the protocol its colon, the search its question mark and the hash its
// #. host includes the port and hostname leaves it out. An href that gives no parts still has the
// pathname "/", which is why such rows read "||||/||".
TEST_F(DocumentTest, AnchorsSplitTheirHrefIntoParts) {
  struct Row {
    const char* href;
    const char* parts;  // protocol|host|hostname|port|pathname|search|hash
  };
  // The ftp row has colons inside the brackets of its address, so the port cannot be found at the
  // first colon: "[::1]:21" splits into hostname "[::1]" and port "21". The https row without a
  // port leaves that part empty; no default is filled in.
  const Row rows[] = {
      {"", "||||/||"},  // a new anchor
      {"http://example.com:8080/dir/page.html?a=1&b=2#top",
       "http:|example.com:8080|example.com|8080|/dir/page.html|?a=1&b=2|#top"},
      {"https://example.com", "https:|example.com|example.com||/||"},
      {"https://example.com/dir/", "https:|example.com|example.com||/dir/||"},
      {"ftp://[::1]:21/file?x", "ftp:|[::1]:21|[::1]|21|/file|?x|"},
      {"level2.html", "||||/||"},  // relative text keeps no parts
      {"http://", "||||/||"},      // malformed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.href);
    EXPECT_EQ(evalText(std::string("(function(a){ a.href = '") + row.href +
                       "'; return [a.protocol, a.host, a.hostname, a.port, a.pathname, a.search, a.hash].join('|'); "
                       "})(document.createElement('a'))"),
              row.parts);
    // href reads back as it was written even when it yields no parts: "level2.html" stays
    // "level2.html" and is not completed with the address of the page.
    EXPECT_EQ(evalText(std::string("(function(a){ a.href = '") + row.href + "'; return a.href; })"
                                                                                 "(document.createElement('a'))"),
              row.href);
  }
  // A write to a part is dropped without an exception and does not rebuild href from the changed
  // part.
  check(R"(
    var a = document.createElement('a');
    a.hostname = 'changed';
    assert(a.hostname === '', 'the parts are read-only');
    assert(a.href === '', 'a new anchor has an empty href');
  )");
}

TEST_F(DocumentTest, ClassListExistsOnEveryNodeAndChangesNothing) {
  // After adding 'three' and removing 'one', className is still 'one two', so neither call reaches
  // it. The last assert compares the lists of two divs and would fail if all nodes shared one
  // object.
  check(R"(
    var div = document.createElement('div');
    div.className = 'one two';
    assert(Object.prototype.toString.call(div.classList) === '[object DOMTokenList]', 'classList class');
    assert(div.classList.add('three') === undefined, 'add answers undefined');
    div.classList.remove('one');
    assert(div.className === 'one two', 'className unchanged: ' + div.className);
    assert(typeof document.classList.add === 'function' && typeof document.body.classList === 'object', 'all nodes');
    assert(div.classList !== document.createElement('div').classList, 'one list per node');
  )");
}

// Every function of the node classes, called with no arguments on its own
// kind of object and with the objects of other classes, plain objects and
// primitives as `this`: no crash, no argument converted on a foreign call,
// and each answer as the table says ("undefined" and "null" as such, an
// object by its class).
TEST_F(DocumentTest, EveryDOMFunctionChecksItsThisAndItsArguments) {
  // These globals serve every row of the table and the check after it. spy sets touched as soon as
  // something converts it to text or a number. refusals leaves out the foreigners that have the
  // owner's own class, as the style object for div.style, and adds Object.create(owner), which
  // inherits the members without being an object of the class itself.
  eval(R"(
    var div = document.createElement('div'), child = document.createElement('span');
    var touched = false;
    var spy = { toString: function () { touched = true; return 'div'; },
                valueOf: function () { touched = true; return 1; } };
    var foreigners = [{}, document.createEvent('Event'), document.createElement('div').style, undefined, 7, 'text'];
    function describe(value) {
      if (value === null) return 'null';
      if (typeof value === 'object') return Object.prototype.toString.call(value).slice(8, -1);
      return String(value);
    }
    function outcome(call) {
      try { return describe(call()); } catch (e) { return 'throws ' + e; }
    }
    // The answers, each once, of the owner's function called on the objects
    // of other classes and on an object that only inherits from the owner.
    function refusals(owner, name) {
      var member = owner[name], kind = Object.prototype.toString.call(owner), answers = [];
      foreigners.filter(function (other) { return Object.prototype.toString.call(other) !== kind; })
          .concat([Object.create(owner)]).forEach(function (other) {
        var answer = outcome(function () { return member.call(other, spy, spy, spy); });
        if (answers.indexOf(answer) < 0) answers.push(answer);
      });
      return answers.join();
    }
  )");
  struct Row {
    const char* owner;     // an object of the class, in the script
    const char* function;  // the member's name
    const char* alone;     // the answer of a call without arguments on the owner
    const char* foreign;   // the answer of a call on any other `this`
  };
  // refusals keeps each distinct answer once and joins them with commas, so a single word in the
  // last column means that every foreign `this` got the same answer; a mixture would read like
  // "undefined,null". The functions of document answer null on a foreign object, the others
  // undefined.
  const Row rows[] = {
      {"div", "addEventListener", "undefined", "undefined"},
      {"div", "addEventListenerOnce", "undefined", "undefined"},
      {"div", "removeEventListener", "undefined", "undefined"},
      {"div", "removeEventListenerOnce", "undefined", "undefined"},
      {"div", "notifyEventListeners", "undefined", "undefined"},
      {"div", "appendChild", "undefined", "undefined"},
      {"div", "removeChild", "undefined", "undefined"},
      {"div", "insertBefore", "undefined", "undefined"},
      {"div", "replaceChild", "undefined", "undefined"},
      {"div", "getElementsByTagName", "Array", "undefined"},
      {"div", "getElementsByClassName", "Array", "undefined"},
      {"div", "getElementsByName", "Array", "undefined"},
      {"div", "setAttribute", "undefined", "undefined"},
      {"div", "hasAttribute", "false", "undefined"},
      {"div", "getAttribute", "undefined", "undefined"},
      {"div", "removeAttribute", "undefined", "undefined"},
      {"div", "cloneNode", "HTMLDivElement", "undefined"},
      {"div", "getBoundingClientRect", "Object", "undefined"},
      {"div", "focus", "undefined", "undefined"},
      {"div", "dispatchEvent", "undefined", "undefined"},
      {"document", "createElement", "null", "null"},
      {"document", "createEvent", "null", "null"},
      {"document", "getElementById", "null", "null"},
      {"document", "createDocumentFragment", "Node", "null"},
      {"document", "createComment", "Node", "null"},
      {"document", "createTextNode", "Node", "null"},
      {"div.style", "setProperty", "undefined", "undefined"},
      {"div.style", "getPropertyValue", "undefined", "undefined"},
      {"div.classList", "add", "undefined", "undefined"},
      {"div.classList", "remove", "undefined", "undefined"},
      {"navigator.geolocation", "getCurrentPosition", "undefined", "undefined"},
      {"navigator.geolocation", "watchPosition", "2", "undefined"},
      {"navigator.geolocation", "clearWatch", "undefined", "undefined"},
  };
  for (const Row& row : rows) {
    const std::string member = std::string(row.owner) + "." + row.function;
    SCOPED_TRACE(member);
    // outcome turns an exception into the text "throws ...", so a member that throws shows up as a
    // wrong answer in its own row.
    EXPECT_EQ(evalText("outcome(function () { return " + member + "(); })"), row.alone);
    // touched goes back to false right before the foreign calls and is read straight after them,
    // so a conversion in one row cannot spoil the next.
    EXPECT_EQ(evalText(std::string("touched = false; refusals(") + row.owner + ", '" + row.function + "')"),
              row.foreign);
    EXPECT_EQ(evalText("touched"), "false") << "arguments of a foreign call are not converted";
  }
  // The node's functions serve every class built on it.
  check(R"(
    var hosts = [document.body, document, document.createElement('a'), document.createElement('script'),
                 new XMLHttpRequest()];
    hosts.forEach(function (host) {
      var name = Object.prototype.toString.call(host);
      assert(HTMLElement.prototype.appendChild.call(host, child) === child, name + ' takes a child');
      assert(child.parentNode === host, name + ' is the parent');
      assert(HTMLElement.prototype.removeChild.call(host, child) === child && child.parentNode === null,
             name + ' gives it back');
      HTMLElement.prototype.setAttribute.call(host, 'data-x', 'y');
      assert(HTMLElement.prototype.getAttribute.call(host, 'data-x') === 'y', name + ' keeps an attribute');
    });
  )");
}

TEST_F(DocumentTest, TheWindowTakesListenersAndRaisesErrorEvents) {
  // The listener also notes whether `this` is the window. The event is dispatched twice, before
  // and after the listener is removed, and the length of 1 shows that the second dispatch added
  // nothing.
  check(R"(
    var heard = [];
    function listener(e) { heard.push(e.type + (this === window ? '@window' : '@other')); }
    window.addEventListener('custom', listener);
    var event = document.createEvent('Event');
    event.initEvent('custom', false, false);
    assert(window.dispatchEvent(event) === true, 'dispatchEvent answers true');
    window.removeEventListener('custom', listener);
    window.dispatchEvent(event);
    assert(heard.length === 1, 'removed listeners are not called: ' + heard);
    window.onerror = function (exception, file, line) { heard.push('error:' + exception); };
    assert(typeof window.onerror === 'function', 'onerror reads back');
    setTimeout(function () { throw 'boom'; }, 0);
  )");
  // The timeout of 0 does not run inside the script that sets it; it waits for this tick. Its
  // exception then goes to window.onerror, which adds "error:boom". Without the tick only
  // "custom@window" would be there.
  context->getVirtualTimeline()->tick();
  EXPECT_EQ(evalText("heard.join(',')"), "custom@window,error:boom");
}

// A page whose scripts record what they see while the tree is built.
const char* const PAGE =
    "<?xml version=\"1.0\"?>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "<head><title>t</title><script>var seen = ['head:' + Array.prototype.map.call(document.head.childNodes,"
    " function (n) { return n.tagName; }).join('+')];</script></head>\n"
    "<body onload=\"seen.push('onload:' + document.readyState)\">"
    "<p id=\"first\">one</p>"
    "<script>seen.push('body:' + (document.getElementById('first') !== null) + ',' +"
    " (document.getElementById('later') === null));</script>"
    "<div id=\"box\"><script>seen.push('div attached:' + (document.getElementById('box') !== null));</script></div>"
    "<ul id=\"later\"><li>x</li></ul>"
    "<a id=\"link\" href=\"http://example.com/\">link</a>"
    "<script type=\"x-shader/x-vertex\">seen.push('shader ran');</script>"
    "<!-- a comment -->"
    "</body></html>";

TEST_F(DocumentTest, MarkupBecomesNodesAndScriptsRunWhenAppended) {
  // Each script records the tree at the moment it runs. The one in the head finds the title and
  // itself, the one in the body finds "first" but not yet "later", and the one in the div finds
  // its own div. The shader script adds no entry, and the body's onload has not run, as only the
  // later dispatchLoad raises it.
  context->evaluateXHTMLDocument(PAGE);
  // A script runs with the elements that enclose it already in the document.
  EXPECT_EQ(evalText("seen.join(' ')"), "head:TITLE+SCRIPT body:true,true div attached:true");
  // The six children of the body are p, script, div, ul, a and the shader script; the markup
  // comment is not among them. Markup is more lenient than createElement, which gives null for
  // 'ul', where here the list becomes a plain node. An href from markup is kept as an attribute
  // only and does not set the link's href property.
  check(R"(
    var body = document.body;
    assert(body.childNodes.length === 6, 'body children: ' + body.childNodes.length);
    assert(document.getElementById('box').firstChild.tagName === 'SCRIPT', 'the script stays in its div');
    var list = document.getElementById('later');
    assert(list.tagName === 'UL' && list.firstChild.firstChild.nodeValue === 'x', 'an unknown tag is a plain node');
    var link = document.getElementById('link');
    assert(link.getAttribute('href') === 'http://example.com/' && link.href === '', 'markup href is an attribute');
    assert(document.getElementsByTagName('title')[0].textContent === 't', 'head content');
    assert(document.head.parentNode === document && body.parentNode === document, 'head and body stay');
  )");
}

TEST_F(DocumentTest, TheLoadEventsFollowTheReadyStatesInOrder) {
  context->evaluateXHTMLDocument(PAGE);
  // The listeners are added after the page is built and before dispatchLoad, so order holds just
  // what the load raises. add gives each listener its own name and type. The onload attribute of
  // the body looks up seen when it runs, so replacing seen with this object puts its entry into
  // the same list.
  eval(R"(
    var order = [];
    document.onreadystatechange = function () { order.push('readystatechange:' + document.readyState); };
    var add = function (target, name, type) {
      target.addEventListener(type, function () { order.push(name + ':' + type); });
    };
    ['DOMContentReady', 'DOMContentLoaded', 'load'].forEach(function (type) {
      add(document, 'document', type);
      add(window, 'window', type);
    });
    window.onload = function () { order.push('window.onload'); };
    // The body's onload attribute records through seen.
    seen = { push: function (x) { order.push(x); } };
  )");
  context->dispatchLoad();
  // readyState is already "complete" when the body's onload runs, and that comes before both
  // DOMContent events. Each of the three event types reaches the document before the window, and
  // window.onload comes after the window's load listener.
  EXPECT_EQ(evalText("order.join(' ')"),
            "readystatechange:interactive readystatechange:complete onload:complete "
            "document:DOMContentReady window:DOMContentReady document:DOMContentLoaded window:DOMContentLoaded "
            "document:load window:load window.onload");
}

// A new script element starts with async true, so each script here sets it to false before it is
// appended; that makes it run within the call, and the asserts right after can see the result.
TEST_F(DocumentTest, PageMadeScriptsRunInsideAppendChildOnlyWhenSynchronous) {
  // textContent is what runs: text is set to other code, and yet ran holds only 'inline'. Moving
  // the executed script to the head adds neither a run nor a load event. The shader's type is
  // recognised in mixed case. The thrower's exception must stay within its own script, or the
  // outer script would stop at appendChild and miss the last assert.
  check(R"(
    var ran = [];
    var script = document.createElement('script');
    assert(script.type === 'text/javascript' && script.async === true, 'defaults');
    script.async = false;
    script.textContent = "ran.push('inline');";
    script.text = "ran.push('text property');";
    var loads = 0;
    script.onload = function () { loads++; };
    document.body.appendChild(script);
    assert(ran.join() === 'inline', 'ran inside appendChild: ' + ran.join());
    assert(loads === 1, 'load fired');
    document.head.appendChild(script);
    assert(ran.length === 1 && loads === 1, 'an executed script does not run again');

    var shader = document.createElement('script');
    shader.async = false;
    shader.type = 'X-SHADER/x-fragment';
    shader.textContent = "ran.push('shader');";
    var shaderLoaded = false;
    shader.addEventListener('load', function () { shaderLoaded = true; });
    document.body.appendChild(shader);
    assert(ran.length === 1 && shaderLoaded, 'a shader is not run but fires load');

    var thrower = document.createElement('script');
    thrower.async = false;
    thrower.textContent = "throw 'inside';";
    var thrownLoaded = false;
    thrower.onload = function () { thrownLoaded = true; };
    document.body.appendChild(thrower);
    assert(thrownLoaded, 'a script that throws still fires load');
  )");
}

TEST_F(DocumentTest, TouchesAndClicksReachTheBodyAndTheWindow) {
  // The body gets its rectangle by hand, large enough to contain both points used below, (100, 50)
  // and (10, 10).
  context->getBodyNode()->setLayoutRect(Rect(0, 0, 320, 240));
  eval(R"(
    var got = [];
    document.body.addEventListener('touchstart', function (e) {
      got.push('touchstart ' + e.changedTouches[0].clientX + ',' + e.changedTouches[0].clientY);
    });
    document.body.addEventListener('click', function (e) { got.push('body click'); });
    window.addEventListener('click', function (e) { got.push('window click'); });
  )");
  auto touch = std::make_shared<input::Touch>();
  touch->identifier = 1;
  touch->position = Point2D(100, 50);
  // The vector holds shared pointers, so the dispatch works on the same Touch object that the test
  // looks at afterwards.
  std::vector<input::SPTouch> touches{touch};
  context->dispatchTouchesStart(touches);
  // Dispatching also updates the touch itself: previousPosition has taken over the current
  // position, ready for the next move.
  EXPECT_EQ(touch->previousPosition.x, 100);
  context->dispatchClick(Point2D(10, 10));
  // The touch start alone raises no click; both click entries come from dispatchClick, which
  // reaches the body before the window. The touch coordinates arrive in the script unchanged.
  EXPECT_EQ(evalText("got.join(';')"), "touchstart 100,50;body click;window click");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
