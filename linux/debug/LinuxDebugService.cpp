/*
 * Gathers log messages of one configured tag while the overlay is shown, paints that overlay on
 * every tick and opens a console over the gathered messages on a tap. A message travels from the
 * logging thread through messageLogged into the base's queue, and leaves at most a request in
 * pendingSign, which applicationTick later turns into an icon on the main thread. init must come
 * before show, since an empty tag rejects every message, and end undoes both. The console model
 * and window are built on demand by showConsole and dropped by dismissConsole or end.
 */
#include "linux/debug/LinuxDebugService.h"

#include <glib.h>

#include <cstdio>
#include <exception>

#include "linux/debug/DebugConsole.h"
#include "tarvo/Class.h"
#include "tarvo/Log.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ServiceContext.h"
#include "tarvo/input/Input.h"
#include "tarvo/util/Preferences.h"

namespace tarvo {
namespace debug {

const char* const LinuxDebugService::CLASS_NAME = "ios::com::merovand::service::debug::DebugServiceView";
const char* const LinuxDebugService::WARNING_MESSAGE =
    "If you are experiencing warnings/errors or a black screen during a Brivane execution, remember that this "
    "technology is only able to render HTML5 Canvas elements. Please, contact Tarvo to fully understand the "
    "advantages and limitations of Brivane.";

SPClass LinuxDebugService::getClass() const { return classObject; }

// The filter drops every message while the overlay is hidden, so the
// service listens to the log only while it is shown.
LinuxDebugService::LinuxDebugService() : AbstractDebugService(LISTEN_LATER) { setWarningMessage(WARNING_MESSAGE); }

LinuxDebugService::~LinuxDebugService() {
  // No logging thread may reach the filter below once this part goes.
  detachFromLog();
  // The window's close callback holds a bare pointer to this service, so the window is let go
  // while the service's members still exist.
  consoleWindow.reset();
}

std::string LinuxDebugService::getVersion() { return "1.0"; }

void LinuxDebugService::init(const framework::SPServiceContext& context) {
  // With no context or no "tag" entry, tag keeps its value, which is empty on a first init.
  const SPString configured = context ? context->getCheckedValue<String>("tag", false) : SPString();
  if (configured) tag = configured->toString();
  framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getInput()) {
    application->getInput()->addGestureListener(getSPThis<input::GestureListener>());
    // Remembered so that end removes the gesture listener only if init really added it.
    listeningForTaps = true;
  }
}

void LinuxDebugService::end() {
  hide();
  consoleWindow.reset();
  consoleModel.reset();
  framework::SPApplication application = framework::Application::getInstance();
  if (listeningForTaps && application && application->getInput()) {
    application->getInput()->removeGestureListener(getSPThis<input::GestureListener>());
  }
  listeningForTaps = false;
  overlay.releaseGraphics();
}

void LinuxDebugService::show() {
  // The flag goes up before the listener is attached: in the other order, a message logged in
  // between would be dropped by the filter.
  shown.store(true);
  attachToLog();
  keepLastListener();
}

void LinuxDebugService::hide() {
  // The mirror of show: messages arriving while the listener is being detached already fail the
  // filter.
  shown.store(false);
  detachFromLog();
}

void LinuxDebugService::setProperty(const std::string& name, const SPObject& value) {
  overlay.setProperty(name, value ? value->toString() : std::string());
}

void LinuxDebugService::removeProperty(const std::string& name) { overlay.removeProperty(name); }

void LinuxDebugService::setPropertiesLocation(int32_t corner) {
  AbstractDebugService::setPropertiesLocation(corner);
  overlay.setPropertiesLocation(corner);
}

void LinuxDebugService::clear() {
  AbstractDebugService::clear();
  // A sign asked for but not yet applied is discarded too, otherwise the next tick would put a
  // warning or error back on the icon just reset.
  pendingSign.store(0);
  overlay.showMenuImage();
  if (consoleWindow) consoleWindow->reload();
}

void LinuxDebugService::refresh() {
  if (consoleWindow) consoleWindow->reload();
}

bool LinuxDebugService::isConsoleOpen() const { return consoleWindow != nullptr; }

void LinuxDebugService::showConsole() {
  if (consoleWindow) return;
  framework::SPApplication application = framework::Application::getInstance();
  // Each opening gets a new model. In the text case consoleWindow stays null, so a further call
  // builds another model and writes the text again.
  consoleModel.reset(
      new DebugConsoleModel(*this, tag, application ? application->getPreferences() : util::SPPreferences()));
  // A window where the program shows windows (their module is loaded) and
  // a display is open; text otherwise.
  if (const SPClass windowed = Class::findLoaded(DebugConsole::CLASS_NAME)) {
    SPDebugConsole console = std::dynamic_pointer_cast<DebugConsole>(windowed->newInstance());
    if (console && console->open(*consoleModel, [this] { dismissConsole(true, Action()); })) {
      consoleWindow = console;
      return;
    }
  }
  consoleModel->reloadData();
  writeConsoleText(consoleModel->dump());
}

void LinuxDebugService::dismissConsole(bool, const Action& completion) {
  if (consoleWindow) {
    // The window was opened on a reference to the model, so it goes first. Completion runs last,
    // inside this call, and already finds isConsoleOpen false.
    consoleWindow.reset();
    consoleModel.reset();
    if (completion) completion();
    return;
  }
  if (!completion) return;
  // The timeout owns a heap copy of the action, since the caller's may be gone a second later.
  // Returning G_SOURCE_REMOVE makes it run once, and the destroy notify then deletes the copy.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 1000,
      [](gpointer data) -> gboolean {
        (*static_cast<Action*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Action(completion), [](gpointer data) { delete static_cast<Action*>(data); });
}

std::shared_ptr<std::vector<SPLogEntry>> LinuxDebugService::getLogEntries() {
  auto entries = std::make_shared<std::vector<SPLogEntry>>();
  const auto messages = getLogMessagesByTag(tag);
  for (const SPLogMessage& message : *messages) {
    entries->push_back(std::make_shared<LogEntry>(message->text, message->level));
  }
  return entries;
}

void LinuxDebugService::messageLogged(int level, const std::string& levelName, const std::string& messageTag,
                                      const std::string& function, int line, const std::string& message) {
  if (!shown.load()) return;
  // tag is set by init, before the overlay can be shown.
  if (tag.empty() || messageTag != tag) return;
  if (level == 2 || level == 3) {
    // Raises the request to level but never lowers it, even with several threads logging. With 3
    // pending, a warning (2) skips the loop. With 0 pending and threads asking for 2 and 3 at
    // once, if the 2 lands first, the failed exchange of the other reloads asked as 2 and its
    // retry stores 3.
    int32_t asked = pendingSign.load();
    while (asked < level && !pendingSign.compare_exchange_weak(asked, level)) {
    }
  }
  AbstractDebugService::messageLogged(level, levelName, messageTag, function, line, message);
}

void LinuxDebugService::applyPendingIcon() {
  // Reads and clears in one atomic step, so a sign raised by another thread just afterwards stays
  // pending for the next tick instead of being lost.
  const int32_t sign = pendingSign.exchange(0);
  if (sign == 3) overlay.showErrorImage();
  if (sign == 2) overlay.showWarningImage();
}

void LinuxDebugService::applicationTick(const framework::ApplicationEvent& event) {
  AbstractDebugService::applicationTick(event);
  if (!shown.load()) return;
  applyPendingIcon();
  framework::SPApplication application = framework::Application::getInstance();
  if (!application) return;
  keepLastListener();
  overlay.draw(application->getGLContext(), application->getScaledWidth(), application->getScaledHeight());
}

void LinuxDebugService::onSingleTap(const input::GestureEvent& event) {
  if (shown.load() && overlay.contains(event.position)) showConsole();
}

void LinuxDebugService::keepLastListener() {
  framework::SPApplication application = framework::Application::getInstance();
  if (!application) return;
  const framework::SPApplicationListener self = getSPThis<framework::ApplicationListener>();
  // A reference to the application's own list, so it is read before the list is changed below.
  // When this service is already at the back, nothing moves and a normal tick leaves the list
  // alone.
  const auto& listeners = application->getApplicationListeners();
  if (!listeners.empty() && listeners.back() == self) return;
  // self keeps a strong reference across the removal, so the service survives even if the list
  // held the last other one.
  application->removeApplicationListener(self);
  application->addApplicationListener(self);
}

void LinuxDebugService::writeConsoleText(const std::string& text) {
  if (consoleOutput) {
    consoleOutput(text);
    return;
  }
  fwrite(text.data(), 1, text.size(), stderr);
  fflush(stderr);
}

}  // namespace debug
}  // namespace tarvo
