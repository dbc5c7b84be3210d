#include "linux/framework/LinuxApplication.h"

#include <glib-unix.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "linux/audio/LinuxAudioSystem.h"
#include "linux/framework/LinuxSystemInfo.h"
#include "linux/input/LinuxAccelerometer.h"
#include "linux/input/LinuxGyroscope.h"
#include "linux/input/LinuxInput.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/location/LinuxCompassManager.h"
#include "linux/location/LinuxLocationManager.h"
#include "linux/util/LinuxFontManager.h"
#include "linux/util/LinuxGLContext.h"
#include "linux/util/LinuxScheduler.h"
#include "linux/util/LinuxVibrator.h"
#include "tarvo/Log.h"
#include "tarvo/net/XMLHttpRequest.h"
#include "tarvo/util/PreferencesToCipheredFile.h"
#include "tarvo/util/Timer.h"

// This build draws with OpenGL ES.
bool useOpenGL() { return true; }

namespace tarvo {
namespace framework {

LinuxApplication::LinuxApplication(const Settings& settings) : settings(settings) {}

LinuxApplication::LinuxApplication() : LinuxApplication(Settings()) {}

LinuxApplication::~LinuxApplication() {
  unwatchTerminationSignals();
  if (dialogResponder) {
    util::MessageBox::setMaker(util::MessageBox::Maker());
    util::ProgressDialog::setMaker(util::ProgressDialog::Maker());
  }
}

void LinuxApplication::createAbstractLayer() {
  std::shared_ptr<io::LinuxFileSystem> files = std::make_shared<io::LinuxFileSystem>(settings.applicationId);
  // Without a page there is no bundle: the current folder is not one, and
  // what it holds (a framework or resource configuration) must not be taken
  // for the page's.
  if (!settings.bundlePath.empty()) files->setStoragePath(io::FileSystem::APP_STORAGE, settings.bundlePath);
  fileSystem = files;
  timer = util::Timer::New();
  scheduler = std::make_shared<util::LinuxScheduler>();
  if (Application::useOpenGL()) {
    // A screen of the application's size, offscreen or shown by the surface
    // the settings give.
    const int32_t width = std::max<int32_t>(1, static_cast<int32_t>(getWidth()));
    const int32_t height = std::max<int32_t>(1, static_cast<int32_t>(getHeight()));
    glContext = settings.glSurface
                    ? std::make_shared<util::LinuxGLContext>(settings.glSurface(), width, height)
                    : util::LinuxGLContext::newHeadless(width, height);
  }
  // The audio system of an earlier start closes its device before the new
  // one opens another. Headless is the only mode so far.
  audio.reset();
  audio::AudioSystemOpenAL::Services audioServices;
  audioServices.scheduler = scheduler;
  audioServices.fileSystem = fileSystem;
  audioServices.application = getSPThis<Application>();
  audioServices.makeRequest = &net::XMLHttpRequest::New;
  std::shared_ptr<audio::LinuxAudioSystem> audioSystem =
      std::make_shared<audio::LinuxAudioSystem>(true, audioPolicy, audioServices);
  audio = audioSystem;
  audioSystem->startAudioSystem();
  input = std::make_shared<input::LinuxInput>();
  systemInfo = std::make_shared<LinuxSystemInfo>(settings.applicationId, settings.applicationVersion);
  preferences = std::make_shared<util::PreferencesToCipheredFile>();
  fontManager = std::make_shared<util::LinuxFontManager>();
  locationManager = std::make_shared<location::LinuxLocationManager>(scheduler);
  compassManager = std::make_shared<location::LinuxCompassManager>(scheduler);
  vibrator = std::make_shared<util::LinuxVibrator>(scheduler);
  accelerometer = std::make_shared<input::LinuxAccelerometer>();
  gyroscope = std::make_shared<input::LinuxGyroscope>();
  dialogResponder = std::make_shared<util::HeadlessDialogResponder>(scheduler);
  const std::weak_ptr<util::HeadlessDialogResponder> responder = dialogResponder;
  util::MessageBox::setMaker([responder](const std::string& title, const std::string& message,
                                         const std::string& cancelButton,
                                         const std::vector<std::string>& otherButtons) {
    util::SPHeadlessDialogResponder owner = responder.lock();
    return owner ? owner->makeMessageBox(title, message, cancelButton, otherButtons) : util::SPMessageBox();
  });
  util::ProgressDialog::setMaker([responder]() {
    util::SPHeadlessDialogResponder owner = responder.lock();
    return owner ? owner->makeProgressDialog() : util::SPProgressDialog();
  });
}

void LinuxApplication::threadPoolCreated() {
  if (const auto openAL = std::dynamic_pointer_cast<audio::AudioSystemOpenAL>(audio)) {
    openAL->setThreadPool(getThreadPool());
  }
}

void LinuxApplication::updateOrientation() {}

void LinuxApplication::setAutoLockEnabled(bool enabled) {
  VREK_LOG_DEBUG("Automatic screen lock %s (no screen lock headless)", enabled ? "enabled" : "disabled");
}

void LinuxApplication::didFinishLaunching(const SPObject& data) { notifyApplicationLaunched(data); }

void LinuxApplication::terminate() {
  if (!isInitialized()) return;
  notifyApplicationFinished(SPObject());
  end();
}

void LinuxApplication::watchTerminationSignals(GMainLoop* loop) {
  unwatchTerminationSignals();
  terminationLoop = loop;
  signalSources[0] = g_unix_signal_add(SIGINT, &LinuxApplication::onTerminationSignal, this);
  signalSources[1] = g_unix_signal_add(SIGTERM, &LinuxApplication::onTerminationSignal, this);
}

void LinuxApplication::unwatchTerminationSignals() {
  for (guint& source : signalSources) {
    if (source != 0) g_source_remove(source);
    source = 0;
  }
  terminationLoop = nullptr;
}

gboolean LinuxApplication::onTerminationSignal(gpointer self) {
  LinuxApplication* application = static_cast<LinuxApplication*>(self);
  VREK_LOG_INFO("Termination requested by a signal; ending the application");
  GMainLoop* loop = application->terminationLoop;
  // Both watches go: this one is destroyed once its dispatch returns.
  application->unwatchTerminationSignals();
  try {
    application->terminate();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Exception while ending the application: %s", e.what());
  }
  if (loop) g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

}  // namespace framework
}  // namespace tarvo
