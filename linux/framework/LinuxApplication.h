// The process's single Application on Linux.
//
// Its platform hook creates the platform services: the file system over the
// page's folder and the XDG data folders, the frame timer, the scheduler on
// the GLib main loop, an OpenGL ES context of the application's size (headless
// unless the settings give a window's surface),
// input fed by the host, the system information, the ciphered preferences,
// the font manager, location, compass, vibrator and motion sensors fed by the
// host or replay files. The audio system comes right after the GL context and
// starts at once (headless: OpenAL's null back end unless the environment
// names one); the application's audio policy outlives the audio systems of
// successive starts, and the host reports interruptions and output-device
// changes to it.
//
// Platform events on the main loop: the system information watches the
// kernel's routing events (network reachability), and the kernel's memory
// pressure-stall trigger, where it is offered, becomes the memory warning
// (event 17, empty data) inside the OpenGL ES context. They start with the
// platform services and end with the application. The sound server's
// events, where a server runs, become the audio policy's interruptions and
// output-device changes (SoundServerMonitor, of the sound libraries'
// module): watched from the first sound that opens the audio output of a
// start, to the next start or the end of the application.
//
// The main thread runs the GLib main loop; SIGINT and SIGTERM, once watched,
// end the application cleanly from that loop, and so does forceToFinish.
//
// The screen: resizeScreen gives the GL context's screen a new size (a
// window resized by the user) and tells the application (event 11, size
// changed). A desktop does not rotate, so the host simulates rotation with
// rotate: the application's size follows the new orientation, the screen
// with it, and the events of a rotation go out (9, 11, then 10 when the
// rotation turns between portrait and landscape). Main thread only.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>

#include "linux/audio/LinuxAudioPolicy.h"
#include "linux/audio/SoundLibraries.h"
#include "linux/framework/IdleInhibitor.h"
#include "linux/framework/MemoryPressureMonitor.h"
#include "linux/util/HeadlessDialogResponder.h"
#include "linux/util/LinuxGLContext.h"
#include "tarvo/framework/Application.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvo {
namespace framework {

class LinuxApplication : public Application {
 public:
  struct Settings {
    // Names the application's data folders.
    std::string applicationId = "default";
    std::string applicationVersion;
    // The page's own folder, the read-only bundle storage; empty: no page,
    // and APP_STORAGE is unavailable.
    std::string bundlePath;
    // Makes the surface the GL context shows its frames on (a window's
    // view); empty: the headless surface.
    std::function<std::unique_ptr<util::LinuxGLContext::Surface>()> glSurface;
    // Samples of the screen's multisampled framebuffer (at most what
    // OpenGL ES offers); below 2: a single-sampled screen.
    int32_t samples = 0;
  };

  explicit LinuxApplication(const Settings& settings);
  LinuxApplication();
  ~LinuxApplication() override;

  void createAbstractLayer() override;
  // Hands the thread pool to the audio system when it is an OpenAL one.
  void threadPoolCreated() override;
  // Nothing to refresh without a window; the windowed build asks its window.
  void updateOrientation() override;
  // Records the request; in a window (a surface in the settings), false
  // also asks the desktop's screen saver to hold its idle lock off until
  // true is given or the application goes. Headless nothing is held.
  void setAutoLockEnabled(bool enabled) override;
  // The last request; true (the desktop may lock) until one is made.
  bool isAutoLockEnabled() const { return autoLockEnabled; }
  // Ends the application on the next turn of the main loop, out of the
  // frame or callback that asked: the finished event (3), the end, and then
  // the watched main loop quits (see watchTerminationSignals), so that the
  // host exits with status 0. A second request before then changes nothing.
  void forceToFinish() override;

  // Gives the screen width x height pixels and, when the size changed,
  // sends event 11 with the scaled size. When OpenGL ES refuses the
  // storage, tries once more 0.3 s later and sends event 11 after that try
  // whatever its outcome; when that try fails too, the application keeps
  // the size the screen has, and event 11 carries it. Answers whether the
  // screen has the new size now. Sizes of 0 are ignored (false).
  bool resizeScreen(uint32_t width, uint32_t height);

