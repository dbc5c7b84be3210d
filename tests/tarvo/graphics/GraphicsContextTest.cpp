#include "tarvo/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {
namespace graphics {
namespace {

typedef GraphicsContext GC;
typedef std::vector<std::string> Events;

// Appends "<name> <event>" to a shared log; an optional action runs inside
// each call, after the entry is written.
class RecordingListener : public GC::DirtyListener {
 public:
  RecordingListener(const std::string& name, Events& events) : name(name), events(events) {}

  void restoreGLState() override { record("restore"); }
  void onTextureDirty() override { record("texture"); }
  void onGLStateDirty() override { record("state"); }
  void onContextReset() override { record("reset"); }

  std::function<void()> action;

 private:
  void record(const std::string& event) {
    events.push_back(name + " " + event);
    if (action) action();
  }

  std::string name;
  Events& events;
};

class RecordingDelegate : public GC::ExternalRendererDelegate {
 public:
  void restoreRendererState() override {}
};

TEST(GraphicsContextTest, NotificationsReachEveryListenerOnceInRegistrationOrder) {
  struct Row {
    const char* label;
    void (*notify)();
    const char* event;
  };
  const Row rows[] = {
      {"texture dirty", &GC::notifyTextureDirty, "texture"},
      {"GL state dirty", &GC::notifyGLStateDirty, "state"},
      {"context reset", &GC::notifyContextReset, "reset"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Events events;
    RecordingListener a("a", events), b("b", events), c("c", events);
    GC::addDirtyListener(&a);
    GC::addDirtyListener(&b);
    GC::addDirtyListener(&a);
    GC::addDirtyListener(&c);
    GC::addDirtyListener(nullptr);
    row.notify();
    const std::string event = row.event;
    EXPECT_EQ(events, Events({"a " + event, "b " + event, "c " + event}));
    events.clear();
    GC::removeDirtyListener(&b);
    GC::removeDirtyListener(&b);
    row.notify();
    EXPECT_EQ(events, Events({"a " + event, "c " + event}));
  }
}

// Without a graphics device (no GL context here) the GL state counts as
// touched and no delegate is kept; the notification still reaches the
// listeners. The same with devices: DeviceGLTest.
TEST(GraphicsContextTest, WithoutADeviceTheStateCountsAsTouchedAndNoDelegateIsKept) {
  Events events;
  RecordingListener listener("a", events);
  GC::addDirtyListener(&listener);
  GC::notifyGLStateDirty();
  EXPECT_EQ(events, Events({"a state"}));
  EXPECT_TRUE(GC::isExternalGLStateTouched());
  RecordingDelegate delegate;
  GC::setExternalRendererDelegate(&delegate);
  EXPECT_EQ(GC::getExternalRendererDelegate(), nullptr);
  GC::removeDirtyListener(&listener);
}

TEST(GraphicsContextTest, ListenersChangingTheRegistryDuringANotification) {
  Events events;
  RecordingListener first("first", events);
  auto doomed = std::make_unique<RecordingListener>("doomed", events);
  auto removed = std::make_unique<RecordingListener>("removed", events);
  RecordingListener late("late", events);
  RecordingListener self("self", events);
  GC::addDirtyListener(&first);
  GC::addDirtyListener(&self);
  GC::addDirtyListener(doomed.get());
  GC::addDirtyListener(removed.get());
  first.action = [&] {
    doomed.reset();  // destroyed while the notification still lists it
    GC::removeDirtyListener(removed.get());
    GC::addDirtyListener(&late);
  };
  self.action = [&] { GC::removeDirtyListener(&self); };
  GC::notifyTextureDirty();
  EXPECT_EQ(events, Events({"first texture", "self texture"}));

  events.clear();
  first.action = nullptr;
  GC::notifyTextureDirty();
  EXPECT_EQ(events, Events({"first texture", "late texture"}));
  GC::removeDirtyListener(&first);
  GC::removeDirtyListener(&late);
}

TEST(GraphicsContextTest, ADestroyedListenerLeavesTheRegistry) {
  Events events;
  RecordingListener kept("kept", events);
  GC::addDirtyListener(&kept);
  {
    RecordingListener gone("gone", events);
    GC::addDirtyListener(&gone);
  }
  GC::notifyContextReset();
  EXPECT_EQ(events, Events({"kept reset"}));
}

// Restores the process defaults that a test changes.
class DefaultsGuard {
 public:
  DefaultsGuard()
      : antialias(GC::getDefaultAntialias()),
        multiSampling(GC::getDefaultMultiSampling()),
        superSampling(GC::getDefaultSuperSampling()),
        renderQuality(GC::getDefaultRenderQuality()),
        threshold(GC::getDefaultTextureReducerThreshold()) {}
  ~DefaultsGuard() {
    GC::setDefaultAntialias(antialias);
    GC::setDefaultMultiSampling(multiSampling);
    // The setter turns 0 into 1, so the start value is put back directly
    // only when it is a valid factor.
    if (superSampling > 0) GC::setDefaultSuperSampling(superSampling);
    GC::setDefaultRenderQuality(renderQuality);
    GC::setDefaultTextureReducerThreshold(threshold);
  }

 private:
  bool antialias;
  int32_t multiSampling;
  float superSampling;
  float renderQuality;
  int32_t threshold;
};

// The super-sampling default cannot be put back to its start value 0
// through its setter, so this is the only test that changes it, after it has
// checked the start values.
TEST(GraphicsContextTest, ProcessDefaults) {
  EXPECT_TRUE(GC::getDefaultAntialias());
  EXPECT_EQ(GC::getDefaultMultiSampling(), 0);
  EXPECT_EQ(GC::getDefaultSuperSampling(), 0.0f);
  EXPECT_EQ(GC::getDefaultRenderQuality(), 20.0f);
  EXPECT_EQ(GC::getDefaultTextureReducerThreshold(), -1);

  DefaultsGuard guard;
  struct IntRow {
    int32_t value;
    int32_t stored;
  };
  // Clamped to the sample counts a device offers (no device here: at most
  // 32), then made even.
  for (const IntRow& row : {IntRow{5, 4}, IntRow{4, 4}, IntRow{-3, 0}, IntRow{1, 0}, IntRow{1000000000, 32},
                            IntRow{33, 32}}) {
    SCOPED_TRACE(row.value);
    GC::setDefaultMultiSampling(row.value);
    EXPECT_EQ(GC::getDefaultMultiSampling(), row.stored);
  }
  struct FloatRow {
    float value;
    float stored;
  };
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  for (const FloatRow& row : {FloatRow{0, 1}, FloatRow{-2, 1}, FloatRow{NaN, 1}, FloatRow{1.5f, 1.5f},
                              FloatRow{1e9f, 10}, FloatRow{infinity, 10}, FloatRow{0.5f, 0.5f}, FloatRow{0.1f, 0.5f}}) {
    SCOPED_TRACE(row.value);
    GC::setDefaultSuperSampling(row.value);
    EXPECT_EQ(GC::getDefaultSuperSampling(), row.stored);
  }
  GC::setDefaultAntialias(false);
  EXPECT_FALSE(GC::getDefaultAntialias());
  // The path tolerance stays where curves keep a bounded number of points.
  for (const FloatRow& row : {FloatRow{7, 7}, FloatRow{-3, 0.5f}, FloatRow{0, 0.5f}, FloatRow{1e9f, 1000},
                              FloatRow{-infinity, 0.5f}, FloatRow{NaN, 0.5f}}) {
    SCOPED_TRACE(row.value);
    GC::setDefaultRenderQuality(row.value);
    EXPECT_EQ(GC::getDefaultRenderQuality(), row.stored);
  }
  GC::setDefaultTextureReducerThreshold(0);
  EXPECT_EQ(GC::getDefaultTextureReducerThreshold(), 0);
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo
