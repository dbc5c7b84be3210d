// The window's members that need no application: Latin-1 Base64, messages,
// its listeners and events, the device event names and the viewport
// content of meta elements.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "JSTestFixture.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSMeta.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/util/MessageBox.h"

namespace tarvo {
namespace testing {
namespace {

class JSWindowTest : public JSContextTest {};

TEST_F(JSWindowTest, BtoaAndAtobWorkOnLatin1Text) {
  // 256 bytes make 86 groups of three, the last one incomplete, and each group becomes 4
  // characters: 86 * 4 = 344. "AAECAwQF" stands for the bytes 0 to 5. In the last row the bytes E9
  // FF split into the six-bit values 58, 31 and 60, which are "6f8", and one padding character
  // fills the group.
  check(R"(
    var all = '';
    for (var i = 0; i < 256; ++i) all += String.fromCharCode(i);
    var encoded = btoa(all);
    assert(atob(encoded) === all, 'every byte survives a round trip');
    assert(encoded.indexOf('AAECAwQF') === 0 && encoded.length === 344, 'the encoding of 0..255, got ' + encoded);

    var rows = [
      // [label, input of btoa, expected]
      ['empty', '', ''],
      ['three bytes', 'abc', 'YWJj'],
      ['one byte pads twice', 'a', 'YQ=='],
      ['a NUL is a byte', '\u0000', 'AA=='],
      ['Latin-1 letters are single bytes', '\u00e9\u00ff', '6f8='],
    ];
    rows.forEach(function(row) {
      assert(btoa(row[1]) === row[2], 'btoa ' + row[0] + ': got ' + btoa(row[1]));
      assert(atob(row[2]) === row[1], 'atob ' + row[0]);
    });
    assert(btoa(12) === 'MTI=', 'the string conversion of a number');
    assert(btoa() === undefined && atob() === undefined, 'no argument gives undefined');
  )");
}

TEST_F(JSWindowTest, AtobSkipsWhitespaceAndKeepsNuls) {
  // Whitespace is dropped before the length is judged, so "YQ= =" counts as "YQ==". Padding may be
  // left out: "YQ" still gives one byte. "AGEAYg==" holds the four bytes 0, 61, 0 and 62 in hex,
  // so the result must be carried with its length and not end at the first NUL.
  check(R"(
    var rows = [
      // [label, input, expected]
      ['spaces, tabs and line breaks anywhere', ' YW\tJj\r\n', 'abc'],
      ['a form feed', 'YW\fJj', 'abc'],
      ['without padding', 'YQ', 'a'],
      ['one padding character', 'YWI=', 'ab'],
      ['NUL inside does not end the text', 'AGEAYg==', '\u0000a\u0000b'],
      ['padding after whitespace', 'YQ= =', 'a'],
    ];
    rows.forEach(function(row) {
      var got = atob(row[1]);
      assert(got === row[2], row[0] + ': got length ' + got.length);
    });
  )");
}

TEST_F(JSWindowTest, InvalidTextThrowsInBothDirections) {
  // The exceptions are strings that begin with "InvalidCharacterError", not objects. A single
  // character left over holds only 6 bits, too few for a byte, so "YWJjZ" with its 5 characters is
  // refused. Padding may be missing, but where it is present the length must be a multiple of
  // four: "YQ" decodes and "YQ=" does not.
  check(R"(
    function thrown(f) { try { f(); return null; } catch (e) { return e; } }
    var btoaRows = [
      // [label, input]
      ['a character above U+00FF', '\u0100'],
      ['a euro sign among Latin-1', 'ab\u20accd'],
      ['a surrogate pair', '\ud83d\ude00'],
    ];
    btoaRows.forEach(function(row) {
      var e = thrown(function() { btoa(row[1]); });
      assert(typeof e === 'string' && e.indexOf('InvalidCharacterError') === 0, 'btoa ' + row[0] + ': ' + e);
    });
    var atobRows = [
      // [label, input]
      ['a character outside the alphabet', 'YW*j'],
      ['a character above U+00FF', 'YW\u0100j'],
      ['one character left over', 'YWJjZ'],
      ['padding in the middle', 'YQ==YQ=='],
      ['padding on a length not a multiple of four', 'YQ='],
      ['three padding characters', 'Y==='],
      ['a lone character', 'Y'],
    ];
    atobRows.forEach(function(row) {
      var e = thrown(function() { atob(row[1]); });
      assert(typeof e === 'string' && e.indexOf('InvalidCharacterError') === 0, 'atob ' + row[0] + ': ' + e);
    });
  )");
}

TEST_F(JSWindowTest, PostMessageDeliversInOrderBeforeItReturns) {
  // Delivery is a plain nested call: while `second` handles 1 it posts 2, and both listeners run
  // for 2 before that inner postMessage returns. `first` is added twice but called once per
  // message. Because one event object is reused, a listener that keeps it will find the data of a
  // later message in it, and should keep the data instead. The payload is passed by reference, so
  // a change made by a listener is seen by the sender.
  check(R"(
    var log = [];
    var events = [];
    function first(e) { log.push('first:' + e.data); events.push(e); }
    function second(e) {
      log.push('second:' + e.data);
      if (e.data === 1) { postMessage(2); log.push('nested returned'); }
    }
    addEventListener('message', first);
    addEventListener('message', second);
    addEventListener('message', first);
    postMessage(1);
    log.push('returned');
    assert(log.join() === 'first:1,second:1,first:2,second:2,nested returned,returned',
           'order: ' + log.join());
    assert(events[0].source === window && events[0].target === window && events[0].type === 'message',
           'the message comes from the window and targets it');
    assert(events[0] === events[1], 'one event object is reused');

    var payload = {a: [1, 2]};
    var got;
    removeEventListener('message', second);
    removeEventListener('message', first);
    addEventListener('message', function(e) { got = e.data; });
    postMessage(payload);
    assert(got === payload, 'the data is the value itself, not a copy');
    got = 'untouched';
    postMessage();
    assert(got === 'untouched', 'postMessage without an argument delivers nothing');
  )");
}

TEST_F(JSWindowTest, WindowListenersHandlersAndDispatch) {
  // `thrown` is used a line before it is declared, which works because function declarations are
  // hoisted. Assigning 5 to onload throws a string, and the handler still reads back as null. A
  // listener may be a function or an object with a handleEvent method, and they run in the order
  // they were added.
  check(R"(
    var calls = [];
    function listener(e) { calls.push('listener:' + e.type); }
    addEventListener('resize', listener);
    addEventListener('resize', {handleEvent: function(e) { calls.push('object:' + e.type); }});
    onerror = function() {};
    assert(typeof onerror === 'function' && ontouchstart === null, 'handlers read back');
    var e = thrown(function() { onload = 5; });
    function thrown(f) { try { f(); return null; } catch (x) { return x; } }
    assert(typeof e === 'string' && onload === null, 'a handler that is not a function throws and is not kept');
    assert(dispatchEvent({type: 'resize'}) === true, 'dispatchEvent answers true');
    assert(calls.join() === 'listener:resize,object:resize', 'page dispatch reaches the listeners: ' + calls);
    assert(self === window && top === window && parent === window && name === '', 'self, top, parent, name');
    assert(pageXOffset === 0 && pageYOffset === 0, 'no scrolling');
    assert(scrollTo(0, 10) === undefined && focus() === undefined, 'scrollTo and focus do nothing');
  )");
  // The native resize must reach the same listeners as the page's own dispatchEvent.
  context->dispatchResize();
  check("assert(true)");
  // The first two entries come from the page's dispatch inside the script, the last two from the
  // native one.
  EXPECT_EQ(evalText("calls.join()"), "listener:resize,object:resize,listener:resize,object:resize");
}

TEST_F(JSWindowTest, AnExceptionInAPageCallbackRaisesTheWindowErrorEvent) {
  // The handler throws on purpose: if its own exception raised another error event, the handler
  // would be called again and again, and more than one entry would be recorded. The assertion
  // after postMessage is reached at all only because the listener's exception does not pass
  // through to the sender.
  check(R"(
    var errors = [];
    onerror = function(message) { errors.push(String(message)); throw 'again'; };
    addEventListener('message', function() { throw 'boom'; });
    postMessage(1);
    assert(errors.length === 1 && errors[0] === 'boom',
           'the error event carries the exception, and one thrown by it raises no further event: ' + errors);
  )");
}

TEST_F(JSWindowTest, DeviceEventNamesCannotBeConstructed) {
  // Pages can test for the names with typeof, but `new` throws, and what it throws is a string and
  // not an Error.
  check(R"(
    ['DeviceOrientationEvent', 'DeviceMotionEvent'].forEach(function(name) {
      assert(typeof window[name] !== 'undefined', name + ' is published');
      var e;
      try { new window[name](); } catch (x) { e = x; }
      assert(e === 'Illegal constructor', name + ': ' + e);
    });
  )");
}

// The window's functions act when `this` is the global object, which a call
// without a receiver has (in strict code too); with another receiver they
// schedule nothing, convert no argument and answer undefined. Too few
// arguments do nothing.
TEST_F(JSWindowTest, FunctionsActOnlyWithTheGlobalObjectAsThis) {
  struct Row {
    const char* label;
    const char* call;
    const char* expected;
    // The change that the row's call makes to the number of timers, not the total; framesAdded is
    // the same for animation frames.
    size_t timersAdded;
    size_t framesAdded;
  };
  // The rows share one context and run in order, so names such as `kept` and `raf` stay defined.
  // setTimeout answers an object, requestAnimationFrame a number. The row with four receivers adds
  // 4 timers, one for each. In the clearTimeout row the 1 is the timer just made: had the foreign
  // call cleared it, the difference would be 0.
  const Row rows[] = {
      // Receivers that are the window.
      {"no receiver", "String(setTimeout(f, 0))", "[object Timer]", 1, 0},
      {"no receiver in strict code", "(function() { 'use strict'; return String(setInterval(f, 5)); })()",
       "[object Timer]", 1, 0},
      {"undefined, null and the window",
       "[undefined, null, window, this].map(function(r) {"
       " return typeof setTimeout.call(r, f); }).join()",
       "object,object,object,object", 4, 0},
      {"a stored reference", "var raf = requestAnimationFrame; typeof raf(f)", "number", 0, 1},
      {"a bound copy", "var bound = btoa.bind(window); bound('a')", "YQ==", 0, 0},
      // Other receivers.
      {"setTimeout", "String(setTimeout.call({}, f, spy))", "undefined", 0, 0},
      {"setInterval on another class", "String(setInterval.call(console, f, spy))", "undefined", 0, 0},
      {"requestAnimationFrame", "String(requestAnimationFrame.call({}, f))", "undefined", 0, 0},
      {"cancelAnimationFrame", "String(cancelAnimationFrame.call({}, spy))", "undefined", 0, 0},
      {"clearTimeout keeps the timer", "var kept = setTimeout(f, 0); String(clearTimeout.call({}, kept))", "undefined",
       1, 0},
      {"btoa and atob", "[btoa.call({}, 'a'), atob.call(navigator, 'YQ==')].map(String).join()", "undefined,undefined",
       0, 0},
      {"alert", "String(alert.call({}, spy))", "undefined", 0, 0},
      {"dispatchEvent", "String(dispatchEvent.call({}, {type: 'resize'}))", "undefined", 0, 0},
      {"getComputedStyle", "String(getComputedStyle.call({}, document.body))", "undefined", 0, 0},
      {"addEventListener and postMessage",
       "addEventListener.call({}, 'message', heard); postMessage.call({}, 1); heard.count", "0", 0, 0},
      // Too few arguments.
      {"setTimeout()", "String(setTimeout())", "undefined", 0, 0},
      {"requestAnimationFrame()", "String(requestAnimationFrame())", "undefined", 0, 0},
      {"clearTimeout() and cancelAnimationFrame()", "[clearTimeout(), cancelAnimationFrame()].map(String).join()",
       "undefined,undefined", 0, 0},
      {"alert(), postMessage(), getComputedStyle() and open()",
       "[alert(), postMessage(), getComputedStyle(), open()].map(String).join()",
       "undefined,undefined,undefined,undefined", 0, 0},
      {"dispatchEvent() answers true", "dispatchEvent()", "true", 0, 0},
  };
  // `spy` gives itself away when it is converted to a number or a string, since both of its
  // methods set `touched`. `heard` counts its own calls, so a message delivered after a foreign
  // addEventListener would show.
  check(R"(
    var f = function() {};
    var touched = false;
    var spy = {valueOf: function() { touched = true; return 0; }, toString: function() { touched = true; return ''; }};
    function heard() { heard.count++; }
    heard.count = 0;
  )");
  const js::SPWebKitVirtualTimeline timeline = context->getVirtualTimeline();
  ASSERT_TRUE(timeline);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Taken anew for each row, because timers made by earlier rows may still be counted.
    const size_t timers = timeline->getTimerCount();
    const size_t frames = timeline->getAnimationFrameCount();
    EXPECT_EQ(evalText(row.call), row.expected);
    EXPECT_EQ(timeline->getTimerCount(), timers + row.timersAdded);
    EXPECT_EQ(timeline->getAnimationFrameCount(), frames + row.framesAdded);
  }
  // `touched` is never reset, so this one check covers every row that passes `spy`, though it does
  // not tell which of them failed.
  EXPECT_EQ(evalText("touched"), "false") << "a foreign call converts no argument";
}

// A failure of the platform inside a window function reaches the page as
// its exception, naming the function, and the window goes on working.
TEST_F(JSWindowTest, APlatformFailureBecomesThePagesException) {
  // The maker is static and replaces the real message box for everyone until it is set again. This
  // one throws as soon as a box is asked for.
  util::MessageBox::setMaker(
      [](const std::string&, const std::string&, const std::string&,
         const std::vector<std::string>&) -> util::SPMessageBox { throw std::runtime_error("no display"); });
  // The page gets a string made of the function's name, a space and the text of the C++ exception:
  // "Window.alert" and "no display". The btoa call at the end shows that the window still answers
  // after three failures.
  check(R"(
    function thrown(f) { try { f(); return 'nothing thrown'; } catch (e) { return e; } }
    assert(thrown(function() { alert('hello'); }) === 'Window.alert no display', 'alert');
    assert(thrown(function() { confirm('sure?'); }) === 'Window.confirm no display', 'confirm');
    assert(thrown(function() { prompt('name?', 'x'); }) === 'Window.prompt no display', 'prompt');
    assert(btoa('a') === 'YQ==', 'the window still works');
  )");
  // An empty maker takes the throwing one out again, so that later tests do not meet it.
  util::MessageBox::setMaker(util::MessageBox::Maker());
}

// Plain TEST and not the fixture, because the parser needs only the text.
TEST(ViewportContentTest, PairsAreReadAsTheMetaElementWritesThem) {
  struct Row {
    const char* label;
    const char* content;
    std::map<std::string, std::string> expected;
  };
  // A pair is split at its first equals sign, so "a==b" gives the key "a" and the value "=b". The
  // key is the word directly before the sign, and words that have none are dropped. An empty value
  // ends at the comma: "width=," adds no entry and does not swallow the pair that follows. Since
  // the result is a map, the order of the pairs matters only for repeated keys, where the last one
  // wins.
  const Row rows[] = {
      {"commas", "width=device-width, initial-scale=1, user-scalable=no",
       {{"width", "device-width"}, {"initial-scale", "1"}, {"user-scalable", "no"}}},
      {"semicolons and spaces around equals", "width = 320 ; maximum-scale= 2.5",
       {{"width", "320"}, {"maximum-scale", "2.5"}}},
      {"spaces alone separate", "width=480 initial-scale=0.5", {{"width", "480"}, {"initial-scale", "0.5"}}},
      {"a later key replaces an earlier one", "width=320, width=640", {{"width", "640"}}},
      {"a key without a value is skipped", "width=, initial-scale=2", {{"initial-scale", "2"}}},
      {"a value may hold an equals sign", "a==b", {{"a", "=b"}}},
      {"words before a pair are skipped", "hello there width=10", {{"width", "10"}}},
      {"no pair at all", "device-width", {}},
      {"empty", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(js::core::JSMetaNode::parseViewportContent(row.content), row.expected);
  }
  // A long content costs one pass, not a deep recursion.
  const std::string longContent = std::string(200000, 'w') + "=" + std::string(200000, 'v');
  // The text is 400001 characters long and holds a single pair. A matcher that went one call
  // deeper for each character could run out of stack here.
  EXPECT_EQ(js::core::JSMetaNode::parseViewportContent(longContent).size(), 1u);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
