// Native-handle wrappers: the destructor runs exactly once, whether the
// collector or the end of the context comes first; collection happens on
// its own when the frame loop lets GLib run the engine's timers.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "JSTestFixture.h"
#include "tarvo/js/core/JSObjectTemplate.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

std::map<int32_t, int>& destructions() {
  static std::map<int32_t, int> counts;
  return counts;
}

void countDestruction(const int32_t& value) { ++destructions()[value]; }

constexpr char PROBE_NAME[] = "ProbeHandle";
typedef js::core::JSObjectTemplate<PROBE_NAME, int32_t, countDestruction> Probe;

class JSObjectTemplateTest : public JSContextTest {
 protected:
  void SetUp() override {
    JSContextTest::SetUp();
    destructions().clear();
  }
  void TearDown() override {
    JSContextTest::TearDown();
    if (Probe::existingInstance() != nullptr) {
      Probe::existingInstance()->end();
      Probe::destroy();
    }
  }
};

// Made in a frame of its own so that no pointer to the objects stays on the
// stack of the test.
__attribute__((noinline)) void makeUnreachableProbes(JSContextRef ctx, int32_t first, int32_t last) {
  for (int32_t value = first; value <= last; ++value) Probe::JSClass()->makeObjectWithTypedData(ctx, value);
}

TEST_F(JSObjectTemplateTest, AnObjectThatOutlivesTheContextIsDestroyedOnceAtItsEnd) {
  JSObjectRef object = Probe::JSClass()->makeObjectWithTypedData(ctx, 7);
  js::utils::JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "kept", object, false);
  int32_t value = 0;
  EXPECT_TRUE(Probe::valueOf(ctx, object, value));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(destructions()[7], 0);
  context->endGlobalContext();
  EXPECT_EQ(destructions()[7], 1);
  js::PageHost::destroyInstance();
  EXPECT_EQ(destructions()[7], 1);
}

TEST_F(JSObjectTemplateTest, UnreachableObjectsAreFinalizedByTheFrameLoopAndDestroyedOnce) {
  const int32_t count = 40;
  const size_t listenersBefore = context->getContextDestroyListenerCount();
  makeUnreachableProbes(ctx, 1, count);
  EXPECT_EQ(context->getContextDestroyListenerCount(), listenersBefore + count);
  // A game's frame allocates script objects and wraps a few native handles;
  // nothing asks the collector to run.
  int32_t made = count;
  int frames = 0;
  while (destructions().empty() && frames < 300) {
    eval("var garbage = []; for (var i = 0; i < 200; ++i) garbage.push({ i: i, s: 'x' + i });");
    makeUnreachableProbes(ctx, made + 1, made + 4);
    made += 4;
    frame();
    ++frames;
  }
  ASSERT_FALSE(destructions().empty()) << "nothing was finalized within " << frames << " frames";
  const size_t finalized = destructions().size();
  EXPECT_EQ(context->getContextDestroyListenerCount(), listenersBefore + made - finalized);
  context->endGlobalContext();
  js::PageHost::destroyInstance();
  for (int32_t value = 1; value <= made; ++value) {
    EXPECT_EQ(destructions()[value], 1) << "value " << value;
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
