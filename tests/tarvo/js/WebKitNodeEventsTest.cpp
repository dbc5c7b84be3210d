// Node events: dispatch by type, touches finding their target and being
// captured by identifier, propagation and stopPropagation, clicks, listeners
// that change the tree while they run, and event objects that keep what
// they refer to alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "NodeFixture.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace testing {
namespace {

// Builds a small tree of overlapping, touch-enabled nodes, sends it touches and clicks at chosen
// points, and compares what the script listeners recorded with the expected text. Input enters at
// body, the tree picks the target, and listeners run there and then on its ancestors. They push to
// a script array that takeLog() reads and empties, so a step's output must be taken before the
// next step is checked. Captured identifiers last from one send() to the next within a test, which
// makes the order of touchstart, touchmove and touchend matter. Tests about lifetime also drop the
// fixture's own node pointers before collecting.
struct TouchAt {
  int32_t identifier;
  float x;
  float y;
};

// body (0,0 200x200)
//   back (0,0 100x100)
//   front (50,50 100x100)
// All three take touches; every listener logs "node:type:target:changed
// identifiers:touches identifiers".
class WebKitNodeEventsTest : public NodeFixture {
 protected:
  void SetUp() override {
    NodeFixture::SetUp();
    // front is appended after back, so it is the later sibling and wins where the two overlap. The
    // recording listeners are added here, before those of a test, so their entries come first for
    // a node.
    eval(R"(
      var log = [];
      var ids = function (list) { return list.map(function (t) { return t.identifier; }).join(' '); };
      var record = function (name) {
        return function (e) {
          log.push([name, e.type, e.target && e.target.id, ids(e.changedTouches), ids(e.touches)].join(':'));
        };
      };
      var body = makeNode('body'), back = makeNode('p'), front = makeNode('p');
      body.id = 'body'; back.id = 'back'; front.id = 'front';
      body.appendChild(back); body.appendChild(front);
      ['touchstart', 'touchmove', 'touchend', 'touchcancel', 'click'].forEach(function (type) {
        body.addEventListener(type, record('body'));
        back.addEventListener(type, record('back'));
        front.addEventListener(type, record('front'));
      });
    )");
    // These pointers hold the nodes besides the script's variables. A test that expects a node to
    // be collected has to reset its pointer too.
    body = nodeOf("body");
    back = nodeOf("back");
    front = nodeOf("front");
    ASSERT_TRUE(body && back && front);
    // Rectangles are in the coordinates of the whole tree, not relative to the parent: a later
    // test places a child of front at (60, 60) and hits it at (65, 65).
    place(body, Rect(0, 0, 200, 200));
    place(back, Rect(0, 0, 100, 100));
    place(front, Rect(50, 50, 100, 100));
  }

  static void place(const js::SPWebKitNode& node, const Rect& rect) {
    node->enableLayout();
    node->setLayoutRect(rect);
    node->setTouchEnabled(true);
  }

  // Sends all points in one call with the same type. The touch objects are new each time, so only
  // the identifier ties a touchmove or touchend to its touchstart.
  void send(const std::string& type, const std::vector<TouchAt>& points) {
    std::vector<input::SPTouch> touches;
    for (const TouchAt& point : points) {
      input::SPTouch touch = std::make_shared<input::Touch>();
      touch->identifier = point.identifier;
      touch->position = Point2D(point.x, point.y);
      touches.push_back(touch);
    }
    body->dispatchTouchesInTree(touches, type);
  }

  // The log since the last call, joined by "|".
  std::string takeLog() { return evalText("(function () { var s = log.join('|'); log = []; return s; })()"); }

