// The process's single application object.
//
// It owns the platform services (created by the platform subclass in
// createAbstractLayer), the application thread pool, the application context
// with every configured service, and the list of application listeners. Its
// init is the whole framework start-up; afterwards the platform drives it:
// lifecycle changes, the per-frame tick (after the platform updated the
// timer), orientation, size, memory and touch-focus events. Everything runs
// on the main thread; the object has no lock.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "tarvo/Data.h"
#include "tarvo/ListenerList.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/framework/Service.h"

// Defined by the host: whether the application draws with OpenGL ES. The
// host hands it to Application::setHostUseOpenGL from a static initialiser;
// the framework's library calls it only through that pointer, so it does not
// link against the host.
bool useOpenGL();

namespace tarvo {

namespace io {
class FileSystem;
typedef std::shared_ptr<FileSystem> SPFileSystem;
}  // namespace io

namespace util {
class Scheduler;
class Timer;
class GLContext;
class ResourceManager;
class Preferences;
class FontManager;
class Vibrator;
class Time;
typedef std::shared_ptr<Scheduler> SPScheduler;
typedef std::shared_ptr<Timer> SPTimer;
typedef std::shared_ptr<GLContext> SPGLContext;
typedef std::shared_ptr<ResourceManager> SPResourceManager;
typedef std::shared_ptr<Preferences> SPPreferences;
typedef std::shared_ptr<FontManager> SPFontManager;
typedef std::shared_ptr<Vibrator> SPVibrator;
}  // namespace util

namespace audio {
class AudioSystem;
typedef std::shared_ptr<AudioSystem> SPAudioSystem;
}  // namespace audio

namespace input {
class Input;
class Accelerometer;
class Gyroscope;
typedef std::shared_ptr<Input> SPInput;
typedef std::shared_ptr<Accelerometer> SPAccelerometer;
typedef std::shared_ptr<Gyroscope> SPGyroscope;
}  // namespace input

namespace location {
class LocationManager;
class CompassManager;
typedef std::shared_ptr<LocationManager> SPLocationManager;
typedef std::shared_ptr<CompassManager> SPCompassManager;
}  // namespace location

namespace threading {
class ThreadPool;
typedef std::shared_ptr<ThreadPool> SPThreadPool;
}  // namespace threading

namespace framework {

class SystemInfo;
typedef std::shared_ptr<SystemInfo> SPSystemInfo;

class Application : public Object {
 public:
  // IllegalStateException when an application is already registered.
  Application();
  ~Application() override;

  // The platform hook: creates every platform service but the resource
  // manager.
  virtual void createAbstractLayer() = 0;
  // Called by init once it has made the thread pool, before the configured
  // services start: hands the pool to platform services made earlier by
  // createAbstractLayer. Nothing here.
  virtual void threadPoolCreated() {}
  // The whole framework start-up (see Application.cpp).
  virtual void init(uint32_t width, uint32_t height);
  virtual void end();
  virtual void setUpdateInterval(float seconds);
  virtual uint32_t getWidth();
  virtual uint32_t getScaledWidth();
  virtual uint32_t getHeight();
  virtual uint32_t getScaledHeight();
  virtual util::Time getCurrentTime();
  virtual util::Time getElapsedTime();
  virtual util::Time getTotalTime();
  virtual void forceToFinish();
  virtual void updateOrientation() = 0;
  virtual void setAutoLockEnabled(bool enabled) = 0;

  static SPApplication getInstance();
  static void setInstance(const SPApplication& application);
  // The answer of the host's useOpenGL; IllegalStateException when no host
  // has handed it over.
  static bool useOpenGL();
  static void setHostUseOpenGL(bool (*answer)());
  // Ciphered configuration bytes kept by the host, used when no
  // configuration resource exists. Process-wide: the host sets it before an
  // application starts. Main thread only.
  static SPData frameworkConfigurationData;

