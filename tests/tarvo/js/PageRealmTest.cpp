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

}  // namespace
}  // namespace testing
}  // namespace tarvo
