/*
 * Builds the platform services and then handles what reaches the application from outside:
 * termination signals, finish requests, memory warnings, resizes and simulated rotations. In
 * createAbstractLayer later services take earlier ones, such as the scheduler and the file system,
 * so the order matters. Resizing and rotating share one path: store the size, let allocateScreen
 * resize the GL context, then send the size event. Signals and finish requests meet in
 * finishFromLoop, which terminates before it quits the loop.
 */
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
#include "linux/framework/PlatformAccess.h"
#include "tarvo/Exception.h"
#include "tarvo/Geometry.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/ValueHolder.h"
#include "tarvo/net/XMLHttpRequest.h"
#include "tarvo/util/PreferencesToCipheredFile.h"
#include "tarvo/util/Timer.h"

// This build draws with OpenGL ES.
bool useOpenGL() { return true; }

namespace {

// The comma expression makes the registration part of a constant's initialisation, so it needs no
// call from start-up code; true only gives the constant its value.
[[maybe_unused]] const bool useOpenGLHandedOver = (tarvo::framework::Application::setHostUseOpenGL(&::useOpenGL), true);

}  // namespace

namespace tarvo {
namespace framework {

LinuxApplication::LinuxApplication(const Settings& settings) : settings(settings) {}

LinuxApplication::LinuxApplication() : LinuxApplication(Settings()) {}

LinuxApplication::~LinuxApplication() {
  // The signal, finish and resize sources all carry a raw this, so each must be gone before the
  // object is.
  unwatchTerminationSignals();
  if (finishSource != 0) g_source_remove(finishSource);
  if (resizeRetrySource != 0) g_source_remove(resizeRetrySource);
  // Only createAbstractLayer sets dialogResponder, just before it installs the makers, so an
  // application that never got that far leaves the makers alone.
  if (dialogResponder) {
    util::MessageBox::setMaker(util::MessageBox::Maker());
    util::ProgressDialog::setMaker(util::ProgressDialog::Maker());
    util::TextDialog::setMaker(util::TextDialog::Maker());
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
  // The font list loads on a thread of its own, started before the GL
  // context's: while the driver loads there, starting a thread waits for
  // the dynamic loader.
  std::shared_ptr<util::LinuxFontManager> fonts = std::make_shared<util::LinuxFontManager>();
  fonts->loadConfigurationInBackground();
  fontManager = fonts;
  if (Application::useOpenGL()) {
    // A screen of the application's size, offscreen or shown by the surface
    // the settings give.
    const int32_t width = std::max<int32_t>(1, static_cast<int32_t>(getWidth()));
    // The fraction is cut off before the lower bound applies, so a height of 0 or 0.5 still gives
    // a screen one pixel high.
    const int32_t height = std::max<int32_t>(1, static_cast<int32_t>(getHeight()));
    util::LinuxGLContext::Options options;
    options.samples = settings.samples;
    if (settings.glSurface) {
      glContext = std::make_shared<util::LinuxGLContext>(settings.glSurface(), width, height, options);
    } else {
      // Headless, the context is made on a thread of its own: loading the
      // driver is most of a start's first tenth of a second, and the
      // services, the configuration and the script engine start meanwhile.
      // The first that needs the screen waits for it.
      pendingGLContext = util::LinuxGLContext::startHeadless(width, height, options);
    }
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
  // The sound server's events matter once a sound plays: the monitor (and
  // libpulse with it) starts with the first output of this start's system.
  soundServer.reset();
  // The application owns the audio system, which is given this observer; a strong pointer in it
  // would tie the two in a cycle.
  const std::weak_ptr<LinuxApplication> self = getSPThis<LinuxApplication>();
  audioSystem->setOutputOpeningObserver([self] {
    if (const std::shared_ptr<LinuxApplication> application = self.lock()) application->watchSoundServer();
  });
  audio = audioSystem;
  audioSystem->startAudioSystem();
  input = std::make_shared<input::LinuxInput>();
  std::shared_ptr<LinuxSystemInfo> linuxSystemInfo =
      std::make_shared<LinuxSystemInfo>(settings.applicationId, settings.applicationVersion);
  linuxSystemInfo->watchNetworkRoutes();
  systemInfo = linuxSystemInfo;
  memoryPressure.startFromEnvironmentOrKernel();
  preferences = std::make_shared<util::PreferencesToCipheredFile>();
  locationManager = std::make_shared<location::LinuxLocationManager>(scheduler);
  compassManager = std::make_shared<location::LinuxCompassManager>(scheduler);
  vibrator = std::make_shared<util::LinuxVibrator>(scheduler);
  accelerometer = std::make_shared<input::LinuxAccelerometer>();
  gyroscope = std::make_shared<input::LinuxGyroscope>();
  dialogResponder = std::make_shared<util::HeadlessDialogResponder>(scheduler);
  // The makers are static and hold the responder weakly: they do not prolong its life, and once it
  // has gone they answer a null dialog.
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
  util::TextDialog::setMaker([responder]() {
    util::SPHeadlessDialogResponder owner = responder.lock();
    return owner ? owner->makeTextDialog() : util::SPTextDialog();
  });
}

void LinuxApplication::watchSoundServer() {
  // Can be called for each output that opens. While soundServer is null, because the libraries are
  // missing or gave no monitor, the next call tries again.
  if (soundServer) return;
  const audio::SPSoundLibraries libraries = audio::SoundLibraries::get();
  if (!libraries) return;
  const std::weak_ptr<LinuxApplication> self = getSPThis<LinuxApplication>();
  soundServer = libraries->startSoundServerMonitor(audioPolicy, [self] {
    const std::shared_ptr<LinuxApplication> application = self.lock();
    if (!application) return;
    // Looks up the audio system when the event comes instead of capturing one, so after a new
    // start the current system is the one reopened.
    if (const auto linuxAudio = std::dynamic_pointer_cast<audio::LinuxAudioSystem>(application->audio)) {
      linuxAudio->reopenOutputDevice();
    }
  });
}

void LinuxApplication::threadPoolCreated() {
  // The cast gives null both when there is no audio system yet and when it is of another kind;
  // either way there is nothing to hand over.
  if (const auto openAL = std::dynamic_pointer_cast<audio::AudioSystemOpenAL>(audio)) {
    openAL->setThreadPool(getThreadPool());
  }
}

void LinuxApplication::updateOrientation() {}

void LinuxApplication::setAutoLockEnabled(bool enabled) {
  autoLockEnabled = enabled;
  if (!settings.glSurface) {
    VREK_LOG_INFO("Automatic screen lock %s (recorded; headless there is no screen to keep awake)",
                  enabled ? "enabled" : "disabled");
    return;
  }
  if (enabled) {
    // Only the inhibition goes; the object stays, and with it the bus connection for the next
    // request.
    if (idleInhibitor) idleInhibitor->release();
    return;
  }
  if (!idleInhibitor) idleInhibitor = std::make_unique<IdleInhibitor>("MirethJS " + settings.applicationId);
  // The result is not needed here: a failure is logged by the inhibitor, and autoLockEnabled
  // records the request, not whether the desktop granted it.
  idleInhibitor->inhibit("A game asked to keep the screen awake");
}

void LinuxApplication::init(uint32_t width, uint32_t height) {
  // Set before Application::init, so whatever runs during it already sees the orientation that
  // fits the new size: 720x1280 and 800x800 are portrait, 1280x720 is landscape right.
  orientation = height >= width ? ORIENTATION_PORTRAIT : ORIENTATION_LANDSCAPE_RIGHT;
  Application::init(width, height);
}

void LinuxApplication::receiveMemoryWarning() {
  VREK_LOG_INFO("Memory warning: the kernel reports memory pressure");
  runInGLContext([this] { notifyApplicationEvent(MEMORY_WARNING, SPObject()); });
}

void LinuxApplication::didFinishLaunching(const SPObject& data) { notifyApplicationLaunched(data); }

void LinuxApplication::forceToFinish() {
  // A nonzero finishSource means that a request is already waiting.
  if (finishSource != 0 || !isInitialized()) return;
  VREK_LOG_INFO("The application was asked to finish");
  // The high priority puts the request ahead of sources at GLib's default priority, such as a
  // frame timer that is also due.
  finishSource = g_idle_add_full(G_PRIORITY_HIGH, &LinuxApplication::onFinishRequest, this, nullptr);
}

gboolean LinuxApplication::onFinishRequest(gpointer self) {
  LinuxApplication* application = static_cast<LinuxApplication*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise the
  // destructor would try to remove a source that no longer exists.
  application->finishSource = 0;
  application->finishFromLoop();
  return G_SOURCE_REMOVE;
}

void LinuxApplication::finishFromLoop() {
  // Copied first because unwatchTerminationSignals sets the field to null.
  GMainLoop* loop = terminationLoop;
  unwatchTerminationSignals();
  try {
    terminate();
  } catch (const std::exception& e) {
    // A std::exception stops here: it must not unwind through GLib's C code, and the loop below
    // still has to quit.
    VREK_LOG_ERROR("Exception while ending the application: %s", e.what());
  }
  if (loop) g_main_loop_quit(loop);
}

bool LinuxApplication::allocateScreen(uint32_t newWidth, uint32_t newHeight) {
  const auto context = std::dynamic_pointer_cast<util::LinuxGLContext>(getGLContext());
  // Without a GL context there is nothing to resize, which counts as success so that callers go on
  // to send the size event.
  if (!context) return true;
  try {
    // Clamped before the cast, so a width of 3000000000 becomes 2147483647 and not a negative
    // number.
    return context->resize(static_cast<int32_t>(std::min<uint32_t>(newWidth, INT32_MAX)),
                           static_cast<int32_t>(std::min<uint32_t>(newHeight, INT32_MAX)));
  } catch (const IllegalArgumentException& e) {
    VREK_LOG_ERROR("The screen cannot be %ux%u: %s", newWidth, newHeight, e.what());
    return false;
  }
}

// Takes the size from the application at the time of the call, so callers store width and height
// first.
void LinuxApplication::notifySizeChanged() {
  const SPObject size = std::make_shared<ValueHolder<Dimension2D>>(
      Dimension2D(static_cast<float>(getScaledWidth()), static_cast<float>(getScaledHeight())));
  runInGLContext([&] { notifyApplicationEvent(SIZE_CHANGED, size); });
}

bool LinuxApplication::resizeScreen(uint32_t newWidth, uint32_t newHeight) {
  if (newWidth == 0 || newHeight == 0) return false;
  // While a retry is pending, width and height already hold the refused size. If 1280x720 was
  // refused and is asked for again, the sizes match but the screen does not have them, so the
  // request must go on to another try.
  if (newWidth == width && newHeight == height && resizeRetrySource == 0) return true;
  // A newer request replaces the pending retry, which would otherwise bring the older size back
  // when its timer fires.
  if (resizeRetrySource != 0) {
    g_source_remove(resizeRetrySource);
    resizeRetrySource = 0;
  }
  width = newWidth;
  height = newHeight;
  if (!allocateScreen(newWidth, newHeight)) {
    retryWidth = newWidth;
    retryHeight = newHeight;
    // No size event goes out on this path; onResizeRetry sends it once the outcome is known.
    resizeRetrySource = g_timeout_add(300, &LinuxApplication::onResizeRetry, this);
    return false;
  }
  notifySizeChanged();
  return true;
}

gboolean LinuxApplication::onResizeRetry(gpointer self) {
  LinuxApplication* application = static_cast<LinuxApplication*>(self);
  // Cleared before the event goes out, so a listener that calls resizeScreen does not find a retry
  // that is already over.
  application->resizeRetrySource = 0;
  // The application may have ended during the 300 ms wait.
  if (!application->isInitialized()) return G_SOURCE_REMOVE;
  if (!application->allocateScreen(application->retryWidth, application->retryHeight)) {
    VREK_LOG_ERROR("The screen could not take the size %ux%u", application->retryWidth, application->retryHeight);
    // The page must not lay out for a screen that does not exist: the
    // application keeps the size the screen still has.
    const util::SPGLContext& context = application->getGLContext();
    // Only positive sizes are taken over, as the casts to unsigned would turn a negative one into
    // a huge one; otherwise the requested size stays.
    if (context && context->getBackingWidth() > 0 && context->getBackingHeight() > 0) {
      application->width = static_cast<uint32_t>(context->getBackingWidth());
      application->height = static_cast<uint32_t>(context->getBackingHeight());
    }
  }
  application->notifySizeChanged();
  return G_SOURCE_REMOVE;
}

namespace {

// Indexed by the question's type, so the order must follow the values of the decision constants: 0
// for turning to one orientation, 1 for the supported ones, 2 for shouldAutorotate.
const char* const DECISION_VALUE_TEXTS[] = {
    "The returned value of the AUTO_ROTATE_ON_INTERFACE_ORIENTATION_CHANGE decision making should be of type Number "
    "(to be converted to boolean)",
    "The returned value of the AUTO_ROTATE_SUPPORTED_INTERFACE_ORIENTATIONS decision making should be of type Number",
    "The returned value of the AUTO_ROTATE_SHOULD_AUTOROTATE decision making should be of type Number (to be "
    "converted to boolean)",
};

// Compares whole values, so it suits a single orientation and answers false for a mask that
// combines several.
bool isLandscape(uint32_t orientation) {
  return orientation == ORIENTATION_LANDSCAPE_LEFT || orientation == ORIENTATION_LANDSCAPE_RIGHT;
}

}  // namespace

// Asks up to three questions, from the general to the particular, and stops at the first refusal,
// so later ones may not be asked at all. A question that nobody decides counts as consent.
bool LinuxApplication::mayRotateTo(uint32_t target) {
  // The decided answer of a question, as a Number; null when nobody decided.
  const auto ask = [this](int32_t type, const SPObject& data) -> SPNumber {
    const SPApplicationDecisionMakerResponse response =
        makeADecision(std::make_shared<ApplicationDecisionMakerData>(type, data));
    if (!response || !response->isDecided()) return SPNumber();
    SPNumber number = std::dynamic_pointer_cast<Number>(response->getValue());
    // A decided answer of the wrong type is an error and not a refusal, so the exception leaves
    // rotate before it has changed anything.
    if (!number) VREK_THROW(IllegalStateException, DECISION_VALUE_TEXTS[type]);
    return number;
  };
  const SPNumber should = ask(AUTO_ROTATE_SHOULD_AUTOROTATE, SPObject());
  if (should && !should->boolValue()) return false;
  const SPNumber supported = ask(AUTO_ROTATE_SUPPORTED_INTERFACE_ORIENTATIONS, SPObject());
  // The answer is a mask of orientation bits: portrait combined with landscape left has no bit in
  // common with landscape right and refuses it.
  if (supported && (supported->uint32Value() & target) == 0) return false;
  const SPNumber toThis =
      ask(AUTO_ROTATE_ON_INTERFACE_ORIENTATION_CHANGE, Int32::New(static_cast<int32_t>(target)));
  return !toThis || toThis->boolValue();
}

bool LinuxApplication::rotate(uint32_t target) {
  // Exact comparisons let through one orientation only; a mask of two, or 0, matches none of them.
  const bool single = target == ORIENTATION_PORTRAIT || target == ORIENTATION_PORTRAIT_UPSIDE_DOWN ||
                      target == ORIENTATION_LANDSCAPE_LEFT || target == ORIENTATION_LANDSCAPE_RIGHT;
  if (!single || target == orientation || !isInitialized()) return false;
  if (!mayRotateTo(target)) {
    VREK_LOG_INFO("The application does not turn to orientation %u", target);
    return false;
  }
  const uint32_t from = orientation;
  // Sent while orientation, width and height still have their old values, so listeners can read
  // the state being left.
  runInGLContext([&] { notifyApplicationEvent(ORIENTATION_WILL_CHANGE, UInt32::New(target)); });
  orientation = target;
  // Swaps only when the shape does not fit the target: 1280x720 becomes 720x1280 for portrait,
  // while a turn from landscape left to landscape right, or a square size, keeps width and height.
  if (isLandscape(target) ? height > width : width > height) {
    std::swap(width, height);
    if (!allocateScreen(width, height)) VREK_LOG_ERROR("The screen could not turn to %ux%u", width, height);
  }
  notifySizeChanged();
  // A half turn, such as portrait to portrait upside down, stays within one shape and so sends no
  // ORIENTATION_CHANGED.
  if (isLandscape(target) != isLandscape(from)) {
    runInGLContext([&] { notifyApplicationEvent(ORIENTATION_CHANGED, UInt32::New(from)); });
  }
  return true;
}

void LinuxApplication::terminate() {
  if (!isInitialized()) return;
  // Listeners hear of the finish before end() runs, while the application is still initialised.
  notifyApplicationFinished(SPObject());
  end();
}

void LinuxApplication::watchTerminationSignals(GMainLoop* loop) {
  // Removes the sources of an earlier call, whose ids would be overwritten below. It also clears
  // terminationLoop, so it has to come before the new loop is stored.
  unwatchTerminationSignals();
  terminationLoop = loop;
  signalSources[0] = g_unix_signal_add(SIGINT, &LinuxApplication::onTerminationSignal, this);
  signalSources[1] = g_unix_signal_add(SIGTERM, &LinuxApplication::onTerminationSignal, this);
}

void LinuxApplication::unwatchTerminationSignals() {
  for (guint& source : signalSources) {
    if (source != 0) g_source_remove(source);
    // Zeroed so that calling this again, as the destructor does after finishFromLoop, does not
    // remove the same id twice.
    source = 0;
  }
  terminationLoop = nullptr;
}

gboolean LinuxApplication::onTerminationSignal(gpointer self) {
  LinuxApplication* application = static_cast<LinuxApplication*>(self);
  VREK_LOG_INFO("Termination requested by a signal; ending the application");
  // Both watches go: this one is destroyed once its dispatch returns.
  application->finishFromLoop();
  return G_SOURCE_REMOVE;
}

}  // namespace framework
}  // namespace tarvo
