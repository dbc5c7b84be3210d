#include "tarvo/js/core/JSScreen.h"

#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"

namespace tarvo {
namespace js {
namespace core {

namespace {

// pixels / density in 32-bit floating point; 0 without system information.
float cssPixels(bool width) {
  framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getSystemInfo()) return 0;
  const framework::SPSystemInfo& system = application->getSystemInfo();
  const float density = system->getScreenDensity();
  const float pixels = static_cast<float>(width ? system->getScreenWidth() : system->getScreenHeight());
  return density > 0 ? pixels / density : pixels;
}

}  // namespace

JSValueRef JSScreen::GetWidth(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  return JSValueMakeNumber(ctx, cssPixels(true));
}

JSValueRef JSScreen::GetHeight(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  return JSValueMakeNumber(ctx, cssPixels(false));
}

namespace {

const JSStaticValue staticValues[] = {
    {"width", JSScreen::GetWidth, nullptr, kJSPropertyAttributeNone},
    {"availWidth", JSScreen::GetWidth, nullptr, kJSPropertyAttributeNone},
    {"height", JSScreen::GetHeight, nullptr, kJSPropertyAttributeNone},
    {"availHeight", JSScreen::GetHeight, nullptr, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

void JSScreen::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Screen";
  definition.staticValues = staticValues;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
