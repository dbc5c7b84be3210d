// The JavaScript class "Navigator" behind the global `navigator`.
//
// Every Navigator object gets, when it is made, the plain properties that
// describe the runtime and the device from the application's system
// information: userAgent (operating-system name, version and device model,
// joined by ", "), platform (the device model), vendor, appName, appVersion,
// browser, language, userLanguage and isMirethJS (true). `onLine` asks the
// system information each time it is read; `vibrate` drives the
// application's vibrator with a duration or a pattern (a number: vibrate
// that many milliseconds; an array: the pattern of its first 4096 numbers;
// no argument: nothing; anything else throws). Both answer undefined for an
// object of another class.
//
// The `geolocation` member comes with the Geolocation class, which is not
// built yet.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSNavigator : public JSClassSingleton<JSNavigator> {
 public:
  void init() override;
  // Sets a new Navigator object as the global property "navigator".
  void exposeConstructor(JSContextRef ctx) override;

  static void Initialize(JSContextRef ctx, JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
