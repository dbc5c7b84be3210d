/*
 * Keeps the process-wide side of the drawing interface: the registry of dirty listeners, the
 * limits on the render defaults, and the table from a back end's class name to its factory.
 * Notifications go through one broadcast helper, and questions about a single GL context go to the
 * current gles2::Device, with a fixed answer when there is none. createGraphicsContext turns the
 * GL context's OpenGL ES version into a class name, looks for a factory under it, and otherwise
 * creates the instance by class name.
 */
#include "tarvo/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "tarvo/Class.h"
#include "tarvo/Exception.h"
#include "tarvo/ListenerList.h"
#include "tarvo/graphics/RenderDefaults.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/util/GLContext.h"
#include "tarvo/util/HostServices.h"

namespace tarvo {
namespace graphics {

namespace {

typedef ListenerList<GraphicsContext::DirtyListener, GraphicsContext::DirtyListener*> DirtyListeners;

// Created on first use and never destroyed: listeners that are statics of
// other units may unregister during static destruction, in any order.
DirtyListeners& dirtyListeners() {
  static DirtyListeners* listeners = new DirtyListeners();
  return *listeners;
}

// Calls method on every listener registered now, skipping any that is
// removed (or destroyed) by an earlier call of the same broadcast.
void broadcast(void (GraphicsContext::DirtyListener::*method)()) {
  dirtyListeners().forEachStillListed([method](GraphicsContext::DirtyListener* listener) { (listener->*method)(); });
}

// Made on first use: registrations run from static initialisers.
std::map<std::string, GraphicsContext::BackEndFactory>& backEndFactories() {
  static std::map<std::string, GraphicsContext::BackEndFactory>* factories =
      new std::map<std::string, GraphicsContext::BackEndFactory>();
  return *factories;
}

}  // namespace

GraphicsContext::~GraphicsContext() {}

GraphicsContext::ImageDataAllocator::~ImageDataAllocator() {}

// The derived part is already gone here and the notification methods are pure virtual, so the
// pointer must leave the registry before a broadcast can reach it.
GraphicsContext::DirtyListener::~DirtyListener() { removeDirtyListener(this); }

// A static call rather than one on the current device, because the delegate may be set on a device
// that is not current now.
GraphicsContext::ExternalRendererDelegate::~ExternalRendererDelegate() { gles2::Device::forgetExternalRenderer(this); }

void GraphicsContext::setExternalRendererDelegate(ExternalRendererDelegate* delegate) {
  gles2::Device* device = gles2::Device::getCurrent();
  // Without a current device the delegate is dropped, not kept for later, so the caller has to set
  // it again once a device exists.
  if (device != nullptr) device->setExternalRenderer(delegate);
}

GraphicsContext::ExternalRendererDelegate* GraphicsContext::getExternalRendererDelegate() {
  const gles2::Device* device = gles2::Device::getCurrent();
  return device != nullptr ? device->getExternalRenderer() : nullptr;
}

bool GraphicsContext::isExternalGLStateTouched() {
  const gles2::Device* device = gles2::Device::getCurrent();
  return device == nullptr || device->isExternalGLStateTouched();
}

void GraphicsContext::addDirtyListener(DirtyListener* listener) { dirtyListeners().add(listener); }

void GraphicsContext::removeDirtyListener(DirtyListener* listener) { dirtyListeners().remove(listener); }

void GraphicsContext::notifyTextureDirty() { broadcast(&DirtyListener::onTextureDirty); }

void GraphicsContext::notifyGLStateDirty() {
  // Marked before the broadcast, so a listener that asks isExternalGLStateTouched from
  // onGLStateDirty already gets true.
  gles2::Device::markExternalGLStateTouched();
  broadcast(&DirtyListener::onGLStateDirty);
}

void GraphicsContext::notifyContextReset() { broadcast(&DirtyListener::onContextReset); }

void GraphicsContext::setDefaultAntialias(bool antialias) { RenderDefaults::current().antialias = antialias; }

bool GraphicsContext::getDefaultAntialias() { return RenderDefaults::current().antialias; }

namespace {

// The largest sample count: the device's, else what any OpenGL ES device
// offers at most.
int32_t mostSamples() {
  const gles2::Device* device = gles2::Device::getCurrent();
  const int32_t most = device != nullptr ? device->getExtensions().getMaxSamples() : 0;
  // A device that reports 0 is treated like no device, giving 32; one that reports 4 gives 4, and
  // one that reports 64 gives 32.
  return most > 0 ? std::min(most, GraphicsContext::MAX_DEFAULT_MULTISAMPLING) : GraphicsContext::MAX_DEFAULT_MULTISAMPLING;
}

}  // namespace

void GraphicsContext::setDefaultMultiSampling(int32_t samples) {
  const int32_t clamped = std::max(0, std::min(samples, mostSamples()));
  // Rounding comes after clamping, so an odd device maximum is rounded down as well. With a
  // maximum of 4, a request of 7 gives 4, 3 gives 2, and both 1 and -5 give 0.
  RenderDefaults::current().multiSampling = clamped - (clamped & 1);
}

int32_t GraphicsContext::getDefaultMultiSampling() { return RenderDefaults::current().multiSampling; }

void GraphicsContext::setDefaultSuperSampling(float factor) {
  // NaN needs its own test because it compares false with everything: min and max alone would turn
  // it into 0.5 instead of 1. Otherwise 0.1 becomes 0.5 and 50 becomes 10.
  RenderDefaults::current().superSampling =
      (std::isnan(factor) || factor <= 0) ? 1.0f
                                           : std::max(MIN_DEFAULT_SUPERSAMPLING, std::min(factor, MAX_DEFAULT_SUPERSAMPLING));
}

float GraphicsContext::getDefaultSuperSampling() { return RenderDefaults::current().superSampling; }

void GraphicsContext::setDefaultRenderQuality(float quality) {
  // A tolerance that is not a number keeps the one in force.
  if (std::isnan(quality)) return;
  // Infinities pass the NaN test and are clamped here: positive infinity gives 1000, negative
  // infinity 0.5.
  RenderDefaults::current().renderQuality =
      std::max(MIN_DEFAULT_RENDER_QUALITY, std::min(quality, MAX_DEFAULT_RENDER_QUALITY));
}

float GraphicsContext::getDefaultRenderQuality() { return RenderDefaults::current().renderQuality; }

void GraphicsContext::setDefaultTextureReducerThreshold(int32_t threshold) {
  RenderDefaults::current().textureReducerThreshold = threshold;
}

int32_t GraphicsContext::getDefaultTextureReducerThreshold() { return RenderDefaults::current().textureReducerThreshold; }

// These names serve both as keys of backEndFactories and as arguments of Class::newTypedInstance,
// so a changed name must also change where back ends register.
const char* const GraphicsContext::GLES2_CLASS_NAME = "tarvo::graphics::gles2::GraphicsContextGLES2";
const char* const GraphicsContext::GLES1_CLASS_NAME = "tarvo::graphics::gles1::GraphicsContextGLES1";

void GraphicsContext::registerBackEndFactory(const char* className, BackEndFactory factory) {
  // The key is a copy of the text, so className must not be null but need not outlive the call.
  // Registering a name again replaces its factory.
  backEndFactories()[className] = factory;
}

SPGraphicsContext GraphicsContext::createGraphicsContext() {
  return createGraphicsContext(util::HostServices::getGLContext());
}

SPGraphicsContext GraphicsContext::createGraphicsContext(const util::SPGLContext& glContext) {
  if (!glContext) VREK_THROW(IllegalStateException, "The application has no OpenGL ES context service");
  const char* className = glContext->isGLES2() ? GLES2_CLASS_NAME : GLES1_CLASS_NAME;
  // find, unlike operator[], does not insert a null factory for a name that was never registered.
  const auto factory = backEndFactories().find(className);
  if (factory != backEndFactories().end()) return factory->second(glContext);
  // Only the factory path hands glContext on; an instance made by name is not given it here.
  return Class::newTypedInstance<GraphicsContext>(className);
}

}  // namespace graphics
}  // namespace tarvo
