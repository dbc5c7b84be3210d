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
// The main thread runs the GLib main loop; SIGINT and SIGTERM, once watched,
// end the application cleanly from that loop. Main thread only.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>

#include "linux/audio/LinuxAudioPolicy.h"
#include "linux/util/HeadlessDialogResponder.h"
#include "linux/util/LinuxGLContext.h"
#include "tarvo/framework/Application.h"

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
  };

  explicit LinuxApplication(const Settings& settings);
  LinuxApplication();
  ~LinuxApplication() override;

  void createAbstractLayer() override;
  // Hands the thread pool to the audio system when it is an OpenAL one.
  void threadPoolCreated() override;
  // Nothing to refresh without a window; the windowed build asks its window.
  void updateOrientation() override;
  // There is no screen lock to hold headless; the request is logged.
  void setAutoLockEnabled(bool enabled) override;

  // Tells the listeners that the application launched.
  void didFinishLaunching(const SPObject& data);
  // Tells the listeners that the application finishes, then ends it (when
  // it is initialised).
  void terminate();
  // From now on SIGINT and SIGTERM, delivered on the GLib main loop,
  // terminate the application and quit loop (which may be null).
  void watchTerminationSignals(GMainLoop* loop);
  void unwatchTerminationSignals();

  const Settings& getSettings() const { return settings; }
  // Where the host reports interruptions and output-device changes.
  const audio::SPLinuxAudioPolicy& getAudioPolicy() const { return audioPolicy; }
  // Answers the message boxes (alert and the other dialogs) while no window
  // shows them; the host sets its answer. Installed as the platform's
  // message-box and progress-dialog maker from createAbstractLayer until the
  // application goes.
  const util::SPHeadlessDialogResponder& getDialogResponder() const { return dialogResponder; }

 private:
  static gboolean onTerminationSignal(gpointer self);

  Settings settings;
  const audio::SPLinuxAudioPolicy audioPolicy = std::make_shared<audio::LinuxAudioPolicy>();
  util::SPHeadlessDialogResponder dialogResponder;
  GMainLoop* terminationLoop = nullptr;
  guint signalSources[2] = {0, 0};
};

}  // namespace framework
}  // namespace tarvo