  js::SPWebKitNode body;
  js::SPWebKitNode back;
  js::SPWebKitNode front;
};

// The steps share one tree and build on each other, so they cannot be reordered. The last logged
// field belongs to the node whose listener runs: when finger 2 lands on back, back lists "2" while
// body, with finger 1 still down on front, lists "1 2".
TEST_F(WebKitNodeEventsTest, TouchesGoToTheTopmostNodeAndStayCapturedByIdentifier) {
  struct Step {
    const char* label;
    const char* type;
    std::vector<TouchAt> touches;
    const char* expected;
  };
  const Step steps[] = {
      {"overlap: the later sibling wins", "touchstart", {{1, 75, 75}},
       "front:touchstart:front:1:1|body:touchstart:front:1:1"},
      {"a second finger on the other sibling", "touchstart", {{2, 10, 10}},
       "back:touchstart:back:2:2|body:touchstart:back:2:1 2"},
      {"a move over back stays with front", "touchmove", {{1, 10, 10}},
       "front:touchmove:front:1:1|body:touchmove:front:1:1 2"},
      {"outside every rectangle: dropped", "touchstart", {{3, 500, 500}}, ""},
      {"a move of an identifier nobody captured: dropped", "touchmove", {{9, 75, 75}}, ""},
      {"the end reaches the capturing node", "touchend", {{1, 190, 190}},
       "front:touchend:front:1:|body:touchend:front:1:2"},
      {"after the end the identifier is free", "touchmove", {{1, 75, 75}}, ""},
      {"the other finger ends", "touchcancel", {{2, 10, 10}}, "back:touchcancel:back:2:|body:touchcancel:back:2:"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    send(step.type, step.touches);
    EXPECT_EQ(takeLog(), step.expected);
  }
  // Both fingers have ended or been cancelled by now, so no identifier may remain on the target or
  // on its ancestor.
  EXPECT_TRUE(front->getCapturedTouchIds().empty());
  EXPECT_TRUE(body->getCurrentTouchIds().empty());
}

TEST_F(WebKitNodeEventsTest, TouchObjectsCarryPositionsTargetAndScale) {
  // join() turns the booleans into text, so one string compares positions, identity of the target
  // and list length together.
  eval("var seen = null; front.addEventListener('touchmove', function (e) { var t = e.changedTouches[0];"
       " seen = [t.pageX, t.clientY, t.identifier, t.type, t.target === front, e.currentTarget === front,"
       " e.mirethScaled, e.targetTouches.length].join(); });");
  send("touchstart", {{4, 60, 70}});
  send("touchmove", {{4, 61, 72}});
  EXPECT_EQ(evalText("seen"), "61,72,4,touchmove,true,true,false,1");
  // Changing the layout mode while the finger is down does not disturb delivery, since front has
  // already captured identifier 4. Only mirethScaled changes in the next event.
  front->setLayoutMode(js::NODE_LAYOUT_SCALE_ASPECT_FILL);
  send("touchmove", {{4, 62, 73}});
  EXPECT_EQ(evalText("seen"), "62,73,4,touchmove,true,true,true,1");
  // currentTarget is the node whose listener runs, so body sees itself here although the target is
  // still front.
  eval("var bodyCurrent = null; body.addEventListener('touchmove', function (e) { bodyCurrent = e.currentTarget.id; });");
  send("touchmove", {{4, 63, 74}});
  EXPECT_EQ(evalText("bodyCurrent"), "body");
}

TEST_F(WebKitNodeEventsTest, StopPropagationKeepsTheEventFromTheParentOnly) {
  // The second listener shows that stopPropagation() does not skip the remaining listeners of the
  // same node.
  eval("front.addEventListener('touchstart', function (e) { e.stopPropagation(); log.push('stopper'); }, false);"
       "front.addEventListener('touchstart', function () { log.push('after'); });");
  send("touchstart", {{1, 75, 75}});
  EXPECT_EQ(takeLog(), "front:touchstart:front:1:1|stopper|after");
  send("touchmove", {{1, 75, 75}});
  // body's last field is empty because the touchstart was stopped at front, so body does not list
  // touch 1 as down.
  EXPECT_EQ(takeLog(), "front:touchmove:front:1:1|body:touchmove:front:1:") << "the next event travels again";
}

TEST_F(WebKitNodeEventsTest, OnceListenersAreNotCalledByTouchesOrClicks) {
  eval("var once = 0; front.addEventListenerOnce('touchstart', function () { ++once; });"
       "front.addEventListenerOnce('click', function () { ++once; });");
  send("touchstart", {{1, 75, 75}});
  EXPECT_TRUE(body->dispatchClickInTree(Point2D(75, 75), "click"));
  EXPECT_EQ(evalText("once"), "0");
  // Discards what the recording listeners wrote. The once-listeners are counted separately in the
  // script.
  takeLog();
  // Unlike touches and clicks, notifyEventListeners() does run once-listeners. Two calls give a
  // count of 1, because the first call uses the listener up.
  eval("front.notifyEventListeners('touchstart', makeEvent()); front.notifyEventListeners('touchstart', makeEvent());");
  EXPECT_EQ(evalText("once"), "1") << "the once-listener was still there, and ran once";
}

// The target's listener detaches its node (and another its parent) and drops
// every reference while the touch is being delivered; the collector runs
// before the touch moves and ends.
TEST_F(WebKitNodeEventsTest, ListenersRemovingTheirNodeDuringTouchstartAreSafe) {
  // The first listener detaches the parent, the second detaches inner itself, and the third must
  // still run although both nodes have left the tree by then.
  eval(R"(
    var inner = makeNode('p'); inner.id = 'inner'; front.appendChild(inner);
    inner.addEventListener('touchstart', function () { body.removeChild(front); front = null; });
    inner.addEventListener('touchstart', function () { inner.parentNode && inner.parentNode.removeChild(inner); inner = null; });
    inner.addEventListener('touchstart', record('inner'));
  )");
  js::SPWebKitNode inner = nodeOf("inner");
  ASSERT_TRUE(inner);
  place(inner, Rect(60, 60, 10, 10));
  // The native pointers go before the touch is sent. Otherwise they would keep both nodes alive
  // and the test would prove nothing about their lifetime.
  inner.reset();
  front.reset();
  send("touchstart", {{1, 65, 65}});
  EXPECT_EQ(takeLog(), "inner:touchstart:inner:1:1") << "nothing propagates from a detached node";
  collect();
  // (65, 65) also lies inside back, but back did not capture identifier 1, so the move and the end
  // reach nobody.
  send("touchmove", {{1, 65, 65}});
  send("touchend", {{1, 65, 65}});
  collect();
  frame();
  EXPECT_EQ(takeLog(), "");
  EXPECT_EQ(evalText("body.childNodes.length"), "1");
  // body lists only touch 2, so touch 1 left nothing behind when its node was removed.
  send("touchstart", {{2, 10, 10}});
  EXPECT_EQ(takeLog(), "back:touchstart:back:2:2|body:touchstart:back:2:2");
}

TEST_F(WebKitNodeEventsTest, CancelAllTouchesCancelsEveryCapturedTouch) {
  // Two touches in one call still give one event each. body lists "1" during the first and "1 2"
  // during the second.
  send("touchstart", {{1, 75, 75}, {2, 10, 10}});
  EXPECT_EQ(takeLog(), "front:touchstart:front:1:1|body:touchstart:front:1:1|back:touchstart:back:2:2|"
                       "body:touchstart:back:2:1 2");
  // Touches are cancelled one at a time: body still lists touch 1 while touch 2 on back is being
  // cancelled.
  body->cancelAllTouches();
  EXPECT_EQ(takeLog(), "back:touchcancel:back:2:|body:touchcancel:back:2:1|front:touchcancel:front:1:|"
                       "body:touchcancel:front:1:");
  EXPECT_TRUE(front->getCapturedTouchIds().empty());
  send("touchmove", {{1, 75, 75}});
  EXPECT_EQ(takeLog(), "");
}

TEST_F(WebKitNodeEventsTest, ClicksHitTheLastDrawnNodeAndTravelUp) {
  eval("var clicks = []; var see = function (name) { return function (e) { clicks.push([name, e.target.id,"
       " e.currentTarget.id, e.pageX, e.identifier].join()); }; };"
       "front.addEventListener('click', see('front')); body.onclick = null; body.addEventListener('click', see('body'));");
  // (75, 80) lies in both siblings and goes to front. The recorded fields are the listener's name,
  // target, currentTarget, pageX and identifier, which is 0 for a click.
  EXPECT_TRUE(body->dispatchClickInTree(Point2D(75, 80), "click"));
  EXPECT_EQ(evalText("clicks.join('|')"), "front,front,front,75,0|body,front,body,75,0");
  eval("clicks = []; back.addEventListener('click', function (e) { e.stopPropagation(); });");
  // The return value tells that a node was hit, not that the click travelled to the top: it is
  // true here although back stops the event, and false for a point outside body.
  EXPECT_TRUE(body->dispatchClickInTree(Point2D(20, 20), "click"));
  EXPECT_EQ(evalText("clicks.join('|')"), "") << "stopped at back";
  EXPECT_FALSE(body->dispatchClickInTree(Point2D(300, 300), "click"));
  front->setVisible(false);
  eval("clicks = [];");
  // (120, 120) is inside front but outside back, so with front hidden the click falls through to
  // body.
  EXPECT_TRUE(body->dispatchClickInTree(Point2D(120, 120), "click"));
  EXPECT_EQ(evalText("clicks.join('|')"), "body,body,body,120,0") << "an invisible node is not hit";
}

TEST_F(WebKitNodeEventsTest, EventsKeepTheirTargetAndViewAliveAcrossCollection) {
  // view is local to the inner function, so after it returns only the event refers to it. The
  // touch event is in the same position with front once the listener has removed and cleared it.
  eval(R"(
    var ev = makeEvent();
    (function () {
      var view = { marker: 'view' };
      ev.initMouseEvent('click', true, false, view, 7, 3, 4, 0, 0, false, false, false);
    })();
    var saved = null, savedTouch = null;
    front.addEventListener('touchstart', function (e) {
      saved = e; savedTouch = e.changedTouches[0];
      front.marker = 'front';
      body.removeChild(front); front = null;
    });
  )");
  front.reset();
  send("touchstart", {{1, 75, 75}});
  takeLog();
  for (int i = 0; i < 5; ++i) {
    // Allocating many short-lived objects before each collection gives the collector work and
    // makes reuse of freed memory likely.
    eval("var garbage = []; for (var i = 0; i < 2000; ++i) garbage.push({ i: i });");
    collect();
  }
  // The view passed to initMouseEvent() comes back as the target, and pageX and screenY are the 3
  // and 4 that follow the detail value 7.
  EXPECT_EQ(evalText("[ev.target.marker, ev.detail, ev.pageX, ev.screenY, ev.type, ev.cancelable].join()"),
            "view,7,3,4,click,false");
  EXPECT_EQ(evalText("[saved.target.marker, saved.changedTouches[0] === savedTouch, savedTouch.target.marker].join()"),
            "front,true,front");
}

// A node detached while a touch is down on it is collected once dropped: its
// touch events refer back to it only through values the collector sees, and
// its former ancestors no longer count its touch as down.
TEST_F(WebKitNodeEventsTest, ADroppedTouchedNodeIsStillCollected) {
  // The callback holds its own share of the flag, so it may run even after this test has returned.
  std::shared_ptr<bool> ended = std::make_shared<bool>(false);
  front->addDestroyCallback([ended](js::WebKitNode*) { *ended = true; });
  send("touchstart", {{1, 75, 75}});
  takeLog();
  eval("body.removeChild(front); front = null;");
  // The touch was never ended. Removing the node alone takes it off body's list, before the node
  // is destroyed.
  EXPECT_TRUE(body->getCurrentTouchIds().empty());
  front.reset();
  // Collection need not free the node in the first round, so up to 20 rounds are allowed and the
  // loop stops once the callback has run.
  for (int i = 0; i < 20 && !*ended; ++i) {
    eval("var garbage = []; for (var i = 0; i < 2000; ++i) garbage.push({ i: i });");
    collect();
  }
  EXPECT_TRUE(*ended);
}

TEST_F(WebKitNodeEventsTest, DispatchByTypeCallsListenersOnceListenersThenTheHandler) {
  // The once-listener adds another one while it runs. "late" appears in neither dispatch, so the
  // addition does not take effect in the current one or the next.
  eval("var order = []; var n = makeNode('p');"
       "n.ontouchend = function (e) { order.push('handler:' + (this === n) + ':' + e.type + ':' + (e.target === n)); };"
       "n.addEventListenerOnce('touchend', function () { order.push('once'); n.addEventListenerOnce('touchend', function () { order.push('late'); }); });"
       "n.addEventListener('touchend', function () { order.push('plain'); throw 'boom'; });");
  js::SPWebKitNode node = nodeOf("n");
  ASSERT_TRUE(node);
  {
    // The scope covers the first dispatch only. The plain listener throws in the second as well,
    // which would add to the count.
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    node->dispatchEvent("touchend");
    EXPECT_EQ(errors.messages().size(), 1u) << "the thrown exception is reported and the dispatch goes on";
  }
  node->dispatchEvent("touchend");
  EXPECT_EQ(evalText("order.join()"), "plain,once,handler:true:touchend:true,plain,handler:true:touchend:true");
  node->removeEventListeners("touchend");
  // The count includes the ontouchend handler, which removeEventListeners() leaves in place.
  EXPECT_EQ(node->getEventListenerCount("touchend"), 1u) << "the handler stays";
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
