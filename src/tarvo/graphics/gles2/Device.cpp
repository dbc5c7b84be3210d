#include "tarvo/graphics/gles2/Device.h"

#include <algorithm>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/util/GLContext.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// The live device of each GL context, by the context's address (null for
// the context current on the thread when no service names it). A device
// takes itself out when it goes.
struct DeviceEntry {
  const util::GLContext* glContext;
  Device* device;
};

// Made on first use and never destroyed: devices held by statics of other
// units may go during static destruction, in any order.
std::vector<DeviceEntry>& devices() {
  static std::vector<DeviceEntry>* entries = new std::vector<DeviceEntry>();
  return *entries;
}

}  // namespace

Device* Device::currentDevice = nullptr;

std::shared_ptr<Device> Device::forGLContext(const util::SPGLContext& glContext) {
  for (const DeviceEntry& entry : devices()) {
    // A device whose GL context ended is never another context's, even one
    // made where the ended one lived.
    if (entry.glContext == glContext.get() && !entry.device->isGLContextGone()) {
      entry.device->makeCurrent();
      return entry.device->shared_from_this();
    }
  }
  std::shared_ptr<Device> created = std::make_shared<Device>(glContext);
  devices().push_back(DeviceEntry{glContext.get(), created.get()});
  created->makeCurrent();
  return created;
}

Device* Device::getCurrent() { return currentDevice; }

Device& Device::current() {
  if (currentDevice == nullptr) VREK_THROW(IllegalStateException, "No graphics device is current");
  return *currentDevice;
}

Device::Device(const util::SPGLContext& glContext)
    : hasGLContext(static_cast<bool>(glContext)), glContext(glContext) {
  // The GL limits and extensions are read once, before the renderer makes
  // its buffers and programs.
  extensions.init();
  GraphicsContext::addDirtyListener(this);
  renderer.reset(new BatchRenderer(*this));
  if (glContext) renderer->setDriverSettings(glContext->getDriverSettings());
}

Device::~Device() {
  std::vector<DeviceEntry>& entries = devices();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [this](const DeviceEntry& entry) { return entry.device == this; }),
                entries.end());
  if (currentDevice == this) currentDevice = nullptr;
  if (isGLContextGone()) {
    renderer->abandonGLObjects();
    textCache.abandon();
    gradientCache.abandon();
  }
}

PointCoordShift Device::getPointCoordShift(int32_t samples) {
  auto known = pointCoordShifts.find(samples);
  if (known != pointCoordShifts.end()) return known->second;
  const PointCoordShift shift = measurePointCoordShift(samples);
  pointCoordShifts[samples] = shift;
  return shift;
}

void Device::onContextReset() {
  textCache.abandon();
  gradientCache.abandon();
}

void Device::markExternalGLStateTouched() {
  for (const DeviceEntry& entry : devices()) entry.device->externalGLStateTouched = true;
}

void Device::forgetExternalRenderer(const GraphicsContext::ExternalRendererDelegate* delegate) {
  for (const DeviceEntry& entry : devices()) {
    if (entry.device->externalRenderer == delegate) entry.device->externalRenderer = nullptr;
  }
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