  const SPApplicationContext& getApplicationContext() const { return applicationContext; }
  const io::SPFileSystem& getFileSystem() const { return fileSystem; }
  const threading::SPThreadPool& getThreadPool() const { return threadPool; }
  const util::SPScheduler& getScheduler() const { return scheduler; }
  const util::SPTimer& getTimer() const { return timer; }
  // The application's GL context. One still being made elsewhere
  // (pendingGLContext) is waited for here the first time it is asked for,
  // on the main thread; what its making threw reaches that caller, and the
  // context stays null.
  const util::SPGLContext& getGLContext() const;
  const audio::SPAudioSystem& getAudioSystem() const { return audio; }
  const util::SPResourceManager& getResourceManager() const { return resourceManager; }
  const input::SPInput& getInput() const { return input; }
  const SPSystemInfo& getSystemInfo() const { return systemInfo; }
  const util::SPPreferences& getPreferences() const { return preferences; }
  const util::SPFontManager& getFontManager() const { return fontManager; }
  const location::SPLocationManager& getLocationManager() const { return locationManager; }
  const location::SPCompassManager& getCompassManager() const { return compassManager; }
  const util::SPVibrator& getVibrator() const { return vibrator; }
  const input::SPAccelerometer& getAccelerometer() const { return accelerometer; }
  const input::SPGyroscope& getGyroscope() const { return gyroscope; }
  float getUpdateInterval() const { return updateInterval; }
  bool isInitialized() const { return initialized; }

  // Listeners are kept in registration order without duplicates.
  void addApplicationListener(const SPApplicationListener& listener);
  void removeApplicationListener(const SPApplicationListener& listener);
  const std::vector<SPApplicationListener>& getApplicationListeners() const { return applicationListeners.items(); }

  // Each tells every listener (over a copy of the list, in order); a
  // listener's exception ends the broadcast and reaches the caller.
  void notifyApplicationLaunched(const SPObject& data);
  void notifyApplicationFinished(const SPObject& data);
  void notifyApplicationSuspending(const SPObject& data);
  void notifyApplicationSuspended(const SPObject& data);
  void notifyApplicationResuming(const SPObject& data);
  void notifyApplicationActivated(const SPObject& data);
  void notifyApplicationTick(const SPObject& data);
  void notifyApplicationEvent(int32_t type, const SPObject& data);

  // Lifecycle entry points of the platform: the thread pool is paused
  // before the application suspends and resumed before it resumes.
  void onSuspending(const SPObject& data);
  void onSuspended(const SPObject& data);
  void onResuming(const SPObject& data);
  void onActivated(const SPObject& data);

  void setApplicationDecisionMaker(const SPApplicationDecisionMaker& decisionMaker);
  const SPApplicationDecisionMaker& getApplicationDecisionMaker() const { return applicationDecisionMaker; }
  // The main decision maker's answer or, when it does not decide, the first
  // decided answer of the other decision-making services in registry order;
  // else the last answer given (null or undecided).
  SPApplicationDecisionMakerResponse makeADecision(const SPApplicationDecisionMakerData& data);

 protected:
  uint32_t width = 0;
  uint32_t height = 0;
  io::SPFileSystem fileSystem;
  util::SPScheduler scheduler;
  util::SPTimer timer;
  mutable util::SPGLContext glContext;
  // Set by a platform whose GL context is made on another thread while the
  // application starts, in place of glContext: the call that waits for the
  // context and answers it, current on the calling thread. getGLContext
  // calls it once, when first asked; init waits for it before it returns,
  // whether or not a service asked, and a start that fails lets it go.
  mutable std::function<util::SPGLContext()> pendingGLContext;
  audio::SPAudioSystem audio;
  util::SPResourceManager resourceManager;
  input::SPInput input;
  SPSystemInfo systemInfo;
  util::SPPreferences preferences;
  util::SPFontManager fontManager;
  location::SPLocationManager locationManager;
  location::SPCompassManager compassManager;
  util::SPVibrator vibrator;
  input::SPAccelerometer accelerometer;
  input::SPGyroscope gyroscope;

 private:
  template <class Operation>
  void broadcast(int32_t type, const SPObject& data, Operation operation);

  // Waits for a GL context still being made elsewhere; when its making
  // failed, ends the started application context and throws the failure.
  void awaitPendingGLContext();

  SPApplicationContext applicationContext;
  // What the making of the pending GL context threw, for init to report.
  mutable std::exception_ptr glContextFailure;
  SPApplicationDecisionMaker applicationDecisionMaker;
  ListenerList<ApplicationListener> applicationListeners;
  float updateInterval = 1.0f / 60.0f;
  bool initialized = false;
  threading::SPThreadPool threadPool;

  // Process-wide registry of the current application (getInstance), set on
  // the main thread by the host that runs it.
  static SPApplication instance;
};

}  // namespace framework
}  // namespace tarvo