  // Simulates rotating the device to orientation (one of the Orientation
  // bits). Asks the decision makers first: shouldAutorotate (2), the
  // supported orientations (1) and whether to turn to this one (0); any
  // of them refusing keeps the orientation (false). Otherwise: event 9 with
  // the new orientation; the stored size swaps so that a landscape
  // orientation is wider than high and a portrait one higher than wide,
  // the screen follows it; event 11 with the scaled size; and, when the
  // rotation turned between portrait and landscape, event 10 with the
  // orientation rotated from. Rotating to the current orientation or to a
  // value that is not one orientation does nothing (false). Throws
  // IllegalStateException, as the decision makers' contract says, when a
  // decided answer is not a Number.
  bool rotate(uint32_t orientation);
  // The current orientation: at init portrait when the size is higher than
  // wide or square, else landscape right.
  uint32_t getOrientation() const { return orientation; }
  void init(uint32_t width, uint32_t height) override;

  // Tells the listeners that the application launched.
  void didFinishLaunching(const SPObject& data);
  // Tells the listeners that the application finishes, then ends it (when
  // it is initialised).
  void terminate();
  // From now on SIGINT and SIGTERM, delivered on the GLib main loop,
  // terminate the application and quit loop (which may be null).
  void watchTerminationSignals(GMainLoop* loop);
  void unwatchTerminationSignals();

  // Tells the listeners of a memory warning (event 17, empty data) inside
  // the OpenGL ES context, as the pressure trigger does.
  void receiveMemoryWarning();
  // The watch of the kernel's memory pressure, started by
  // createAbstractLayer where the kernel offers it.
  MemoryPressureMonitor& getMemoryPressureMonitor() { return memoryPressure; }

  const Settings& getSettings() const { return settings; }
  // Where the host reports interruptions and output-device changes.
  const audio::SPLinuxAudioPolicy& getAudioPolicy() const { return audioPolicy; }
  // Whether the sound server's events are watched (from the first sound
  // output of this start; whether or not a server answered).
  bool isWatchingSoundServer() const { return soundServer != nullptr; }
  // Answers the message boxes (alert and the other dialogs) while no window
  // shows them; the host sets its answer. Installed as the platform's
  // message-box and progress-dialog maker from createAbstractLayer until the
  // application goes.
  const util::SPHeadlessDialogResponder& getDialogResponder() const { return dialogResponder; }

  // The window that shows the application (a GtkWindow), for the host's
  // extensions: the host that shows it in a window says which, through a
  // source asked at each call (the window may come and go, an embedded
  // view may move to another window); an empty source or a null answer:
  // no window (headless).
  void setWindowSource(const std::function<GtkWidget*()>& source) { windowSource = source; }
  GtkWidget* getWindow() const { return windowSource ? windowSource() : nullptr; }

 private:
  static gboolean onTerminationSignal(gpointer self);
  static gboolean onFinishRequest(gpointer self);
  static gboolean onResizeRetry(gpointer self);
  // Ends the application and quits the watched loop.
  void finishFromLoop();
  // Starts the sound server monitor unless it runs (the audio system's
  // first output of this start).
  void watchSoundServer();
  bool allocateScreen(uint32_t width, uint32_t height);
  void notifySizeChanged();
  // Whether the decision makers let the screen turn to orientation.
  bool mayRotateTo(uint32_t orientation);

  Settings settings;
  const audio::SPLinuxAudioPolicy audioPolicy = std::make_shared<audio::LinuxAudioPolicy>();
  util::SPHeadlessDialogResponder dialogResponder;
  GMainLoop* terminationLoop = nullptr;
  guint signalSources[2] = {0, 0};
  guint finishSource = 0;
  guint resizeRetrySource = 0;
  uint32_t retryWidth = 0;
  uint32_t retryHeight = 0;
  uint32_t orientation = 1;
  bool autoLockEnabled = true;
  std::unique_ptr<IdleInhibitor> idleInhibitor;
  MemoryPressureMonitor memoryPressure{[this] { receiveMemoryWarning(); }};
  // Started by watchSoundServer; held through the pointer only, as its code
  // is the sound libraries' module's.
  std::shared_ptr<audio::SoundServerMonitor> soundServer;
  std::function<GtkWidget*()> windowSource;
};

}  // namespace framework
}  // namespace tarvo
