/*
 * Describes the device and runtime to scripts through `navigator` and passes vibration requests on
 * to the device. Most of the properties are strings copied from the system information when the
 * object is made, while `onLine` is a getter that asks again on every read. The application is
 * looked up at each use and may be absent, in which case strings are empty, `onLine` is false and
 * vibration does nothing.
 */
#include "tarvo/js/core/JSNavigator.h"

#include <cmath>
#include <vector>

#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/core/JSGeolocation.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSIntegerConversion.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Vibrator.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// Bounds both the time and the memory one call can take: at 8 bytes a duration, the vector
// reserves at most 32768 bytes.
const uint32_t MAX_PATTERN_LENGTH = 4096;

// Gives a null pointer when there is no application, so callers test the result before using it.
util::SPVibrator vibrator() {
  const framework::SPApplication application = framework::Application::getInstance();
  return application ? application->getVibrator() : util::SPVibrator();
}

JSValueRef GetOnLine(JSContextRef ctx, JSNavigator&) {
  const framework::SPApplication application = framework::Application::getInstance();
  // The chain stops at the first missing piece, so no application or no system information reads
  // as offline.
  const bool reachable =
      application && application->getSystemInfo() && application->getSystemInfo()->isNetworkReachable();
  return JSValueMakeBoolean(ctx, reachable);
}

// Reads argv[0] without looking at the count, so it relies on its entry below, declared with an
// arity of 1, to let no call through without an argument.
JSValueRef Vibrate(JSContextRef ctx, JSNavigator&, size_t, const JSValueRef argv[], JSValueRef* exception) {
  const JSValueRef pattern = argv[0];
  if (JSValueIsNumber(ctx, pattern)) {
    const util::SPVibrator device = vibrator();
    if (device) device->vibrate(utils::clampToUint64(JSValueToNumber(ctx, pattern, nullptr)));
  } else if (JSUtilities::IsArray(ctx, pattern)) {
    JSObjectRef array = JSValueToObject(ctx, pattern, nullptr);
    // The length of a proxy over an array may be any number: it saturates.
    uint32_t count =
        array == nullptr ? 0 : utils::clampToUint32(JSUtilities::GetPropertyAsDouble(ctx, array, "length", 0));
    // An array's length can be set to billions without any elements: the
    // pattern is cut rather than walked and held whole.
    if (count > MAX_PATTERN_LENGTH) {
      VREK_LOG_WARNING_TAG("JS", "navigator.vibrate: the pattern is cut to its first %u entries", MAX_PATTERN_LENGTH);
      count = MAX_PATTERN_LENGTH;
    }
    std::vector<uint64_t> durations;
    durations.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      JSValueRef element = JSObjectGetPropertyAtIndex(ctx, array, i, nullptr);
      // Each element is converted to a number and loses its fraction before it is clamped: 99.9
      // becomes 99. The null exception pointers mean that an error thrown while reading or
      // converting an element is not passed on to the script.
      durations.push_back(utils::clampToUint64(std::trunc(JSValueToNumber(ctx, element, nullptr))));
    }
    const util::SPVibrator device = vibrator();
    if (device) device->vibrate(durations.data(), count);
  } else {
    utils::raiseBindingException(ctx, exception,
                                 "navigator.vibrate call accepts as arguments either a number or an array of numbers");
  }
  return nullptr;
}

VREK_JS_GETTER(GetOnLineEntry, Navigator, utils::classObjectOf<JSNavigator>, onLine, GetOnLine)
VREK_JS_FUNCTION(VibrateEntry, Navigator, utils::classObjectOf<JSNavigator>, vibrate, Vibrate, 1, SILENT)

const JSStaticValue staticValues[] = {
    {"onLine", GetOnLineEntry, nullptr, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction staticFunctions[] = {
    {"vibrate", VibrateEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// makeObject runs Initialize through the class definition, so the properties are in place before
// scripts can reach the object.
void JSNavigator::exposeConstructor(JSContextRef ctx) {
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "navigator", makeObject(ctx), false);
}

// The values are a snapshot: a language changed later shows up only in a Navigator object made
// after the change.
void JSNavigator::Initialize(JSContextRef ctx, JSObjectRef object) {
  const framework::SPApplication application = framework::Application::getInstance();
  const framework::SPSystemInfo system = application ? application->getSystemInfo() : framework::SPSystemInfo();
  std::string osName, osVersion, model, language;
  // Without system information the four strings stay empty but the separators remain, so userAgent
  // becomes ", , ". With name "iOS", version "17.0" and model "iPad" it is "iOS, 17.0, iPad", and
  // appVersion is "5.0 (iPad;iOS 17.0) ; MirethJS".
  if (system) {
    osName = system->getOperatingSystemName();
    osVersion = system->getOperatingSystemVersion();
    model = system->getDeviceModelName();
    language = system->getLanguage();
  }
  JSUtilities::SetPropertyAsString(ctx, object, "userAgent", osName + ", " + osVersion + ", " + model, false);
  JSUtilities::SetPropertyAsString(ctx, object, "platform", model, false);
  JSUtilities::SetPropertyAsString(ctx, object, "vendor", "Tarvo", false);
  JSUtilities::SetPropertyAsString(ctx, object, "appName", "Tarvo MirethJS", false);
  JSUtilities::SetPropertyAsString(ctx, object, "appVersion",
                                   "5.0 (" + model + ";" + osName + " " + osVersion + ") ; MirethJS", false);
  JSUtilities::SetPropertyAsString(ctx, object, "browser", "MirethJS", false);
  JSUtilities::SetPropertyAsString(ctx, object, "language", language, false);
  JSUtilities::SetPropertyAsString(ctx, object, "userLanguage", language, false);
  JSUtilities::SetPropertyAsBool(ctx, object, "isMirethJS", true, false);
  JSUtilities::SetPropertyAsJSObject(ctx, object, "geolocation", JSGeolocation::JSClass()->makeObject(ctx), false);
}

// Both tables end in a null name, which is where JavaScriptCore stops reading. Without the
// initialize callback a Navigator object would have only `onLine` and `vibrate`.
void JSNavigator::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Navigator";
  definition.staticValues = staticValues;
  definition.staticFunctions = staticFunctions;
  definition.initialize = Initialize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
