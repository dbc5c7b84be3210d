// One realm per page: the state of a page's global context (its finalization
// queue, its bindings' caches, its clocks) stays with that page.
#include <gtest/gtest.h>

#include <memory>

#include "JSTestFixture.h"
#include "tarvo/js/FinalizationQueue.h"
#include "tarvo/js/PageRealm.h"
#include "tarvo/js/WebKitVirtualTimeline.h"

namespace tarvo {
namespace testing {
namespace {

const int64_t FRAME_NANOSECONDS = 16666667;

class PageRealmTest : public JSContextTest {};

// A host that plays the page on a fixed clock sets it after the service
// made the global context: the page's clocks follow it at once, starting
// from 0, with no reload that would lose what the page holds.
TEST_F(PageRealmTest, ClocksSetOnALivePageHoldAtOnce) {
  eval("var kept = 'still here'; var stamps = [];"
       "requestAnimationFrame(function(t) { stamps.push(t); });");
  int64_t now = 123456789;
  context->setClock([&now] { return now; });
  context->setWallClock([&now] { return 1767225600000.0 + static_cast<double>(now / 1000000); });
  EXPECT_EQ(evalText("performance.now()"), "0");
  EXPECT_EQ(evalText("Date.now()"), "1767225600123");
  context->getVirtualTimeline()->tick();
  now += FRAME_NANOSECONDS;
  context->getVirtualTimeline()->tick();
  EXPECT_EQ(evalText("stamps.join(',')"), "0");
  EXPECT_EQ(evalText("performance.now()"), "16.666667");
  EXPECT_EQ(context->getVirtualTimeline()->getFrameInterval(), 16);
  EXPECT_EQ(evalText("Date.now()"), "1767225600140");
  EXPECT_EQ(evalText("kept"), "still here");
  // An empty wall clock gives Date.now back to the engine's own clock.
  context->setWallClock(js::WebKitContext::WallClock());
  EXPECT_NE(evalText("Date.now()"), "1767225600140");
  context->setClock(util::Timer::Clock());
}

// What a page's finalizers queued runs when that page's global context
// ends, and the next global context starts with a realm of its own: an
// empty queue and fresh binding state.
TEST_F(PageRealmTest, EachGlobalContextHasItsOwnRealm) {
  struct Counter {
    int value = 0;
  };
  js::PageRealm* first = &context->getRealm();
  first->state<Counter>().value = 7;
  bool ran = false;
  js::FinalizationQueue::post([&ran] { ran = true; });
  EXPECT_EQ(first->getFinalizationQueue().size(), 1u);
  context->reload();
  ctx = context->getGlobalContext();
  EXPECT_TRUE(ran);
  js::PageRealm& second = context->getRealm();
  EXPECT_EQ(second.getFinalizationQueue().size(), 0u);
  EXPECT_EQ(second.state<Counter>().value, 0);
  EXPECT_EQ(&js::PageRealm::current(), &second);
}

// Two document contexts one after another: the second sees nothing of the
// first's clock or queue.
TEST_F(PageRealmTest, APageMadeAfterAnotherStartsClean) {
  int64_t now = 0;
  context->setClock([&now] { return now; });
  context->reload();
  ctx = context->getGlobalContext();
  now += 40 * FRAME_NANOSECONDS;
  context->getVirtualTimeline()->tick();
  bool ranInFirst = false;
  js::FinalizationQueue::post([&ranInFirst] { ranInFirst = true; });
  context->endGlobalContext();
  js::WebKitContext::destroyInstance();
  EXPECT_TRUE(ranInFirst);

  context = js::WebKitContext::getInstance();
  EXPECT_EQ(context->getRealm().getFinalizationQueue().size(), 0u);
  context->initGlobalContext();
  ctx = context->getGlobalContext();
  installAssert();
  EXPECT_LT(JSValueToNumber(ctx, eval("performance.now()"), nullptr), 1000);
}

// Two pages alive at once in one process, each with its own global
// context: each keeps its own clock, finalization queue and binding state,
// and ending one leaves the other running.
TEST_F(PageRealmTest, TwoPagesAliveAtOnceKeepTheirOwnClocksQueuesAndState) {
  js::WebKitContext* first = context;
  int64_t firstNow = 0;
  int64_t secondNow = 0;
  first->setClock([&firstNow] { return firstNow; });
  std::unique_ptr<js::WebKitContext> second = js::WebKitContext::create();
  second->setClock([&secondNow] { return secondNow; });
  second->initGlobalContext();
  EXPECT_EQ(js::WebKitContext::getInstance(), second.get());
  auto run = [](js::WebKitContext* page, const std::string& script) {
    SPError error;
    const std::string result = page->evaluateJavaScriptAndGetResult(script, "", "", &error);
    EXPECT_FALSE(error) << script;
    return result;
  };
  run(first, "var name = 'first'; var shared = new Audio().buffered;");
  run(second.get(), "var name = 'second'; var shared = new Audio().buffered;");
  EXPECT_EQ(run(first, "name + ' ' + (new Audio().buffered === shared)"), "first true");
  EXPECT_EQ(run(second.get(), "name + ' ' + (new Audio().buffered === shared) + ' ' + (shared instanceof Object)"),
            "second true true");

  for (int frame = 0; frame < 3; ++frame) {
    firstNow += FRAME_NANOSECONDS;
    first->makeCurrent();
    first->getVirtualTimeline()->tick();
  }
  secondNow += FRAME_NANOSECONDS;
  second->makeCurrent();
  second->getVirtualTimeline()->tick();
  EXPECT_EQ(run(first, "performance.now()"), "50.000001");
  EXPECT_EQ(run(second.get(), "performance.now()"), "16.666667");

  // Work the first page's finalizers queued waits for that page.
  bool ran = false;
  first->makeCurrent();
  js::FinalizationQueue::post([&ran] { ran = true; });
  second->frameEnded();
  EXPECT_FALSE(ran);
  first->frameEnded();
  EXPECT_TRUE(ran);

  // The class objects outlive the second page's global context: the first
  // page still makes and uses objects of every kind.
  second->endGlobalContext();
  second.reset();
  EXPECT_EQ(js::WebKitContext::getInstance(), first);
  EXPECT_EQ(run(first, "var d = document.createElement('div'); document.body.appendChild(d);"
                       "name + ' ' + (new Audio().buffered === shared) + ' ' + d.parentNode.tagName"),
            "first true BODY");
  first->setClock(util::Timer::Clock());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
