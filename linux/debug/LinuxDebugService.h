// The debug service of the Linux build: the screenless base with the
// properties overlay drawn over every frame while it is shown, and the
// console of the collected messages.
//
// Created by class name from the framework configuration, under the name
// the configurations give the debug service
// ("ios::com::merovand::service::debug::DebugServiceView"). Context key
// "tag" (a String, optional): the log tag whose messages are collected.
//
// What it collects: a message reaches the queue only while the overlay is
// shown and only when its tag is the configured one, byte for byte; without
// a tag nothing is collected. It is one of the log's listeners only while
// the overlay is shown, so a hidden service costs the log nothing. A warning or an error so collected turns the
// overlay's icon into the warning or error sign; clear turns it back.
//
// Threads: every operation but messageLogged runs on the main thread.
// messageLogged runs on the thread that logs: it reads whether the overlay
// is shown from an atomic flag, and leaves the sign it asks for in an atomic
// request that the main thread applies to the overlay before it next draws
// it; the overlay itself is touched on the main thread only.
//
// Drawing: the service draws the overlay in its frame tick, inside the
// OpenGL ES context, and keeps itself the last of the application's
// listeners (it moves itself to the end when it is shown and whenever a
// tick finds another listener after it), so the overlay lies over the frame
// the other listeners drew.
//
// The console opens when the overlay is tapped (or showConsole is called):
// a GTK window when GTK has a display, else the console's text (the
// selected tab, its rows newest first, the actions) is written once to the
// console output (standard error unless set) and no window stays open.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/debug/DebugPropertiesOverlay.h"
#include "tarvo/debug/AbstractDebugService.h"
#include "tarvo/debug/DebugConsoleModel.h"
#include "tarvo/input/TouchListener.h"

namespace tarvo {
namespace debug {

class DebugConsole;

class LinuxDebugService : public AbstractDebugService, public input::GestureListener {
 public:
  // Registered as CLASS_NAME (instantiable).
  static SPClass classObject;
  // The name the framework configurations create the service by.
  static const char* const CLASS_NAME;
  // The reminder the console shows for warnings and errors.
  static const char* const WARNING_MESSAGE;

  LinuxDebugService();
  ~LinuxDebugService() override;

  // DebugService
  void show() override;
  void hide() override;
  // A null value shows as an empty text.
  void setProperty(const std::string& name, const SPObject& value) override;
  void removeProperty(const std::string& name) override;
  void setPropertiesLocation(int32_t corner) override;
  // The queue emptied, the icon back to the menu sign, an open console
  // reloaded.
  void clear() override;
  // An open console reloaded.
  void refresh() override;
  // An open console closes, then completion runs; with none open,
  // completion runs about a second later on the main loop.
  void dismissConsole(bool animated, const Action& completion) override;

  // Opens the console unless it is open.
  void showConsole();
  bool isConsoleOpen() const;
  // The collected messages of the tag, oldest first.
  std::shared_ptr<std::vector<SPLogEntry>> getLogEntries();

  bool isShown() const { return shown.load(); }
  const std::string& getTag() const { return tag; }
  DebugPropertiesOverlay& getOverlay() { return overlay; }
  // Where the headless console writes its text.
  void setConsoleOutput(const std::function<void(const std::string&)>& output) { consoleOutput = output; }

  // Service
  std::string getVersion() override;
  // Reads "tag"; listens for taps on the overlay.
  void init(const framework::SPServiceContext& context) override;
  void end() override;
  void dependenciesSolved(const framework::SPServiceContext&) override {}
  SPClass getClass() const override;

  // ApplicationListener: the frame counter, then, while shown, the icon
  // asked for by logging threads and the overlay drawn on the screen.
  void applicationTick(const framework::ApplicationEvent& event) override;

  // LogListener: the filter, then the base's collection. Any thread.
  void messageLogged(int level, const std::string& levelName, const std::string& tag, const std::string& function,
                     int line, const std::string& message) override;

  // GestureListener: a tap on the shown overlay opens the console.
  void onSingleTap(const input::GestureEvent& event) override;
  void onDoubleTap(const input::GestureEvent&) override {}

  // Applies the sign that logging threads asked for. Main thread.
  void applyPendingIcon();

 private:
  // Moves this service to the end of the application's listeners.
  void keepLastListener();
  void writeConsoleText(const std::string& text);

  std::string tag;
  DebugPropertiesOverlay overlay;
  std::atomic<bool> shown{false};
  // The strongest sign asked for since the last one applied: 0 none, 2
  // warning, 3 error.
  std::atomic<int32_t> pendingSign{0};
  std::unique_ptr<DebugConsoleModel> consoleModel;
  std::shared_ptr<DebugConsole> consoleWindow;
  std::function<void(const std::string&)> consoleOutput;
  bool listeningForTaps = false;
};

typedef std::shared_ptr<LinuxDebugService> SPLinuxDebugService;

}  // namespace debug
}  // namespace tarvo
