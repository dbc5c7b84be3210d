/*
 * Answers the page's questions about the screen size. The getters keep no state: each one asks the
 * application's system information and scales the result to CSS pixels. The avail names use the
 * same entry functions as the full sizes, so nothing is subtracted for system bars.
 */
#include "tarvo/js/core/JSScreen.h"

#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/utils/JSBinding.h"

namespace tarvo {
namespace js {
namespace core {

namespace {

// pixels / density in 32-bit floating point; 0 without system information.
float cssPixels(bool width) {
  // Held in a local so that the application outlives the reference to its system information
  // below.
  framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getSystemInfo()) return 0;
  const framework::SPSystemInfo& system = application->getSystemInfo();
  const float density = system->getScreenDensity();
  const float pixels = static_cast<float>(width ? system->getScreenWidth() : system->getScreenHeight());
  // The quotient is not rounded: 1080 pixels at density 2.625 give about 411.43. A density of 0 or
  // less leaves the pixels unscaled instead of dividing by it.
  return density > 0 ? pixels / density : pixels;
}

JSValueRef GetWidth(JSContextRef ctx, JSScreen&) { return JSValueMakeNumber(ctx, cssPixels(true)); }

JSValueRef GetHeight(JSContextRef ctx, JSScreen&) { return JSValueMakeNumber(ctx, cssPixels(false)); }

VREK_JS_GETTER(GetWidthEntry, Screen, utils::classObjectOf<JSScreen>, width, GetWidth)
VREK_JS_GETTER(GetHeightEntry, Screen, utils::classObjectOf<JSScreen>, height, GetHeight)

const JSStaticValue staticValues[] = {
    {"width", GetWidthEntry, nullptr, kJSPropertyAttributeNone},
    {"availWidth", GetWidthEntry, nullptr, kJSPropertyAttributeNone},
    {"height", GetHeightEntry, nullptr, kJSPropertyAttributeNone},
    {"availHeight", GetHeightEntry, nullptr, kJSPropertyAttributeNone},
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
