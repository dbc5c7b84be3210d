// The system-information service: what the application may ask about the
// platform, the device, the screen, the application itself and the network.
//
// What a port owes: every operation below. The platform layer creates one
// instance and hands it to the application (Application::getSystemInfo); the
// page-facing objects read it. A port answers getOperatingSystem with
// getCurrentPlatform and getOperatingSystemName with getPlatformName, and
// tells its NetworkStateListeners, in registration order, with one
// evaluation of isNetworkReachable, whenever reachability changes.
//
// Threads: main thread only; the listener list has no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/Object.h"

namespace tarvo {
namespace framework {

// Told on the main thread whether the network is reachable, after a change.
// Listeners are owned through shared pointers of their own class; the
// destructor is protected so that none is deleted through this interface.
class NetworkStateListener {
 public:
  virtual void networkStateChanged(bool reachable) = 0;

 protected:
  ~NetworkStateListener() = default;
};

typedef std::shared_ptr<NetworkStateListener> SPNetworkStateListener;

class SystemInfo;
typedef std::shared_ptr<SystemInfo> SPSystemInfo;

class SystemInfo : public Object {
 public:
  // Platform identifiers; platformToString gives their names.
  enum Platform : int32_t {
    PLATFORM_IOS = 0,
    PLATFORM_ANDROID = 1,
    PLATFORM_OSX = 2,
    PLATFORM_LINUX = 3,
  };

  ~SystemInfo() override;

  // The platform identifier of the running system.
  virtual int32_t getOperatingSystem() = 0;
  // The interface orientation bit (see Orientation in ApplicationListener.h).
  virtual int32_t getInterfaceOrientation() = 0;
  // The user's preferred language as a language tag ("en-US").
  virtual std::string getLanguage() = 0;
  virtual std::string getOperatingSystemName() = 0;
  virtual std::string getOperatingSystemVersion() = 0;
  virtual std::string getDeviceModelName() = 0;
  // The application's build version.
  virtual std::string getApplicationVersion() = 0;
  // The screen in pixels.
  virtual int32_t getScreenWidth() = 0;
  virtual int32_t getScreenHeight() = 0;
  // Pixels per point.
  virtual float getScreenDensity() = 0;
  // The device identifier shared between applications.
  virtual std::string getDeviceId() = 0;
  virtual std::string getApplicationId() = 0;
  virtual std::string getBrand() = 0;
  virtual std::string getModel() = 0;
  // The telephony identifier; empty where the platform gives none.
  virtual std::string getIMEI() = 0;
  // The platform's identifier of the device.
  virtual std::string getPlatformId() = 0;
  // A second device identifier, tied to the hardware; never the raw
  // hardware data itself.
  virtual std::string getHardwareAddressId() = 0;
  virtual std::string getSharedDeviceId() = 0;
  virtual std::string getManufacturer() = 0;
  virtual bool isGyroscopeAvailable() = 0;
  // Whether the network is reachable now.
  virtual bool isNetworkReachable() = 0;
  virtual void addNetworkStateListener(const SPNetworkStateListener& listener) = 0;
  virtual void removeNetworkStateListener(const SPNetworkStateListener& listener) = 0;

  // The name of a platform identifier: "ios", "android", "osx", "linux";
  // the empty string for any other value.
  static std::string platformToString(int32_t platform);
  // The identifier of the platform this build is made for.
  static int32_t getCurrentPlatform();

  // platformToString of this object's getOperatingSystem.
  std::string getPlatformName();
};

}  // namespace framework
}  // namespace tarvo
